// Merge marks on a compared tree: marks never nest, one-sided rows refuse
// what they cannot do, the row buttons with and without Alt, and the kind
// and text of the selection.
#include <QSignalSpy>

#include "PLStrings.h"
#include "tests/pallon/PallonTestUtil.h"

namespace {

// f/ holds a differing pair and an identical one; lo is left only, ro right only.
struct MarkedTree {
    MarkedTree()
    {
        tree.File("L/f/x", "left");
        tree.File("R/f/x", "right");
        tree.File("L/f/y", "same");
        tree.File("R/f/y", "same");
        tree.File("L/g", "same");
        tree.File("R/g", "same");
        tree.File("L/lo", "left only");
        tree.File("R/ro", "right only");
        ok = fx.Run(tree.Path("L"), tree.Path("R"));
    }
    std::vector<int> Marks(const std::vector<const char*>& rels) const
    {
        std::vector<int> marks;
        for (const char* rel : rels)
            marks.push_back(fx.Node(rel)->iCopyTo);
        return marks;
    }
    std::vector<NItem*> Nodes(const std::vector<const char*>& rels) const
    {
        std::vector<NItem*> nodes;
        for (const char* rel : rels)
            nodes.push_back(fx.Node(rel));
        return nodes;
    }

    TempTree tree;
    ModuleFixture fx;
    bool ok = false;
};

TEST(MergeMarks, MarksNeverNest)
{
    MarkedTree t;
    ASSERT_TRUE(t.ok);
    PallonModule& m = *t.fx.module;
    m.SetItem(t.fx.Node("f/x"), COPY_LEFT_TO_RIGHT);
    m.SetItem(t.fx.Node("f/y"), DELETE_RIGHT);
    m.SetItem(t.fx.Node("g"), COPY_RIGHT_TO_LEFT);
    EXPECT_EQ(m.iMergeItems, t.Nodes({"f/x", "f/y", "g"}));

    // The folder's mark clears the marks inside it.
    m.SetItem(t.fx.Node("f"), COPY_RIGHT_TO_LEFT);
    EXPECT_EQ(t.Marks({"f", "f/x", "f/y", "g"}), (std::vector<int>{2, 0, 0, 2}));
    EXPECT_EQ(m.iMergeItems, t.Nodes({"f", "g"}));

    // A mark inside clears the folder's, and the root's stays clear.
    m.SetItem(t.fx.Node("f/y"), DELETE_LEFT);
    EXPECT_EQ(t.Marks({"f", "f/x", "f/y", "g"}), (std::vector<int>{0, 0, 4, 2}));
    EXPECT_EQ(m.iRootItem->iCopyTo, 0);
    EXPECT_EQ(m.iMergeItems, t.Nodes({"f/y", "g"}));

    // Clearing is a mark too.
    m.SetItem(t.fx.Node("g"), 0);
    EXPECT_EQ(m.iMergeItems, t.Nodes({"f/y"}));
}

TEST(MergeMarks, OneSidedRowsRefuseWhatTheyCannotDoAndTheSameMarkChangesNothing)
{
    struct Case {
        const char* rel;
        int action;
        bool taken;
    };
    const Case cases[] = {
        {"lo", COPY_LEFT_TO_RIGHT, true},  {"lo", DELETE_LEFT, true},
        {"lo", COPY_RIGHT_TO_LEFT, false}, {"lo", DELETE_RIGHT, false},
        {"ro", COPY_RIGHT_TO_LEFT, true},  {"ro", DELETE_RIGHT, true},
        {"ro", COPY_LEFT_TO_RIGHT, false}, {"ro", DELETE_LEFT, false},
        {"g", DELETE_LEFT, true},
    };
    MarkedTree t;
    ASSERT_TRUE(t.ok);
    PallonModule& m = *t.fx.module;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rel) + " " + std::to_string(c.action));
        NItem* node = t.fx.Node(c.rel);
        m.SetItem(node, 0);
        QSignalSpy reloads(&m, &PallonModule::OutlineReload);
        m.SetItem(node, c.action);
        EXPECT_EQ(node->iCopyTo, c.taken ? c.action : 0);
        EXPECT_EQ(reloads.count(), c.taken ? 1 : 0);
        if (!c.taken) continue;
        // The same mark again is no change: nothing reloads.
        m.SetItem(node, c.action);
        EXPECT_EQ(node->iCopyTo, c.action);
        EXPECT_EQ(reloads.count(), 1);
    }
}

