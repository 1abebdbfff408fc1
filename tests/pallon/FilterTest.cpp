// The view filter over a finished tree, and the name filter's pruning.
#include "PallonTestUtil.h"

namespace {

// Restores the process-wide mask after each test.
class Filters : public ::testing::Test {
protected:
    ~Filters() override { NItemList::setCFilter(SHOW_ALL); }

    static std::vector<QString> Shown(PallonModule* module, NItem* parent)
    {
        std::vector<QString> names;
        NItemList* list = parent ? parent->Children() : nullptr;
        if (!list) return names;
        const unsigned count = list->FilteredCountForModule(module);
        for (unsigned i = 0; i < count; ++i)
            names.push_back(list->FilteredObjectAtIndex(i)->iName);
        return names;
    }
};

TEST_F(Filters, RightOnlyShowsFoldersThatLeadToRightOnlyItems)
{
    TempTree tree;
    tree.File("L/d/same", "1");
    tree.File("R/d/same", "1");
    tree.File("R/d/new", "n");
    tree.File("L/c/f", "1");
    tree.File("R/c/f", "22");
    tree.File("L/same", "s");
    tree.File("R/same", "s");
    ModuleFixture fx;
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    fx.module->SetTypeFilter(
        {{SHOW_IDENTICAL, false}, {SHOW_DIFFERENT, false}, {SHOW_LEFT_ONLY, false}, {SHOW_RIGHT_ONLY, true}});
    EXPECT_EQ(NItemList::cFilter(), unsigned(SHOW_ALL & ~(SHOW_IDENTICAL | SHOW_DIFFERENT | SHOW_LEFT_ONLY)));
    EXPECT_EQ(Shown(fx.module.get(), fx.module->iRootItem.get()), std::vector<QString>{QStringLiteral("d")});
    EXPECT_EQ(Shown(fx.module.get(), fx.Node("d")), std::vector<QString>{QStringLiteral("new")});
    // Beyond the filtered list: nothing.
    EXPECT_EQ(fx.module->iRootItem->Children()->FilteredObjectAtIndex(1), nullptr);
}

TEST_F(Filters, LeftOnlyFolderIsListedOnFirstNeed)
{
    TempTree tree;
    tree.File("L/gone/a", "1");
    tree.File("L/gone/sub/b", "2");
    tree.File("L/kept", "k");
    tree.File("R/kept", "k");
    ModuleFixture fx;
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    NItem* gone = fx.Node("gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->iState, ITEM_LEFT_ONLY);
    EXPECT_EQ(gone->Children(), nullptr);
    fx.module->SetTypeFilter({{SHOW_IDENTICAL, false}, {SHOW_DIFFERENT, false}, {SHOW_RIGHT_ONLY, false}});
    EXPECT_EQ(Shown(fx.module.get(), fx.module->iRootItem.get()),
              std::vector<QString>{QStringLiteral("gone")});
    ASSERT_NE(gone->Children(), nullptr);
    EXPECT_EQ(Shown(fx.module.get(), gone), (std::vector<QString>{"a", "sub"}));
    for (size_t i = 0; i < gone->Children()->size(); ++i)
        EXPECT_EQ(gone->Children()->at(i)->iState, ITEM_LEFT_ONLY);
    EXPECT_EQ(fx.Node("gone/a")->PathForSide(SideLeft), tree.Path("L/gone/a"));
}

TEST_F(Filters, VanishedOneSidedFolderGetsAnEmptyList)
{
    TempTree tree;
    tree.File("L/gone/a", "1");
    tree.File("L/x", "1");
    tree.File("R/x", "1");
    ModuleFixture fx;
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    (void)system(("rm -rf '" + tree.Path("L/gone").toStdString() + "'").c_str());
    fx.module->SetTypeFilter({{SHOW_IDENTICAL, false}, {SHOW_DIFFERENT, false}, {SHOW_RIGHT_ONLY, false}});
    EXPECT_TRUE(Shown(fx.module.get(), fx.module->iRootItem.get()).empty());
    NItem* gone = fx.Node("gone");
    ASSERT_NE(gone->Children(), nullptr);
    EXPECT_TRUE(gone->Children()->empty());
}

TEST_F(Filters, EmptyFoldersHiddenUnlessAskedFor)
{
    TempTree tree;
    tree.Dir("L/empty");
    tree.Dir("R/empty");
    tree.File("L/junk/.DS_Store", "x");
    tree.Dir("R/junk");
    tree.File("L/f", "1");
    tree.File("R/f", "1");
    ModuleFixture fx;
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    EXPECT_EQ(fx.Node("empty")->iState, ITEM_IDENTICAL);
    EXPECT_EQ(fx.Node("junk")->iState, ITEM_IDENTICAL); // .DS_Store never makes a folder differ
    fx.module->EmptyFolders(false);
    EXPECT_EQ(Shown(fx.module.get(), fx.module->iRootItem.get()), (std::vector<QString>{"f", "junk"}));
    fx.module->EmptyFolders(true);
    EXPECT_EQ(NItemList::cFilter(), unsigned(SHOW_ALL));
    EXPECT_EQ(Shown(fx.module.get(), fx.module->iRootItem.get()),
              (std::vector<QString>{"empty", "f", "junk"}));
}

TEST_F(Filters, TwoModulesShareTheMask)
{
    TempTree tree;
    tree.File("L/same", "1");
    tree.File("R/same", "1");
    tree.File("L/diff", "1");
    tree.File("R/diff", "22");
    ModuleFixture one, two;
    ASSERT_TRUE(one.Run(tree.Path("L"), tree.Path("R")));
    ASSERT_TRUE(two.Run(tree.Path("L"), tree.Path("R")));
    EXPECT_EQ(Shown(two.module.get(), two.module->iRootItem.get()).size(), 2u);
    one.module->SetTypeFilter({{SHOW_IDENTICAL, false}});
    EXPECT_EQ(Shown(two.module.get(), two.module->iRootItem.get()),
              std::vector<QString>{QStringLiteral("diff")});
    // The cached pick of a list follows the mask it was made for.
    EXPECT_EQ(two.module->iRootItem->Children()->iFilterType(), NItemList::cFilter());
}

TEST_F(Filters, NameFilterPrunesTheTreeAndLimitsReading)
{
    TempTree tree;
    tree.File("L/docs/readme", "1");
    tree.File("R/docs/readme", "1");
    tree.File("L/src/main.c", "1");
    tree.File("R/src/main.c", "2");
    tree.File("L/notes.doc", "abc");
    tree.File("R/notes.doc", "abd");
    tree.File("L/a.DOCX", "abc");
    tree.File("R/a.DOCX", "abd");
    tree.File("L/other", "x");
    tree.File("R/other", "x");
    ModuleFixture fx;
    fx.module->iNameFilterField = QStringLiteral("doc");
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    EXPECT_EQ(fx.Names(fx.module->iRootItem.get()), (std::vector<QString>{"a.DOCX", "docs", "notes.doc"}));
    EXPECT_TRUE(fx.Names(fx.Node("docs")).empty());
    // Both matching pairs were read (the match ignores case).
    EXPECT_EQ(fx.Node("notes.doc")->iState, ITEM_CONTENT_DIFFERS);
    EXPECT_EQ(fx.Node("a.DOCX")->iState, ITEM_CONTENT_DIFFERS);
}

TEST_F(Filters, NameFilterLeavesOtherPairsUnread)
{
    TempTree tree;
    tree.File("L/a.TXT", "abc");
    tree.File("R/a.TXT", "abd");
    tree.File("L/b.doc", "abc");
    tree.File("R/b.doc", "abd");
    ModuleFixture fx;
    fx.module->iNameFilterField = QStringLiteral("txt");
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    // b.doc is pruned at the end of the run; the tree keeps the read pair.
    EXPECT_EQ(fx.Names(fx.module->iRootItem.get()), std::vector<QString>{QStringLiteral("a.TXT")});
    EXPECT_EQ(fx.Node("a.TXT")->iState, ITEM_CONTENT_DIFFERS);

    // Without pruning (a direct match), b.doc stays identical: never read.
    NRootItem root;
    root.setILeftPath(tree.Path("L"));
    root.setIRightPath(tree.Path("R"));
    root.iCmpFileContents = true;
    root.iFilter = QStringLiteral("txt");
    NItemList right;
    right.Append(NItem::ItemWithURL(tree.Path("R/b.doc"), SideRight, &root));
    auto left = NItem::ItemWithURL(tree.Path("L/b.doc"), SideLeft, &root);
    EXPECT_EQ(left->CompareWithNodes(right, SideLeft), ITEM_IDENTICAL);
}

TEST_F(Filters, FolderIsEmptyCountsHiddenEntries)
{
    TempTree tree;
    tree.Dir("e");
    tree.File("h/.x", "1");
    EXPECT_TRUE(NItemList::FolderIsEmpty(tree.Path("e")));
    EXPECT_FALSE(NItemList::FolderIsEmpty(tree.Path("h")));
    EXPECT_TRUE(NItemList::FolderIsEmpty(tree.Path("missing")));
}

} // namespace
