// The transfer type of a command and the text-or-binary choice of its files:
// bytes change only where the person asked for text.
#include "TransferList.h"
#include "TransferTypeChoice.h"

#include <gtest/gtest.h>

namespace {

struct TypeCase {
    uint64_t code;
    bool typed;
    bool convert;
    bool forceText;
    char expected;
};

TEST(TransferTypeChoice, TypeOfACommand)
{
    const TypeCase cases[] = {
        // Automatic: binary unless line-end conversion is asked for.
        {WENX_LIST_TYPE_AUTO, true, false, false, 'I'},
        {WENX_LIST_TYPE_AUTO_2, true, false, false, 'I'},
        {WENX_LIST_TYPE_AUTO, true, true, false, 'X'},
        {WENX_LIST_TYPE_AUTO_2, true, true, false, 'X'},
        // A chosen type stands, whatever the preference says.
        {WENX_LIST_TYPE_BINARY, true, false, false, 'I'},
        {WENX_LIST_TYPE_BINARY, true, true, false, 'I'},
        {WENX_LIST_TYPE_TEXT, true, false, false, 'A'},
        {WENX_LIST_TYPE_TEXT, true, true, false, 'A'},
        // Protocols without transfer types always go binary.
        {WENX_LIST_TYPE_AUTO, false, true, false, 'I'},
        {WENX_LIST_TYPE_TEXT, false, true, false, 'I'},
        // A download into memory with ASCII forced goes as text.
        {WENX_LIST_TYPE_AUTO, true, false, true, 'A'},
        {WENX_LIST_TYPE_BINARY, false, false, true, 'A'},
        // Unknown codes are refused.
        {0, true, true, false, 0},
        {4, true, false, false, 0},
        {4, false, false, true, 0},
    };
    for (const TypeCase& c : cases)
        EXPECT_EQ(TransferTypeFor({c.code, c.typed, c.convert, c.forceText}), c.expected)
            << "code " << c.code << " typed " << c.typed << " convert " << c.convert << " force "
            << c.forceText;
}

TEST(TransferTypeChoice, TextOrBinaryOfAFile)
{
    struct FileCase {
        char type;
        bool nameIsText;
        bool text;
    };
    const FileCase cases[] = {
        {'X', true, true}, {'X', false, false}, {'A', false, true},
        {'A', true, true}, {'I', true, false},  {'I', false, false},
    };
    for (const FileCase& c : cases)
        EXPECT_EQ(IsTextTransfer(c.type, c.nameIsText), c.text) << c.type << " " << c.nameIsText;
}

} // namespace
