// Parsing of single reply lines and joining of multi-line reply texts.
#include "CReply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One reply line and what parsing it should give. noCode marks a line with nothing in it; a line
// that has text but no number gives code 0 with noCode false.
struct ParseCase {
    const char* line;
    int code;
    int replyClass;
    bool multiLine;
    bool noCode;
    const char* text;
};

class ReplyParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ReplyParseTest, Parses)
{
    const ParseCase& c = GetParam();
    CReply reply(c.line);
    EXPECT_EQ(reply.iCode, c.code);
    EXPECT_EQ(reply.iClass, c.replyClass);
    EXPECT_EQ(reply.iMultiLine, c.multiLine);
    EXPECT_EQ(reply.iNoCode, c.noCode);
    EXPECT_STREQ(reply.Text(), c.text);
}

// The class is the first digit, not the code divided by 100: "27" gives class 2. A line with a
// hyphen after the code keeps its line end, while a single-line reply loses it.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReplyParseTest,
    testing::Values(ParseCase{"227 Entering Passive Mode (127,0,0,1,4,1)\r\n", 227, 2, false, false,
                              "Entering Passive Mode (127,0,0,1,4,1)"},
                    ParseCase{"27 Entering Passive Mode\r\n", 27, 2, false, false, "Entering Passive Mode"},
                    ParseCase{"230-Welcome\r\n", 230, 2, true, false, "Welcome\r\n"},
                    ParseCase{"530 Login incorrect.\r\n", 530, 5, false, false, "Login incorrect."},
                    ParseCase{"226\r\n", 226, 2, false, false, ""},
                    // A line without a number is kept whole, leading space included.
                    ParseCase{" 230 inside a block\r\n", 0, 0, false, false, " 230 inside a block\r\n"},
                    ParseCase{"\r\n", 0, 0, false, true, ""}, ParseCase{"", 0, 0, false, true, ""}));

TEST(ReplyTest, MultiLineTextIsJoinedByLineFeeds)
{
    CReply reply("230-Welcome\r\n");
    // The line end of each part is dropped and one line feed put between parts. Code and class
    // stay those of the first line.
    reply.AppendLine(CReply(" middle line\r\n").Text());
    reply.AppendLine(CReply("230 Done\r\n").Text());
    EXPECT_STREQ(reply.Text(), "Welcome\n middle line\nDone");
    EXPECT_EQ(reply.iCode, 230);
}

TEST(ReplyTest, AppendingStopsNearTheCapacity)
{
    CReply reply(true);
    // Leaves room for one more character.
    const std::string big(CReply::kMaxText - 1, 'x');
    reply.AppendLine(big.c_str());
    EXPECT_EQ(std::string(reply.Text()).size(), static_cast<size_t>(CReply::kMaxText - 1));
    // A line that does not fit is left out whole, not cut.
    reply.AppendLine("more");
    EXPECT_EQ(std::string(reply.Text()).size(), static_cast<size_t>(CReply::kMaxText - 1));
}

// Parsing, unlike appending, cuts the text and fills it up to kMaxText.
TEST(ReplyTest, LongLineIsCut)
{
    const std::string line = "200 " + std::string(10000, 'a') + "\r\n";
    CReply reply(line.c_str());
    EXPECT_EQ(std::string(reply.Text()).size(), static_cast<size_t>(CReply::kMaxText));
}

TEST(ReplyTest, CopiesOwnTheirText)
{
    CReply withText("200 first\r\n");
    CReply copy = withText;
    // Parsing into the source again must not show through in the copy.
    withText.Parse("500 second\r\n");
    EXPECT_STREQ(copy.Text(), "first");
    EXPECT_EQ(copy.iCode, 200);

    CReply noText(false);
    EXPECT_FALSE(noText.HasText());
    // Assigning a reply without text also removes the text the copy held; Text() then gives an
    // empty string, not null.
    copy = noText;
    EXPECT_FALSE(copy.HasText());
    EXPECT_STREQ(copy.Text(), "");
}

} // namespace