// The row buttons: side 0 left, 1 right; hover 2 is Alt held (delete mode).
TEST(MergeMarks, RowButtonsWithAndWithoutAlt)
{
    struct Case {
        const char* rel;
        int marked;
        int side;
        int hover;
        int result;
    };
    const Case cases[] = {
        // Both sides: the table, and pressing the same arrow again clears.
        {"g", 0, 0, 1, COPY_LEFT_TO_RIGHT},
        {"g", COPY_LEFT_TO_RIGHT, 0, 1, 0},
        {"g", DELETE_LEFT, 0, 1, 0},
        {"g", COPY_RIGHT_TO_LEFT, 0, 1, COPY_LEFT_TO_RIGHT},
        {"g", 0, 1, 1, COPY_RIGHT_TO_LEFT},
        {"g", COPY_RIGHT_TO_LEFT, 1, 0, 0},
        {"g", DELETE_RIGHT, 1, 1, 0},
        {"g", COPY_LEFT_TO_RIGHT, 1, 1, COPY_RIGHT_TO_LEFT},
        {"g", 0, 0, 2, DELETE_LEFT},
        {"g", DELETE_LEFT, 0, 2, 0},
        {"g", COPY_LEFT_TO_RIGHT, 0, 2, 0},
        {"g", DELETE_RIGHT, 0, 2, DELETE_LEFT},
        {"g", 0, 1, 2, DELETE_RIGHT},
        {"g", DELETE_RIGHT, 1, 2, 0},
        {"g", COPY_RIGHT_TO_LEFT, 1, 2, 0},
        {"g", DELETE_LEFT, 1, 2, DELETE_RIGHT},
        // Left only: the right arrow does nothing; Alt on the left toggles the deletion.
        {"lo", 0, 0, 1, COPY_LEFT_TO_RIGHT},
        {"lo", 0, 1, 1, 0},
        {"lo", 0, 0, 2, DELETE_LEFT},
        {"lo", DELETE_LEFT, 0, 2, 0},
        {"lo", DELETE_LEFT, 0, 1, 0},
        {"lo", COPY_LEFT_TO_RIGHT, 1, 1, 0},
        // Right only: the left arrow does nothing.
        {"ro", 0, 1, 1, COPY_RIGHT_TO_LEFT},
        {"ro", 0, 0, 1, 0},
        {"ro", 0, 1, 2, DELETE_RIGHT},
        {"ro", DELETE_RIGHT, 1, 2, 0},
        {"ro", DELETE_RIGHT, 1, 1, 0},
        {"ro", COPY_RIGHT_TO_LEFT, 0, 1, 0},
    };
    MarkedTree t;
    ASSERT_TRUE(t.ok);
    PallonModule& m = *t.fx.module;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rel) + " marked " + std::to_string(c.marked) + " side " +
                     std::to_string(c.side) + " hover " + std::to_string(c.hover));
        NItem* node = t.fx.Node(c.rel);
        m.SetItem(node, c.marked);
        ASSERT_EQ(node->iCopyTo, c.marked);
        m.MergeButtonPressedState(node, c.side, c.hover);
        EXPECT_EQ(node->iCopyTo, c.result);
        EXPECT_EQ(m.iMergeItems.size(), c.result ? 1u : 0u);
        m.SetItem(node, 0);
    }
    // A button outside any row does nothing.
    m.MergeButtonPressedState(nullptr, 0, 1);
    EXPECT_TRUE(m.iMergeItems.empty());
}

TEST(MergeMarks, KindAndTextOfTheSelection)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> marks;
        int kind;
        QString text;
    };
    const Case cases[] = {
        {"none", {}, 0, PLLocalized("selToCopy")},
        {"oneCopy", {{"g", COPY_LEFT_TO_RIGHT}}, 1, PLLocalized("itemsSel1")},
        {"oneDelete", {{"ro", DELETE_RIGHT}}, 2, PLLocalized("itemsDel1")},
        {"copies", {{"g", COPY_RIGHT_TO_LEFT}, {"lo", COPY_LEFT_TO_RIGHT}}, 1, PLFormat("itemsSel", {"2"})},
        {"deletions",
         {{"f/x", DELETE_LEFT}, {"lo", DELETE_LEFT}, {"ro", DELETE_RIGHT}},
         2,
         PLFormat("itemsDel", {"3"})},
        {"both", {{"f", COPY_LEFT_TO_RIGHT}, {"ro", DELETE_RIGHT}}, 3, PLFormat("itemsMerge", {"2"})},
    };
    MarkedTree t;
    ASSERT_TRUE(t.ok);
    PallonModule& m = *t.fx.module;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* rel : {"f", "f/x", "f/y", "g", "lo", "ro"})
            m.SetItem(t.fx.Node(rel), 0);
        QSignalSpy texts(&m, &PallonModule::TextsChanged);
        for (const auto& [rel, action] : c.marks)
            m.SetItem(t.fx.Node(rel), action);
        m.MergeItemsUpdated();
        EXPECT_EQ(m.TypeOfMerge(), c.kind);
        EXPECT_EQ(m.iMergeStatusText, c.text);
        EXPECT_NE(m.iMergeStatusText, QString()) << "a key without a text";
        EXPECT_EQ(m.iMergeBtnEnabled, !c.marks.empty());
        EXPECT_GE(texts.count(), 1);
    }
    // A new comparison starts without marks.
    m.SetItem(t.fx.Node("g"), COPY_LEFT_TO_RIGHT);
    ASSERT_TRUE(t.fx.Run(t.tree.Path("L"), t.tree.Path("R")));
    EXPECT_TRUE(m.iMergeItems.empty());
    EXPECT_FALSE(m.iMergeBtnEnabled);
    EXPECT_EQ(m.iMergeStatusText, PLLocalized("selToCopy"));
}

} // namespace
