// The commands asked of a busy side: which wait, which join the same
// request, which cannot wait; what waits keeps its own parameter and its
// order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "ECommands.h"
#include "document/CommandQueue.h"

namespace {

using A = CommandQueue::EAsked;

// One command asked of the busy side, with a text parameter ("" for none).
struct Asked {
    int32_t command;
    // Null and "" both mean no parameter. In the first case of the table a refresh asked with ""
    // joins one asked with null.
    const char* text;
    // The answer depends on what was asked before in the same case, so the order of the entries
    // matters.
    A answer;
};

struct QueueCase {
    const char* name;
    std::vector<Asked> asked;
    std::vector<int32_t> waiting; // the commands that wait, in order
};

class CommandQueueTable : public testing::TestWithParam<QueueCase> {};

// Each case gets a fresh queue, asks its commands in order and then drains it. Commands answered
// with Skipped, JoinsWaiting or CannotWait must not appear in the drained list.
TEST_P(CommandQueueTable, AsksGiveTheirAnswersAndLeaveTheWaitingCommandsInOrder)
{
    const QueueCase& c = GetParam();
    CommandQueue queue;
    for (const Asked& a : c.asked)
        EXPECT_EQ(queue.Ask(a.command, a.text), a.answer) << c.name << ": command " << a.command;
    std::vector<int32_t> waiting;
    // TakeNext hands out the oldest command first and gives an empty optional once nothing waits,
    // which ends the loop. Only the command numbers are compared, not the parameters.
    while (std::optional<SWaitingCommand> next = queue.TakeNext())
        waiting.push_back(next->Command());
    EXPECT_EQ(waiting, c.waiting) << c.name;
    EXPECT_TRUE(queue.Empty());
}

// A request joins only when nothing else was asked in between: with REFRESH, CWD, REFRESH the last
// one waits too, since the first would list the folder before the change. MKDIR waits twice even
// with the same name, because a change is not a repeatable question. The PWD in the last case
// shows that refused commands do not block a later one. Tests are named case0 to case5 because
// GoogleTest allows no spaces in such names.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandQueueTable,
    testing::Values(QueueCase{"a repeated refresh waits once",
                              {{WENX_CMD_REFRESH, nullptr, A::Waits},
                               {WENX_CMD_REFRESH, nullptr, A::JoinsWaiting},
                               {WENX_CMD_REFRESH, "", A::JoinsWaiting}},
                              {WENX_CMD_REFRESH}},
                    QueueCase{"subfolder listings of two folders both wait; the same one once",
                              {{WENX_CMD_LIST_SUBFOLDER, "a", A::Waits},
                               {WENX_CMD_LIST_SUBFOLDER, "b", A::Waits},
                               {WENX_CMD_LIST_SUBFOLDER, "b", A::JoinsWaiting}},
                              {WENX_CMD_LIST_SUBFOLDER, WENX_CMD_LIST_SUBFOLDER}},
                    QueueCase{"a refresh after a folder change is a new request",
                              {{WENX_CMD_REFRESH, nullptr, A::Waits},
                               {WENX_CMD_CWD, "docs", A::Waits},
                               {WENX_CMD_REFRESH, nullptr, A::Waits}},
                              {WENX_CMD_REFRESH, WENX_CMD_CWD, WENX_CMD_REFRESH}},
                    QueueCase{"changes wait each time they are asked, in order",
                              {{WENX_CMD_MKDIR, "new", A::Waits},
                               {WENX_CMD_MKDIR, "new", A::Waits},
                               {WENX_CMD_CDUP, nullptr, A::Waits},
                               {WENX_CMD_RAW, "SITE X", A::Waits}},
                              {WENX_CMD_MKDIR, WENX_CMD_MKDIR, WENX_CMD_CDUP, WENX_CMD_RAW}},
                    QueueCase{"the keep-alive is skipped; nothing is no command",
                              {{WENX_CMD_NOOP, nullptr, A::Skipped},
                               {WENX_CMD_NONE, nullptr, A::Skipped},
                               {WENX_CMD_LAST + 1, nullptr, A::Skipped}},
                              {}},
                    QueueCase{"the steps of a connection and a copy's source cannot wait",
                              {{WENX_CMD_CONNECT, nullptr, A::CannotWait},
                               {WENX_CMD_LOGIN, nullptr, A::CannotWait},
                               {WENX_CMD_RESUME, nullptr, A::CannotWait},
                               {WENX_CMD_SERVER_COPY_SOURCE, nullptr, A::CannotWait},
                               {WENX_CMD_PWD, nullptr, A::Waits}},
                              {WENX_CMD_PWD}}),
    [](const testing::TestParamInfo<QueueCase>& info) { return "case" + std::to_string(info.index); });

TEST(CommandQueue, AWaitingCommandKeepsItsOwnCopyOfItsParameter)
{
    CommandQueue queue;
    {
        std::string path = "/docs/ä sub";
        ASSERT_EQ(queue.Ask(WENX_CMD_CWD, path.c_str()), A::Waits);
        std::string user = "user";
        std::string password = "secret";
        // The null in the third place stands for a text not given; it has to come back as an empty
        // string below.
        const char* login[3] = {user.c_str(), password.c_str(), nullptr};
        ASSERT_EQ(queue.Ask(WENX_CMD_FIND, login), A::Waits);
        CFileInfoList list;
        list.Add(std::make_unique<FileInfoClass>("/local/a.txt", "a.txt", 1, 0, UTCDateTime{}, nullptr, 0));
        ASSERT_EQ(queue.Ask(WENX_CMD_GET, &list), A::Waits);
        // Changing the originals, and then ending their block, means that a queue holding only
        // pointers would read changed or freed text later.
        path.assign(40, 'x');
        user.assign(40, 'y');
        // Emptying the caller's list must leave the waiting one with its entry, so the entries
        // cannot be shared with it.
        list.RemoveAll();
    }
    std::optional<SWaitingCommand> cwd = queue.TakeNext();
    ASSERT_TRUE(cwd.has_value());
    EXPECT_STREQ(static_cast<const char*>(cwd->Param()), "/docs/ä sub");

    std::optional<SWaitingCommand> find = queue.TakeNext();
    ASSERT_TRUE(find.has_value());
    // Param is untyped and its shape follows from the command: one text for CWD, an array of three
    // for FIND, a CFileInfoList for GET. A cast that does not match the command reads the wrong
    // memory.
    const auto* texts = static_cast<const char* const*>(find->Param());
    EXPECT_STREQ(texts[0], "user");
    EXPECT_STREQ(texts[1], "secret");
    EXPECT_STREQ(texts[2], "") << "a missing text reads as an empty one";

    std::optional<SWaitingCommand> get = queue.TakeNext();
    ASSERT_TRUE(get.has_value());
    const auto* list = static_cast<const CFileInfoList*>(get->Param());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_STREQ(list->FindByName("a.txt")->iPath.Value, "/local/a.txt");

    // Lists never count as the same request; commands without one wait as asked.
    CommandQueue lists;
    // Even the very same list object asked twice gives two waiting commands, unlike a repeated
    // refresh.
    CFileInfoList empty;
    EXPECT_EQ(lists.Ask(WENX_CMD_GET_INFO, &empty), A::Waits);
    EXPECT_EQ(lists.Ask(WENX_CMD_GET_INFO, &empty), A::Waits);
    EXPECT_EQ(lists.Ask(WENX_CMD_GET_INFO, nullptr), A::Waits);
    EXPECT_EQ(lists.Size(), 3u);
    lists.Clear();
    EXPECT_TRUE(lists.Empty());
}

} // namespace
