// Folder comparisons of real trees: states, matching, sizes, hidden entries,
// unreadable folders, cancelling and expanded rows.
#include <QSignalSpy>

#include <dirent.h>
#include <sys/wait.h>

#include "PLStrings.h"
#include "PallonTestUtil.h"

namespace {

struct PairCase {
    const char* name;
    std::string left;
    int64_t leftSec;
    long leftNsec;
    std::string right;
    int64_t rightSec;
    long rightNsec;
    bool ignoreDate;
    bool contents;
    int state;     // of the pair
    int rootState; // of the folders holding it
};

class PairStates : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairStates, StateOfThePairAndOfItsFolder)
{
    const PairCase& c = GetParam();
    TempTree tree;
    tree.File("L/f", c.left, c.leftSec, c.leftNsec);
    tree.File("R/f", c.right, c.rightSec, c.rightNsec);
    ModuleFixture fx;
    fx.module->iOptions.ignoreDate = c.ignoreDate;
    fx.module->iOptions.fileContents = c.contents;
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    NItem* f = fx.Node("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->iState, c.state);
    EXPECT_TRUE(f->iCompared);
    EXPECT_EQ(fx.module->iRootItem->iState, c.rootState);
    EXPECT_EQ(fx.module->iDiffStatus1,
              PLLocalized(c.rootState == ITEM_IDENTICAL ? QStringLiteral("FoldersEqual")
                                                        : QStringLiteral("FoldersDiff")));
    EXPECT_EQ(fx.delegate.finished, std::vector<bool>{true});
}

INSTANTIATE_TEST_SUITE_P(
    Table, PairStates,
    ::testing::Values(PairCase{"same", "abc", kNoon, 0, "abc", kNoon, 0, false, true, ITEM_IDENTICAL,
                               ITEM_IDENTICAL},
                      PairCase{"size", "abc", kNoon, 0, "abcd", kNoon, 0, false, true, ITEM_SIZE_DIFFERS,
                               ITEM_CONTENT_DIFFERS},
                      // Same contents, other date: the pair says so, its folder counts it equal.
                      PairCase{"dateSameBytes", "abc", kNoon, 0, "abc", kNoon + 60, 0, false, true,
                               ITEM_DATE_DIFFERS, ITEM_IDENTICAL},
                      // Other date and other bytes of the same size: read, and different.
                      PairCase{"dateOtherBytes", "abc", kNoon, 0, "abd", kNoon + 60, 0, false, true,
                               ITEM_CONTENT_DIFFERS, ITEM_CONTENT_DIFFERS},
                      PairCase{"dateNoContents", "abc", kNoon, 0, "abc", kNoon + 60, 0, false, false,
                               ITEM_DATE_DIFFERS, ITEM_CONTENT_DIFFERS},
                      PairCase{"both", "abc", kNoon, 0, "abcd", kNoon + 60, 0, false, true, ITEM_BOTH_DIFFER,
                               ITEM_CONTENT_DIFFERS},
                      PairCase{"bytes", "abc", kNoon, 0, "abd", kNoon, 0, false, true, ITEM_CONTENT_DIFFERS,
                               ITEM_CONTENT_DIFFERS},
                      PairCase{"bytesUnread", "abc", kNoon, 0, "abd", kNoon, 0, false, false, ITEM_IDENTICAL,
                               ITEM_IDENTICAL},
                      PairCase{"ignoredDate", "abc", kNoon, 0, "abc", kNoon + 60, 0, true, false,
                               ITEM_IDENTICAL, ITEM_IDENTICAL},
                      PairCase{"ignoredDateSize", "abc", kNoon, 0, "ab", kNoon + 60, 0, true, false,
                               ITEM_SIZE_DIFFERS, ITEM_CONTENT_DIFFERS},
                      // 12:00:00.9 and 12:00:01.1 lie in different seconds; .1 and .9 in one.
                      PairCase{"acrossSecond", "abc", kNoon, 900000000, "abc", kNoon + 1, 100000000, false,
                               false, ITEM_DATE_DIFFERS, ITEM_CONTENT_DIFFERS},
                      PairCase{"withinSecond", "abc", kNoon, 100000000, "abc", kNoon, 900000000, false, false,
                               ITEM_IDENTICAL, ITEM_IDENTICAL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderCompare, NamesDifferingInCaseAreTwoEntries)
{
    TempTree tree;
    tree.File("L/Read Me", "same");
    tree.File("R/read me", "same");
    tree.File("L/b", "1");
    tree.File("R/b", "1");
    tree.File("L/A", "left only, sorts first");
    ModuleFixture fx;
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    NItem* right = fx.Node("read me");
    NItem* left = fx.Node("Read Me");
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(right->iState, ITEM_RIGHT_ONLY);
    EXPECT_EQ(left->iState, ITEM_LEFT_ONLY);
    EXPECT_EQ(fx.Node("b")->iState, ITEM_IDENTICAL);
    EXPECT_EQ(fx.module->iRootItem->iState, ITEM_CONTENT_DIFFERS);
    // The right side's entries first, sorted; left-only ones after them.
    const auto names = fx.Names(fx.module->iRootItem.get());
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], QStringLiteral("b"));
    EXPECT_EQ(names[1], QStringLiteral("read me"));
    // Exact paths: a path in other letter case finds nothing.
    NItemList& children = *fx.module->iRootItem->Children();
    EXPECT_EQ(children.ObjectWithPath(tree.Path("R/read me"), SideRight), right);
    EXPECT_EQ(children.ObjectWithPath(tree.Path("R/Read me"), SideRight), nullptr);
    EXPECT_TRUE(right->isEqual(QStringLiteral("read me")));
    EXPECT_FALSE(right->isEqual(QStringLiteral("Read Me")));
}

TEST(FolderCompare, SortIsCaseInsensitiveWithExactTieBreak)
{
    NItem parent;
    auto list = std::make_unique<NItemList>();
    for (const char* name : {"b", "B", "a", "C"}) {
        auto item = std::make_unique<NItem>();
        item->iName = QString::fromLatin1(name);
        list->Append(std::move(item));
    }
    parent.setIChildren(std::move(list));
    std::vector<QString> names;
    for (size_t i = 0; i < parent.Children()->size(); ++i)
        names.push_back(parent.Children()->at(i)->iName);
    EXPECT_EQ(names, (std::vector<QString>{"a", "B", "b", "C"}));
}

struct FacingCase {
    const char* name;
    std::string inner;     // the left folder's one file
    std::string rightFile; // the right file of the folder's name
    int64_t rightSec;
    int state;
};

class FolderFacingFile : public ::testing::TestWithParam<FacingCase> {};

TEST_P(FolderFacingFile, RecursesAndJudgesBySizeAndDate)
{
    const FacingCase& c = GetParam();
    TempTree tree;
    tree.File("L/x/inner", c.inner);
    tree.Touch("L/x", kNoon);
    tree.File("R/x", c.rightFile, c.rightSec);
    ModuleFixture fx;
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    NItem* x = fx.Node("x");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->iDir1);
    EXPECT_FALSE(x->iDir2);
    EXPECT_EQ(x->iState, c.state);
    EXPECT_EQ(x->iName2, QStringLiteral("x"));
    NItem* inner = fx.Node("x/inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->iState, ITEM_LEFT_ONLY);
    EXPECT_EQ(fx.module->iRootItem->iState, ITEM_CONTENT_DIFFERS);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderFacingFile,
    ::testing::Values(FacingCase{"sameSizeSameDate", "12345", "abcde", kNoon, ITEM_CONTENT_DIFFERS},
                      FacingCase{"sameSizeOtherDate", "12345", "abcde", kNoon + 9, ITEM_BOTH_DIFFER},
                      FacingCase{"otherSizeSameDate", "12345", "ab", kNoon, ITEM_SIZE_DIFFERS},
                      FacingCase{"bothDiffer", "12345", "ab", kNoon + 9, ITEM_BOTH_DIFFER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderCompare, DsStoreNeverAndHiddenOnlyWithTheOption)
{
    TempTree tree;
    tree.File("L/f", "1234");
    tree.File("R/f", "1234");
    tree.File("L/.DS_Store", "finder junk");
    tree.File("L/.hidden", "1234567");
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        ModuleFixture fx;
        fx.module->iOptions.hidden = hidden;
        ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
        EXPECT_EQ(fx.Node(".DS_Store"), nullptr);
        NItem* h = fx.Node(".hidden");
        if (hidden) {
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->iState, ITEM_LEFT_ONLY);
            EXPECT_EQ(fx.module->iRootItem->iState, ITEM_CONTENT_DIFFERS);
        } else {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(fx.module->iRootItem->iState, ITEM_IDENTICAL);
        }
        // Hidden files always count in folder sizes; .DS_Store never.
        EXPECT_EQ(fx.module->iRootItem->iSize1.value_or(0), 4u + 7u);
        EXPECT_EQ(fx.module->iRootItem->iSize2.value_or(0), 4u);
    }
}

TEST(FolderCompare, SizesCountsAndMessages)
{
    TempTree tree;
    tree.File("L/a/b/f1", std::string(1000, 'x'));
    tree.File("L/a/f2", std::string(200, 'y'));
    tree.File("L/g", std::string(30, 'z'));
    tree.File("L/a/.h", std::string(5, 'h')); // hidden, not listed, but counted
    tree.File("R/a/b/f1", std::string(1000, 'x'));
    tree.Dir("R/a/b/c");
    tree.File("R/only/sub/f", std::string(7, 'o'));
    ModuleFixture fx;
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    NRootItem* root = fx.module->iRootItem.get();
    EXPECT_EQ(root->iSize1.value_or(0), 1235u);
    EXPECT_EQ(root->iSize2.value_or(0), 1007u);
    ASSERT_TRUE(root->iFilesFolders1 && root->iFilesFolders2);
    EXPECT_EQ(root->iFilesFolders1->files, 4u);
    EXPECT_EQ(root->iFilesFolders1->folders, 2u);
    EXPECT_EQ(root->iFilesFolders2->files, 2u);
    EXPECT_EQ(root->iFilesFolders2->folders, 5u);
    NItem* only = fx.Node("only");
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->iSize2.value_or(0), 7u);
    ASSERT_TRUE(only->iFilesFolders2);
    EXPECT_EQ(only->iFilesFolders2->folders, 1u);
    NItem* a = fx.Node("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->iSize1.value_or(0), 1205u);
    ASSERT_TRUE(a->iFilesFolders1 && a->iFilesFolders2);
    EXPECT_EQ(a->iFilesFolders1->files, 3u);
    EXPECT_EQ(a->iFilesFolders2->folders, 2u);
    EXPECT_EQ(a->iSize2.value_or(0), 1000u);
    EXPECT_EQ(a->iState, ITEM_CONTENT_DIFFERS);
    EXPECT_EQ(fx.Node("a/b/f1")->iState, ITEM_IDENTICAL);
    EXPECT_EQ(fx.Node("a/b/c")->iState, ITEM_RIGHT_ONLY);
    EXPECT_EQ(fx.Node("a/b/f1")->iPath, QStringLiteral("a/b/f1"));
    EXPECT_EQ(fx.Node("a/b/f1")->PathForSide(SideLeft), tree.Path("L/a/b/f1"));
    EXPECT_TRUE(fx.module->iLeftMsg.startsWith(QStringLiteral("1,235 bytes, ")));
    EXPECT_TRUE(fx.module->iLeftMsg.contains(PLFormat(QStringLiteral("filesAndFolders"), {"4", "2"})));
    // Folders below both roots, plus the two roots.
    EXPECT_EQ(fx.module->iStatus, PLFormat(QStringLiteral("StatusLabel"), {"9"}));
}

// The tree holds a path per entry for as long as its result is shown: each
// is its own size, with no spare room left by the appends that made it.
TEST(FolderCompare, PathsBelowSubfoldersTakeNoSpareRoom)
{
    TempTree tree;
    for (const char* side : {"L", "R"}) {
        tree.File(std::string(side) + "/kansio ä/tiedosto ö.txt", "sama\n");
        tree.File(std::string(side) + "/kansio ä/alla/日本語.txt", side);
    }
    tree.File("R/kansio ä/vain oikea", "o");
    ModuleFixture fx;
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    for (const char* rel :
         {"kansio ä/tiedosto ö.txt", "kansio ä/alla", "kansio ä/alla/日本語.txt", "kansio ä/vain oikea"}) {
        const NItem* node = fx.Node(QString::fromUtf8(rel));
        ASSERT_NE(node, nullptr) << rel;
        EXPECT_EQ(node->iPath, QString::fromUtf8(rel));
        EXPECT_EQ(node->iPath.capacity(), node->iPath.size()) << rel;
    }
}

TEST(FolderCompare, EmptyFoldersAndSubfoldersOff)
{
    TempTree tree;
    tree.Dir("L/e");
    tree.Dir("R/e");
    tree.Dir("L/n");
    tree.File("R/n/f", "x");
    tree.File("L/only/f", "x");
    ModuleFixture fx;
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    EXPECT_EQ(fx.Node("e")->iState, ITEM_IDENTICAL);
    EXPECT_EQ(fx.Node("n")->iState, ITEM_CONTENT_DIFFERS);
    EXPECT_EQ(fx.Node("only")->iState, ITEM_LEFT_ONLY);

    // Without subfolders, folders appear nowhere and change nothing.
    tree.File("L/f", "same");
    tree.File("R/f", "same");
    ModuleFixture flat;
    flat.module->iOptions.subfolders = false;
    ASSERT_TRUE(flat.Run(tree.Path("L"), tree.Path("R")));
    EXPECT_EQ(flat.Names(flat.module->iRootItem.get()), std::vector<QString>{QStringLiteral("f")});
    EXPECT_EQ(flat.module->iRootItem->iState, ITEM_IDENTICAL);
}

// The left folders of one run, "L/a" to "L/c", are unreadable. As root the
// test program runs again with no capabilities; without setpriv it skips.
TEST(FolderCompare, UnreadableFoldersAlertOnceAtATime)
{
    if (::geteuid() == 0 && !std::getenv("PALLON_NO_CAPS")) {
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv missing";
        const std::string self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
        const std::string cmd =
            "PALLON_NO_CAPS=1 /usr/bin/setpriv --inh-caps=-all --bounding-set=-all -- '" + self +
            "' --gtest_filter='FolderCompare.UnreadableFolders*' >/tmp/pallon-nocaps.log 2>&1";
        const int status = system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "see /tmp/pallon-nocaps.log";
        return;
    }
    TempTree tree;
    for (const char* name : {"a", "b", "c"}) {
        tree.File(std::string("L/") + name + "/f", "x");
        tree.File(std::string("R/") + name + "/f", "x");
    }
    tree.File("L/ok", "1");
    tree.File("R/ok", "1");
    // A right folder that can be searched but not listed.
    tree.File("L/search/s/f", "1");
    tree.File("R/search/s/f", "1");
    ::chmod(tree.Path("R/search").toUtf8().constData(), 0311);
    for (const char* name : {"a", "b", "c"})
        ::chmod(tree.Path(std::string("L/") + name).toUtf8().constData(), 0);
    if (DIR* open = ::opendir(tree.Path("L/a").toUtf8().constData())) {
        ::closedir(open);
        GTEST_SKIP() << "folders stay readable here";
    }

    // The user ticks the box: one alert for the run, and the scan goes on.
    {
        ModuleFixture fx;
        fx.suppressAlerts = true;
        ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
        EXPECT_EQ(fx.alerts, QStringList{PLLocalized(QStringLiteral("dirAccessErr"))});
        EXPECT_EQ(fx.Node("ok")->iState, ITEM_IDENTICAL);
        EXPECT_EQ(fx.Node("a")->iState, ITEM_CONTENT_DIFFERS);
        // The right entry found only by its path keeps a path relative to the roots.
        NItem* s = fx.Node("search/s");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->iPath, QStringLiteral("search/s"));
        EXPECT_EQ(s->PathForSide(SideLeft), tree.Path("L/search/s"));
        EXPECT_EQ(s->PathForSide(SideRight), tree.Path("R/search/s"));
        EXPECT_EQ(s->iState, ITEM_IDENTICAL);
    }
    // An alert left open holds the scan at the next unreadable folder; a
    // cancel ends that wait, and the partial tree stays.
    {
        ModuleFixture fx;
        std::function<void(bool)> pending;
        fx.module->iAlertPresenter = [&](const QString& message, const QString&, bool,
                                         std::function<void(bool)> done) {
            fx.alerts << message;
            pending = done;
        };
        fx.module->SetLeftPath(tree.Path("L"), tree.Path("R"));
        fx.module->Compare(0);
        ASSERT_TRUE(UiTestApp::WaitFor([&] { return bool(pending); }));
        QTest::qWait(200);
        EXPECT_TRUE(fx.module->Comparing());
        fx.module->Compare(0);
        ASSERT_TRUE(UiTestApp::WaitFor([&] { return !fx.module->Comparing(); }));
        EXPECT_EQ(fx.module->iDiffStatus1, PLLocalized(QStringLiteral("TaskAborted")));
        EXPECT_EQ(fx.delegate.finished, std::vector<bool>{false});
        EXPECT_EQ(fx.alerts.size(), 1);
        EXPECT_NE(fx.Node("ok"), nullptr);
        pending(false);
    }
}

