// The address book's stored form of passwords and key references.
#include <gtest/gtest.h>

#include "addressbook/NPasswordTransformer.h"

TEST(PasswordTransformerTest, StoredFormRoundTripsAndTrims)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"secret", "secret"},
        {"  padded\n", "padded"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"}, // bytes above the threshold
        {"mokt.ssh_key|3", "mokt.ssh_key|3"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string data = NPasswordTransformer::EncodedPassword(c.text);
        EXPECT_EQ(data.back(), '\0') << c.text;
        if (*c.expected) {
            EXPECT_EQ(data.find(c.expected), std::string::npos) << c.text;
        }
        EXPECT_EQ(NPasswordTransformer::DecodedPassword(data), c.expected) << c.text;
    }
    // A single space is the marker and the zero byte.
    EXPECT_EQ(NPasswordTransformer::EncodedPassword(" "), std::string("$\0", 2));
    EXPECT_EQ(NPasswordTransformer::DecodedPassword(""), "");
    // Data without its zero byte is read to its end.
    std::string data = NPasswordTransformer::EncodedPassword("abc");
    EXPECT_EQ(NPasswordTransformer::DecodedPassword(data.substr(0, data.size() - 1)), "abc");
}

TEST(PasswordTransformerTest, SshKeyReferences)
{
    EXPECT_EQ(NSshKeyPassword::SshKeyWithId(3), "mokt.ssh_key|3");
    EXPECT_TRUE(NSshKeyPassword::PasswordIsSshKey("mokt.ssh_key|3"));
    EXPECT_FALSE(NSshKeyPassword::PasswordIsSshKey("mokt.ssh_key"));
    EXPECT_EQ(NSshKeyPassword::DecodedSshKeyId("mokt.ssh_key|42"), 42);
    EXPECT_EQ(NSshKeyPassword::DecodedSshKeyId("42"), 0);
    EXPECT_EQ(NPasswordTransformer::DecodedPassword(NSshKeyPassword::SshKeyForPasswordSave(5)),
              "mokt.ssh_key|5");
}
