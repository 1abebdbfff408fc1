// What the history window shows of a record and how its searches match.
#include <gtest/gtest.h>

#include "addressbook/NHistoryTransformers.h"

namespace T = NHistoryTransformers;

namespace {

// Checks the functions that turn a log record into the texts and colours shown, and the matching
// behind the search field. They work on plain values, so records are built in memory and no log is
// opened.
NLog Log(int cmd, int status, const std::string& name, const std::string& answer = "OK")
{
    NLog log;
    log.cmd = cmd;
    log.status = status;
    log.name = name;
    log.cmd_description = answer;
    return log;
}

TEST(HistoryTransformersTest, NamesStatusAndFileOfARecord)
{
    EXPECT_EQ(T::CommandName(10), "GET");
    EXPECT_EQ(T::CommandName(2), "RECONNECT");
    // An unknown command gives an empty name, not an error.
    EXPECT_EQ(T::CommandName(99), "");
    EXPECT_EQ(T::StatusText(0), "-");
    EXPECT_EQ(T::StatusText(226), "226");
    // Where a record holds two paths, the file name is taken from the first one.
    EXPECT_EQ(T::FileNameText("/pub/docs/b.txt --> /pub/docs/c.txt"), "b.txt");
    EXPECT_EQ(T::FileNameText("/pub/a.txt"), "a.txt");
    EXPECT_EQ(T::FileNameText("-"), "-");
    EXPECT_EQ(T::FileNameText(""), "");
    EXPECT_EQ(T::DateText(0), "");
}

TEST(HistoryTransformersTest, SearchesByCommandStatusAndEverything)
{
    // Each record has a different command number, so the numbers returned tell exactly which
    // records matched.
    const std::vector<NLog> logs = {
        Log(10, 226, "/a.txt"),    Log(11, 226, "/up.txt"), Log(13, 250, "/gone.txt"),
        Log(14, 250, "/x --> /y"), Log(2, 0, "-"),          Log(7, 250, "/dir226")};
    auto matching = [&](T::ESearch kind, const char* typed) {
        std::vector<int> cmds;
        for (const NLog& log : logs)
            if (T::Matches(log, kind, typed)) cmds.push_back(log.cmd);
        return cmds;
    };
    // Case is ignored: gE finds GET.
    EXPECT_EQ(matching(T::ESearch::Command, "gE"), std::vector<int>{10});
    EXPECT_EQ(matching(T::ESearch::Command, "re"), (std::vector<int>{13, 14, 2}));
    EXPECT_TRUE(matching(T::ESearch::Command, "zz").empty());
    EXPECT_EQ(matching(T::ESearch::Status, "250"), (std::vector<int>{13, 14, 7}));
    // Text that is not a number matches no status at all.
    EXPECT_TRUE(matching(T::ESearch::Status, "abc").empty());
    // Records 10 and 11 match by their status; 7 has status 250 and matches by its name, /dir226.
    EXPECT_EQ(matching(T::ESearch::All, "226"), (std::vector<int>{10, 11, 7}));
    // Quotes and operators are searched for as they stand.
    EXPECT_TRUE(matching(T::ESearch::All, "name == 'x' OR 1").empty());
    // An empty search filters nothing out.
    EXPECT_EQ(matching(T::ESearch::All, "").size(), logs.size());
}

TEST(HistoryTransformersTest, StatusColours)
{
    const QColor green = QColor::fromRgbF(0.24f, 0.5f, 0.0f);
    EXPECT_EQ(T::StatusColour(226, "Transfer complete: 1000 B of 1000 B"), green);
    // The status alone would give green; the answer tells that 900 of 1000 bytes arrived, and that
    // makes it red.
    EXPECT_EQ(T::StatusColour(226, "Transfer complete: 900 B of 1000 B"), QColor(Qt::red));
    EXPECT_EQ(T::StatusColour(250, "OK"), green);
    EXPECT_EQ(T::StatusColour(350, "OK"), QColor(255, 128, 0));
    EXPECT_EQ(T::StatusColour(550, "No such file"), QColor(Qt::red));
    // Status 0 means no reply code to judge, so the neutral colour is used even with the answer
    // OK.
    EXPECT_EQ(T::StatusColour(0, "OK"), QColor(Qt::black));
}

} // namespace
