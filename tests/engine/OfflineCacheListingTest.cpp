// The listing-file lines of the offline cache: any bytes in a name survive,
// and a broken file is refused instead of being half read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "DBOfflineBrowser.h"
#include "FileInfoClass.h"
#include "ftp/ROzoClient.h"

namespace {

// Owns an anonymous temporary file, which the system removes once it is closed. The listing calls
// share its stream, so the read position matters between steps.
struct TempFile {
    TempFile() : f(std::tmpfile()) {}
    ~TempFile()
    {
        if (f != nullptr) std::fclose(f);
    }
    void Put(const std::string& text)
    {
        std::fwrite(text.data(), 1, text.size(), f);
        // Back to the start, so that a reader called next sees the text just written.
        std::rewind(f);
    }
    std::string Contents()
    {
        std::rewind(f);
        std::string out;
        // An int, because EOF has to stay distinct from a byte of value 0xFF.
        int c;
        while ((c = std::getc(f)) != EOF)
            out += static_cast<char>(c);
        // Rewinds again, since the test hands the same stream to ReadOfflineListing after looking
        // at the text.
        std::rewind(f);
        return out;
    }
    FILE* f;
};

UTCDateTime Time(uint16_t high, uint32_t low, uint16_t fraction)
{
    UTCDateTime t;
    t.highSeconds = high;
    t.lowSeconds = low;
    t.fraction = fraction;
    return t;
}

} // namespace

TEST(OfflineCacheListing, OddNamesAndOwnersSurviveFieldByField)
{
    struct Case {
        const char* name;
        const char* owner;
    } cases[] = {
        {"plain.txt", "alice"},
        {"with`tick`s", "own`er"},
        {"line\nbreak\r\n", "bob"},
        {"back\\slash \\x41 not an escape", "carol"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "d\xC3\xA9"},
        {"raw \xFF\xFE\x80 bytes\x7F\x01", " "},
        {"`", "`"},
    };
    CFileInfoList list;
    uint64_t n = 0;
    for (const Case& c : cases) {
        // Counts the entries from 1 so that their numbers differ and sit near the type limits: the
        // first size is 18446744073709551614 and the first low time word 0xFFFFFFF1. A narrowed or
        // signed conversion on the way would change them.
        ++n;
        list.Add(
            new FileInfoClass(c.name, UINT64_MAX - n, static_cast<uint32_t>(WENX_ATTR_LINK | n),
                              Time(static_cast<uint16_t>(n), 0xFFFFFFF0u + static_cast<uint32_t>(n), 0x8001),
                              c.owner, "group", "-rw-r--r--"));
    }
    // The parent folder entry must be left out of the file, so the seven cases and "no owner"
    // below give eight lines.
    list.Add(new FileInfoClass("..", 0, WENX_ATTR_FOLDER, UTCDateTime{}, "x", "x", ""));
    list.Add(new FileInfoClass("no owner", 0, 0, UTCDateTime{}, "", "", ""));

    ROzoClient client;
    TempFile file;
    ASSERT_TRUE(client.WriteOfflineListing(&list, file.f));
    // One line per entry, whatever the names held.
    const std::string text = file.Contents();
    // A line break inside a name has to be escaped; written raw, it would raise this count and
    // split the entry in two.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(std::size(cases) + 1));

    CFileInfoList read;
    ASSERT_TRUE(client.ReadOfflineListing(&read, file.f));
    ASSERT_EQ(read.GetCount(), static_cast<int32_t>(std::size(cases) + 1));
    // GetNext keeps its place in this index, so the call after the loop goes on with the ninth
    // added entry, "no owner".
    int32_t index = 0;
    FileInfoClass* entry = nullptr;
    n = 0;
    for (const Case& c : cases) {
        ++n;
        ASSERT_TRUE(read.GetNext(&entry, &index));
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(entry->iName.Value, c.name);
        EXPECT_STREQ(entry->iUser.Get(), c.owner);
        // The line has no field for the group, so "group" is lost and a single space comes back.
        // An empty owner is also read as a space, as checked at the end.
        EXPECT_STREQ(entry->iGroup.Get(), " ");
        EXPECT_EQ(entry->iSize, UINT64_MAX - n);
        EXPECT_EQ(entry->iAttrib, static_cast<uint32_t>(WENX_ATTR_LINK | n));
        EXPECT_EQ(entry->iTime,
                  Time(static_cast<uint16_t>(n), 0xFFFFFFF0u + static_cast<uint32_t>(n), 0x8001));
    }
    ASSERT_TRUE(read.GetNext(&entry, &index));
    EXPECT_STREQ(entry->iName.Value, "no owner");
    EXPECT_STREQ(entry->iUser.Get(), " ");
    EXPECT_TRUE(entry->iTime.IsZero());
}

