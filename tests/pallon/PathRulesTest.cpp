// The path checks and their keys, symbolic links, options, theme and the
// framework's own tables.
#include "PLStrings.h"
#include "PallonTestUtil.h"
#include "PallonVersion.h"

namespace {

// One row of the table: two entries of the tree, the answer CheckComparedFolders must give and the
// text it leaves behind. The page is compared for accepted pairs only, so the 0 in a refused row
// says nothing about the module.
struct CheckCase {
    const char* name;
    std::string left; // relative to the tree, "" for an empty field
    std::string right;
    bool answer;
    const char* status; // key of the folder page's result text
    int page;
};

// The instances run under the suite name Table/PathCheck, so the plain TEST(PathCheck, ...) cases
// below form a suite of their own and may use another fixture class.
class PathCheck : public ::testing::TestWithParam<CheckCase> {};

// Each row gets a fresh tree and module. SetLeftPath puts both paths in and CheckComparedFolders
// is asked directly, so no run is started. The expected text goes through PLLocalized, which keeps
// the test independent of the language.
TEST_P(PathCheck, AnswersAndExplains)
{
    const CheckCase& c = GetParam();
    TempTree tree;
    tree.Dir("A");
    tree.Dir("B");
    // These two are separate folders only where the file system tells upper and lower case apart;
    // elsewhere both names would lead to one folder and the caseOnly row would lose its meaning.
    tree.Dir("Read Me");
    tree.Dir("read me");
    tree.File("f1", "1");
    tree.File("f2", "2");
    // The hard link gives f1 a second name for the same inode, so comparing the paths as text
    // can't tell that they are one file. The symbolic link's target, A, counts from the folder
    // that holds the link.
    ASSERT_EQ(::link(tree.Path("f1").toUtf8().constData(), tree.Path("hard").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("A", tree.Path("toA").toUtf8().constData()), 0);
    ModuleFixture fx;
    // Path turns an empty name into the root of the tree, so an empty field needs a null string
    // instead.
    const auto field = [&](const std::string& rel) { return rel.empty() ? QString() : tree.Path(rel); };
    fx.module->SetLeftPath(field(c.left), field(c.right));
    EXPECT_EQ(fx.module->CheckComparedFolders(), c.answer);
    EXPECT_EQ(fx.module->iDiffStatus1, PLLocalized(QString::fromLatin1(c.status)));
    if (c.answer) {
        EXPECT_EQ(fx.module->iSelectedPage, c.page);
    }
}

// The function at the end names each instance after its row, as in
// Table/PathCheck.AnswersAndExplains/hardLink. googletest takes only letters, digits and
// underscores there, and a name must not come twice.
INSTANTIATE_TEST_SUITE_P(Table, PathCheck,
                         ::testing::Values(CheckCase{"twoFolders", "A", "B", true, "StartCmp", 0},
                                           CheckCase{"twoFiles", "f1", "f2", true, "StartCmp", 1},
                                           CheckCase{"folderAndFile", "A", "f1", false, "leftRightNotFolder",
                                                     0},
                                           CheckCase{"missing", "A", "nothing", false, "SelCmpDirs", 0},
                                           CheckCase{"empty", "", "B", false, "SelCmpDirs", 0},
                                           CheckCase{"sameFolder", "A", "A", false, "sameFiles", 0},
                                           // Linux tells these apart: two folders.
                                           CheckCase{"caseOnly", "Read Me", "read me", true, "StartCmp", 0},
                                           // One file under two names, one folder through a link.
                                           CheckCase{"hardLink", "f1", "hard", false, "sameFiles", 0},
                                           CheckCase{"symlink", "toA", "A", false, "sameFiles", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// SetLeftPath alone fills the messages; neither the check nor a run is called here. An existing
// folder shows its last name, while a missing and an unset one have texts of their own.
TEST(PathCheck, FieldMessages)
{
    TempTree tree;
    tree.Dir("A");
    ModuleFixture fx;
    fx.module->SetLeftPath(tree.Path("A"), tree.Path("nothing"));
    EXPECT_EQ(fx.module->iLeftMsg, QStringLiteral("A"));
    EXPECT_EQ(fx.module->iRightMsg, PLLocalized(QStringLiteral("Invalid")));
    // The left message still reads A from the first call, so this also shows that an emptied field
    // replaces the old message.
    fx.module->SetLeftPath(QString(), tree.Path("A"));
    EXPECT_EQ(fx.module->iLeftMsg, PLLocalized(QStringLiteral("notset")));
}

// The key is that of the alert. Alerts tell an empty side from a missing one, and left from right,
// where the folder page has the single text SelCmpDirs for all of these.
struct OkCase {
    const char* name;
    std::string left;
    std::string right;
    const char* key;
};

class FinalCheck : public ::testing::TestWithParam<OkCase> {};

// The refusal is tested twice: by FoldersOk alone, then by way of Compare.
TEST_P(FinalCheck, RefusesWithAnAlert)
{
    const OkCase& c = GetParam();
    TempTree tree;
    tree.Dir("A");
    tree.Dir("B");
    tree.File("f", "1");
    ModuleFixture fx;
    const auto field = [&](const std::string& rel) { return rel.empty() ? QString() : tree.Path(rel); };
    // The values are set directly, past SetLeftPath, so FoldersOk has to find the fault in them by
    // itself.
    fx.module->iLeftPathValue = field(c.left);
    fx.module->iRightPathValue = field(c.right);
    EXPECT_FALSE(fx.module->FoldersOk());
    EXPECT_EQ(fx.alerts, QStringList{PLLocalized(QString::fromLatin1(c.key))});
    // Compare refuses the same way and starts nothing.
    fx.alerts.clear();
    // The list was just emptied and must end with exactly one message, so SetLeftPath has to stay
    // silent and Compare must not report the same fault twice.
    fx.module->SetLeftPath(field(c.left), field(c.right));
    fx.module->Compare(0);
    EXPECT_FALSE(fx.module->Comparing());
    EXPECT_EQ(fx.alerts, QStringList{PLLocalized(QString::fromLatin1(c.key))});
}

// Each row breaks a single rule and leaves the rest intact, so the expected key does not depend on
// the order in which FoldersOk checks.
INSTANTIATE_TEST_SUITE_P(Table, FinalCheck,
                         ::testing::Values(OkCase{"emptyLeft", "", "B", "emptyLeft"},
                                           OkCase{"emptyRight", "A", "", "emptyRight"},
                                           OkCase{"same", "A", "A", "sameFiles"},
                                           OkCase{"leftMissing", "nothing", "B", "leftDontExist"},
                                           OkCase{"rightMissing", "A", "nothing", "rightDontExist"},
                                           OkCase{"folderAndFile", "A", "f", "leftRightNotFolder"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PathCheck, SymbolicLinksResolveOneLevel)
{
    TempTree tree;
    tree.Dir("real/inner");
    tree.File("file", "1");
    // A failing ASSERT leaves only the lambda; the failure is recorded and the test goes on.
    const auto link = [&](const char* target, const char* name) {
        ASSERT_EQ(::symlink(target, tree.Path(name).toUtf8().constData()), 0);
    };
    link("real", "rel");
    link(tree.Path("real/inner").toUtf8().constData(), "abs");
    link("rel", "chain");
    // A relative target counts from the link's own folder: real/up leads to real/../file, which is
    // file in the root of the tree.
    link("../file", "real/up");
    EXPECT_EQ(StringByResolvingSymlinksAndAliases(tree.Path("rel")), tree.Path("real"));
    EXPECT_EQ(StringByResolvingSymlinksAndAliases(tree.Path("abs")), tree.Path("real/inner"));
    EXPECT_EQ(StringByResolvingSymlinksAndAliases(tree.Path("chain")), tree.Path("rel")); // one level
    EXPECT_EQ(StringByResolvingSymlinksAndAliases(tree.Path("real/up")), tree.Path("file"));
    // No link is involved here: the path is only tidied, losing the "./" and the closing slash.
    EXPECT_EQ(StringByResolvingSymlinksAndAliases(tree.Path("real/./inner/")), tree.Path("real/inner"));
    // Paths that lead nowhere come back as they were given, not empty.
    EXPECT_EQ(StringByResolvingSymlinksAndAliases(QStringLiteral("relative/path")),
              QStringLiteral("relative/path"));
    EXPECT_EQ(StringByResolvingSymlinksAndAliases(tree.Path("missing")), tree.Path("missing"));

    // The path check puts the link's target into the field.
    ModuleFixture fx;
    fx.module->SetLeftPath(tree.Path("rel"), tree.Path("abs"));
    EXPECT_EQ(fx.module->iLeftField, tree.Path("real"));
    EXPECT_EQ(fx.module->iRightField, tree.Path("real/inner"));
}

TEST(Module, LifeCycleOptionsAndTheme)
{
    ModuleFixture fx;
    EXPECT_FALSE(fx.module->Comparing());
    // Registered defaults, read by a module made afterwards.
    for (const char* key : {"optCmpContents", "opCmpSubfolders", "optInclEmptyDirs", "optCalcFolders",
                            "shIdent", "shDiff", "shLeft", "shRight", "overwrittenToTrash"})
        EXPECT_TRUE(fx.defaults.Bool(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(fx.defaults.Bool(QStringLiteral("optIgnoreDates")));
    EXPECT_FALSE(fx.defaults.Bool(QStringLiteral("colorBcg")));
    // Both values are the opposite of the registered ones, so the second module can't pass by
    // falling back to those.
    fx.defaults.SetBool(QStringLiteral("optIgnoreDates"), true);
    fx.defaults.SetBool(QStringLiteral("optCmpContents"), false);
    // The fixture made its defaults the shared ones, which is where this module finds them. Its
    // options are filled by the constructor, as awakeFromNib is not called on it.
    PallonModule second;
    EXPECT_TRUE(second.iOptions.ignoreDate);
    EXPECT_FALSE(second.iOptions.fileContents);

    // A second set-up changes nothing.
    fx.module->iDiffStatus1 = QStringLiteral("kept");
    // The fixture's constructor made the first call; the marker text shows whether this one writes
    // the status again.
    fx.module->awakeFromNib();
    EXPECT_EQ(fx.module->iDiffStatus1, QStringLiteral("kept"));

    fx.module->ThemeHasChanged(true);
    EXPECT_EQ(fx.module->iTextColor, QColor(Qt::white));
    EXPECT_EQ(fx.module->iRedColor, QColor::fromRgbF(0.25f, 0.14f, 0.12f));
    fx.module->ThemeHasChanged(false);
    EXPECT_EQ(fx.module->iOneColor, QColor::fromRgbF(0.85f, 0.95f, 1.0f));
    EXPECT_EQ(fx.module->iSameColor.alpha(), 0);
    // The cached answer stays for the process.
    EXPECT_EQ(PallonModule::DarkModeQuick(), PallonModule::DarkModeQuick());
    // The limit is 128 on a scale of 0 to 255: a window colour of lightness 127 counts as dark,
    // one of 128 does not.
    EXPECT_EQ(PallonModule::DarkMode(), QApplication::palette().color(QPalette::Window).lightness() < 128);
}

TEST(Module, CompareButtonDuringARunCancelsIt)
{
    TempTree tree;
    // Sparse files cost next to no disk space but are read in full. Size and time are equal and
    // contents are compared by default, so the run is still busy when the second Compare arrives.
    tree.Sparse("L/z", 300000000);
    tree.Sparse("R/z", 300000000);
    ModuleFixture fx;
    fx.module->SetLeftPath(tree.Path("L"), tree.Path("R"));
    fx.module->Compare(0);
    // This has to hold before going on: with no run under way, the next Compare would start one
    // instead of stopping it.
    ASSERT_TRUE(fx.module->Comparing());
    EXPECT_EQ(fx.module->iCompareBtnTitle, PLLocalized(QStringLiteral("StopBtn")));
    fx.module->Compare(0);
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !fx.module->Comparing(); }));
    // Exactly one report, and it says that the run was not completed.
    EXPECT_EQ(fx.delegate.finished, std::vector<bool>{false});
    EXPECT_EQ(fx.module->iCompareBtnTitle, PLLocalized(QStringLiteral("CmpBtn")));
}

TEST(Module, ExchangeSwapsAndCompares)
{
    TempTree tree;
    tree.File("L/f", "1");
    tree.File("R/f", "1");
    ModuleFixture fx;
    fx.module->SetLeftPath(tree.Path("L"), tree.Path("R"));
    // This call also starts the run, so no Compare follows. The field shows the swap at once; the
    // paths of the root are looked at after the run has ended.
    fx.module->ExchangeFolders();
    EXPECT_EQ(fx.module->iLeftField, tree.Path("R"));
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !fx.module->Comparing(); }));
    EXPECT_EQ(fx.module->iRootItem->iRightPath, tree.Path("L"));
    EXPECT_EQ(fx.module->iDiffStatus1, PLLocalized(QStringLiteral("FoldersEqual")));
}

TEST(Framework, VersionAndTexts)
{
    EXPECT_GT(PallonFVersionNumber, 0.0);
    EXPECT_STRNE(reinterpret_cast<const char*>(PallonFVersionString), "");
    // PLLocalized answers a key it doesn't know with the key itself, so a text equal to its key
    // means a missing entry.
    for (const char* key : {"StatusLabel", "comparingF", "comparing", "dirAccessErr", "TaskAborted",
                            "FoldersEqual", "FoldersDiff", "filesAndFolders", "FilesEqual", "FilesDiff",
                            "StopBtn", "CmpBtn", "leftRightNotFolder", "sameFiles", "emptyLeft2"})
        EXPECT_NE(PLLocalized(QString::fromLatin1(key)), QString::fromLatin1(key)) << key;
    EXPECT_EQ(PLLocalized(QStringLiteral("no such key")), QStringLiteral("no such key"));
    // An unfilled placeholder would give a count of 0, one filled twice a count of 2.
    EXPECT_EQ(PLFormat(QStringLiteral("filesAndFolders"), {"3", "4"}).count(QLatin1Char('3')), 1);
}

} // namespace
