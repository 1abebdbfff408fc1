// The back and forward history of a pane.
#include <gtest/gtest.h>

#include <QMenu>

#include "browser/NBackFwd.h"

namespace {
std::vector<std::string> Paths(const std::vector<NBackFwdObject>& stack)
{
    // Only the path of each entry is kept, in stack order, so a failed comparison prints plain
    // strings.
    std::vector<std::string> out;
    for (const NBackFwdObject& e : stack)
        out.push_back(e.pPath.toStdString());
    return out;
}

using V = std::vector<std::string>;

TEST(BackFwd, RecordsEachFolderOnceAndKeepsTheLast25)
{
    NBackFwd history;
    history.AddPath("/a");
    history.AddPath("/a");
    EXPECT_EQ(Paths(history.BackStack()), V{"/a"});
    // The loop adds /f0 to /f25 on top of /a, 27 entries in all. With a limit of 25 the two
    // oldest, /a and /f0, fall off the front, which leaves /f1 first.
    for (int i = 0; i < 26; ++i)
        history.AddPath(QStringLiteral("/f%1").arg(i));
    ASSERT_EQ(history.BackStack().size(), 25u);
    EXPECT_EQ(history.BackStack().front().pPath.toStdString(), "/f1");
    EXPECT_EQ(history.BackStack().back().pPath.toStdString(), "/f25");
}

TEST(BackFwd, StepsBackAndForwardAndANewFolderEmptiesForward)
{
    NBackFwd history;
    std::vector<std::pair<int, std::string>> moves;
    // The slot copies the path out of the entry and keeps the code with it. The expected list
    // below shows 100 for a step back and 101 for a step forward.
    QObject::connect(&history, &NBackFwd::Moved, [&](int code, const NBackFwdObject& e) {
        moves.emplace_back(code, e.pPath.toStdString());
    });
    EXPECT_FALSE(history.GoBack());
    history.AddPath("/a");
    history.AddPath("/b");
    EXPECT_FALSE(history.GoForward());
    EXPECT_TRUE(history.GoBack());
    EXPECT_EQ(Paths(history.FwdStack()), V{"/b"});
    EXPECT_TRUE(history.GoForward());
    EXPECT_TRUE(history.GoBack());
    history.AddPath("/c");
    EXPECT_TRUE(history.FwdStack().empty());
    // The extra parentheses keep the macro from splitting the braced list at its comma. /b is gone
    // from both stacks, since it was in the forward stack when /c was added.
    EXPECT_EQ(Paths(history.BackStack()), (V{"/a", "/c"}));
    EXPECT_EQ(moves, (std::vector<std::pair<int, std::string>>{{100, "/a"}, {101, "/b"}, {100, "/a"}}));
}

TEST(BackFwd, JumpFromTheBackMenuDropsTheFoldersBetween)
{
    NBackFwd history;
    for (const char* p : {"/A", "/B", "/C", "/D"})
        history.AddPath(p);
    // A menu entry is passed as its index plus one, negative for the back stack and positive for
    // the forward stack, so index 0 still has a sign. Index 1 of A, B, C, D becomes -2. The
    // current folder /D moves to the forward stack, while /C ends up in neither.
    history.Action(-(1 + 1)); // back entry 1, "/B"
    EXPECT_EQ(Paths(history.BackStack()), (V{"/A", "/B"}));
    EXPECT_EQ(Paths(history.FwdStack()), V{"/D"});
}

TEST(BackFwd, JumpFromTheForwardMenuKeepsFartherEntries)
{
    NBackFwd history;
    for (const char* p : {"/A", "/B", "/C", "/D"})
        history.AddPath(p);
    history.GoBack();
    history.GoBack();
    history.GoBack(); // at /A; forward (farthest first): D, C, B
    EXPECT_EQ(Paths(history.FwdStack()), (V{"/D", "/C", "/B"}));
    // Index 1 counts from the farthest end of D, C, B. The nearer /B is skipped and dropped, /C
    // becomes current, and /D stays reachable by another step forward.
    history.Action(1 + 1); // forward entry 1, "/C"
    EXPECT_EQ(Paths(history.BackStack()), (V{"/A", "/C"}));
    EXPECT_EQ(Paths(history.FwdStack()), V{"/D"});
}

TEST(BackFwd, MenuListsAFolderOnceAtItsNewestPlace)
{
    NBackFwd history;
    for (const char* p : {"/x", "/y", "/x", "/z"})
        history.AddPath(p);
    // The caller owns the returned menu, so the smart pointer deletes it.
    std::unique_ptr<QMenu> menu(history.GetButtonMenuFor(NBackFwd::kBackTag));
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->text());
    // The current folder /z is not offered. Going from newest to oldest gives /x, /y, /x, and the
    // second /x is left out as a repeat.
    EXPECT_EQ(titles, (QStringList{"/x", "/y"}));
    EXPECT_EQ(history.GetButtonMenuFor(NBackFwd::kForwardTag), nullptr);
}

TEST(BackFwd, ExpandedFoldersAndScrollPointComeBackWithTheFolder)
{
    NBackFwd history;
    history.AddPath("/a");
    history.AddPath("/b");
    // /b is current here, so the update has to find its entry by path and not simply write to the
    // newest one.
    history.UpdatePath("/a", {"sub"}, QPointF(0, 40));
    NBackFwdObject seen;
    QObject::connect(&history, &NBackFwd::Moved, [&](int, const NBackFwdObject& e) { seen = e; });
    history.GoBack();
    EXPECT_EQ(seen.pExpanded, QStringList{"sub"});
    EXPECT_EQ(seen.iSPoint, QPointF(0, 40));
}

TEST(BackFwd, AFolderThatFailedLeavesBothStacks)
{
    NBackFwd history;
    for (const char* p : {"/a", "/gone", "/b"})
        history.AddPath(p);
    // The entry sits in the middle of the stack, so this also checks that its neighbours keep
    // their order.
    history.SetFolderAsNotValid("/gone");
    EXPECT_EQ(Paths(history.BackStack()), (V{"/a", "/b"}));
}
} // namespace