TEST(FolderCompare, CancelledRunShowsTaskAbortedAndKeepsItsTree)
{
    TempTree tree;
    for (const char* name : {"big1", "big2", "big3"}) {
        tree.Dir(std::string("L/") + name);
        tree.Dir(std::string("R/") + name);
        tree.Sparse(std::string("L/") + name + "/z", 300000000);
        tree.Sparse(std::string("R/") + name + "/z", 300000000);
    }
    tree.File("R/right-only", "r");
    ModuleFixture fx;
    bool cancelled = false;
    QObject::connect(fx.module.get(), &PallonModule::ProgressChanged,
                     [&](int page, bool running, double value) {
                         if (page == 0 && running && value > 0 && !cancelled) {
                             cancelled = true;
                             fx.module->Compare(0); // the compare button stops the run
                         }
                     });
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(fx.module->iDiffStatus1, PLLocalized(QStringLiteral("TaskAborted")));
    EXPECT_EQ(fx.delegate.finished, std::vector<bool>{false});
    EXPECT_TRUE(fx.module->iStatus.isEmpty());
    EXPECT_EQ(fx.module->iParentItem, fx.module->iRootItem.get());
    EXPECT_EQ(fx.module->iRootItem->iState, ITEM_CANCELLED);
    // The top listing was made before the cancel: the right-only entry stays.
    ASSERT_NE(fx.Node("right-only"), nullptr);
    EXPECT_EQ(fx.Node("right-only")->iState, ITEM_RIGHT_ONLY);
}