TEST(OfflineCacheListing, PlainLinesKeepTheirReadableForm)
{
    FileInfoClass entry("readme", 1234, WENX_ATTR_HIDDEN, Time(0, 7, 0), "root", "wheel", "");
    std::string line;
    ASSERT_TRUE(DBOfflineBrowser::FormatListingLine(entry, line));
    // Field order is name, owner, time, size and attributes, each followed by a backtick, with
    // numbers in decimal: the hidden attribute appears as 8.
    EXPECT_EQ(line, "`readme`root`" + std::to_string(UTCDateTimeAsUInt64(Time(0, 7, 0))) + "`1234`8`\n");

    FileInfoClass back;
    // Read by the same order, 0 is the time, 5 the size and 4 the folder attribute.
    ASSERT_TRUE(DBOfflineBrowser::ParseListingLine("`a`b`0`5`4`\n", back));
    EXPECT_STREQ(back.iName.Value, "a");
    EXPECT_EQ(back.iSize, 5u);
    EXPECT_EQ(back.iAttrib, WENX_ATTR_FOLDER);
}

TEST(OfflineCacheListing, TooLongLineIsNotWritten)
{
    // At four bytes each, 5000 backticks grow to 20000 bytes. The writer must report failure
    // rather than store a line that the reader would reject.
    CFileInfoList list;
    // Every byte of this name needs four bytes in the file.
    list.Add(new FileInfoClass(std::string(5000, '`').c_str(), 1, 0, UTCDateTime{}, "u", "g", ""));
    ROzoClient client;
    TempFile file;
    EXPECT_FALSE(client.WriteOfflineListing(&list, file.f));
}

TEST(OfflineCacheListing, BrokenFilesStopTheReading)
{
    const std::string good = "`first`u`0`1`0`\n";
    // The numeric limits are exceeded by exactly one: 18446744073709551616 is 2 to the power of
    // 64, and 4294967296 is 2 to the power of 32.
    struct Case {
        const char* what;
        std::string tail;
    } cases[] = {
        {"four fields", "`second`u`0`1`\n"},
        {"six fields", "`a`b`c`0`1`0`\n"},
        {"size not a number", "`second`u`0`12x`0`\n"},
        {"size too large", "`second`u`0`18446744073709551616`0`\n"},
        {"attributes too large", "`second`u`0`1`4294967296`\n"},
        {"cut escape", "`second\\x4`u`0`1`0`\n"},
        {"unknown escape", "`second\\n`u`0`1`0`\n"},
        {"escaped NUL", "`se\\x00cond`u`0`1`0`\n"},
        {"last line without its end", "`second`u`0`1`0`"},
        {"line too long", "`" + std::string(20000, 'a') + "`u`0`1`0`\n"},
    };
    ROzoClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file;
        // The good line after the tail shows that reading stops and does not skip ahead. For the
        // tail without a line end it runs on in the same line, which then has too many fields.
        file.Put(good + c.tail + good);
        CFileInfoList list;
        EXPECT_FALSE(client.ReadOfflineListing(&list, file.f));
        // What came before the broken line stays in the list.
        ASSERT_EQ(list.GetCount(), 1);
    }
}

TEST(OfflineCacheListing, EmptyFileIsAnEmptyListing)
{
    ROzoClient client;
    TempFile file;
    CFileInfoList list;
    // Reaching the end before any line is a success, unlike stopping inside a broken one.
    EXPECT_TRUE(client.ReadOfflineListing(&list, file.f));
    EXPECT_EQ(list.GetCount(), 0);
}
