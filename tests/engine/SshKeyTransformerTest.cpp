/*
 * Pins the text form in which a key id travels as a password: the prefix mokt.ssh_key| followed by
 * a decimal number. The cases fix which texts count as that form, which id is read from them, and
 * that SshKeyWithId and DecodedSshKeyId undo each other.
 */
#include "NSshKeyTransformer.h"

#include <gtest/gtest.h>

#include <climits>

TEST(SshKeyTransformer, RecognisesTheKeyForm)
{
    EXPECT_TRUE(NSshKeyTransformer::PasswordIsSshKey(PStringCreate(u"mokt.ssh_key|12")));
    EXPECT_TRUE(NSshKeyTransformer::PasswordIsSshKey(PStringCreate(u"mokt.ssh_key|")));
    EXPECT_FALSE(NSshKeyTransformer::PasswordIsSshKey(PStringCreate(u"Mokt.ssh_key|12")));
    EXPECT_FALSE(NSshKeyTransformer::PasswordIsSshKey(PStringCreate(u"xmokt.ssh_key|12")));
    EXPECT_FALSE(NSshKeyTransformer::PasswordIsSshKey(PStringRef()));
    EXPECT_TRUE(NSshKeyTransformer::PasswordIsSshKey(std::string("mokt.ssh_key|3")));
}

TEST(SshKeyTransformer, DecodesIds)
{
    // The digits are read as strtol does: leading space and sign are taken, reading stops at the
    // first other character, and overflow gives LONG_MAX. An id of 0 also stands for no number or
    // no prefix.
    struct Case {
        const char16_t* text;
        long id;
    } cases[] = {
        {u"mokt.ssh_key|12", 12},
        {u"mokt.ssh_key|0", 0},
        {u"mokt.ssh_key|", 0},
        {u"mokt.ssh_key|abc", 0},
        {u"mokt.ssh_key|42abc", 42},
        {u"mokt.ssh_key| 7", 7},
        {u"mokt.ssh_key|-3", -3},
        {u"secret", 0},
        {u"mokt.ssh_key|99999999999999999999999", LONG_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSshKeyTransformer::DecodedSshKeyId(PStringCreate(c.text)), c.id)
            << PStringToUTF8(PStringCreate(c.text));
}

TEST(SshKeyTransformer, FormsAndRoundTrips)
{
    EXPECT_EQ(*NSshKeyTransformer::SshKeyWithId(5), u"mokt.ssh_key|5");
    EXPECT_EQ(*NSshKeyTransformer::SshKeyWithId(-1), u"mokt.ssh_key|-1");
    for (long id : {0L, 1L, 123456789L, LONG_MAX})
        EXPECT_EQ(NSshKeyTransformer::DecodedSshKeyId(NSshKeyTransformer::SshKeyWithId(id)), id);
}