TEST(FolderCompare, CancelledByteComparisonAnswersDifferent)
{
    TempTree tree;
    tree.Sparse("a", 300000000);
    tree.Sparse("b", 300000000);
    NRootItem root;
    EXPECT_TRUE(NItem::CompareFile1(tree.Path("a"), tree.Path("b"), &root));
    root.Cancel();
    EXPECT_FALSE(NItem::CompareFile1(tree.Path("a"), tree.Path("b"), &root));
}

struct BytesCase {
    const char* name;
    std::string a;
    std::string b;
    bool same;
};

class ByteComparison : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ByteComparison, ComparesEveryBlock)
{
    TempTree tree;
    tree.File("a", GetParam().a);
    tree.File("b", GetParam().b);
    EXPECT_EQ(NItem::CompareFile1(tree.Path("a"), tree.Path("b"), nullptr), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ByteComparison,
    ::testing::Values(BytesCase{"empty", "", "", true},
                      BytesCase{"equal", std::string(200000, 'q'), std::string(200000, 'q'), true},
                      BytesCase{"lastByte", std::string(131070, 'q') + "a", std::string(131070, 'q') + "b",
                                false},
                      // One side ends early, at a block edge and inside one.
                      BytesCase{"shorterAtBlock", std::string(65535, 'q'), std::string(65536, 'q'), false},
                      BytesCase{"shorterInside", std::string(70000, 'q'), std::string(70001, 'q'), false},
                      BytesCase{"emptyAgainstOne", "", "q", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A pipe on both sides is not waited on: the run ends.
TEST(FolderCompare, PipesAreNotWaitedOn)
{
    TempTree tree;
    tree.Dir("L");
    tree.Dir("R");
    ASSERT_EQ(::mkfifo(tree.Path("L/p").toUtf8().constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(tree.Path("R/p").toUtf8().constData(), 0600), 0);
    tree.Touch("L/p", kNoon);
    tree.Touch("R/p", kNoon);
    ModuleFixture fx;
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R"), 10000));
    ASSERT_NE(fx.Node("p"), nullptr);
}

TEST(FolderCompare, UnopenableFileIsDifferent)
{
    TempTree tree;
    tree.File("a", "x");
    EXPECT_FALSE(NItem::CompareFile1(tree.Path("a"), tree.Path("missing"), nullptr));
    EXPECT_FALSE(NItem::CompareFile1(tree.Path("missing"), tree.Path("a"), nullptr));
}

// The outline's rows over the tree, with a set of expanded nodes.
class FakeOutline : public PLOutlineRows {
public:
    explicit FakeOutline(PallonModule* m) : module(m) {}
    int RowCount() const override { return int(Rows().size()); }
    NItem* ItemAtRow(int row) const override { return Rows()[size_t(row)]; }
    bool IsExpanded(int row) const override { return expandedPaths.contains(Rows()[size_t(row)]->iPath); }
    void Expand(int row) override
    {
        expandedPaths << Rows()[size_t(row)]->iPath;
        ++expands;
    }
    std::vector<NItem*> Rows() const
    {
        std::vector<NItem*> rows;
        if (module->iParentItem) Add(module->iParentItem, rows);
        return rows;
    }
    void Add(NItem* parent, std::vector<NItem*>& rows) const
    {
        if (!parent->Children()) return;
        for (size_t i = 0; i < parent->Children()->size(); ++i) {
            NItem* item = parent->Children()->at(i);
            rows.push_back(item);
            if (expandedPaths.contains(item->iPath)) Add(item, rows);
        }
    }
    PallonModule* module;
    QStringList expandedPaths;
    int expands = 0;
};

TEST(FolderCompare, ExpandedRowsComeBackAfterACompareOfTheSamePaths)
{
    TempTree tree;
    tree.File("L/sub/deeper/f", "1");
    tree.File("R/sub/deeper/f", "2");
    tree.File("L/other/f", "1");
    tree.File("R/other/f", "1");
    ModuleFixture fx;
    FakeOutline outline(fx.module.get());
    fx.module->iOutline = &outline;
    ASSERT_TRUE(fx.Run(tree.Path("L"), tree.Path("R")));
    outline.expandedPaths = {QStringLiteral("sub"), QStringLiteral("sub/deeper")};
    fx.module->Compare(0);
    EXPECT_EQ(fx.module->iExpanded, (QStringList{"sub", "sub/deeper"}));
    outline.expandedPaths.clear();
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !fx.module->Comparing(); }));
    EXPECT_EQ(outline.expandedPaths, (QStringList{"sub", "sub/deeper"}));

    // Other paths: nothing is kept.
    tree.File("R2/sub/f", "1");
    fx.module->SetLeftPath(tree.Path("L"), tree.Path("R2"));
    fx.module->Compare(0);
    EXPECT_TRUE(fx.module->iExpanded.isEmpty());
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !fx.module->Comparing(); }));
}

TEST(FolderCompare, FreeingTheModuleDuringARunJoinsItsThread)
{
    TempTree tree;
    tree.Sparse("L/z", 300000000);
    tree.Sparse("R/z", 300000000);
    for (int round = 0; round < 3; ++round) {
        ModuleFixture fx;
        fx.module->SetLeftPath(tree.Path("L"), tree.Path("R"));
        fx.module->Compare(0);
        EXPECT_TRUE(fx.module->Comparing());
        fx.module.reset(); // cancels and joins; the queued end never runs
        QTest::qWait(20);
    }
}

} // namespace
