// The Get Info window on real local files and folders (offscreen): sizes
// counted on the worker, kinds, the free share of a volume, owner and group
// through the helper, the lock, drops and "Opened by" from a test desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>
#include <QtTest/QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "FileInfoClass.h"
#include "GetInfoTexts.h"
#include "ImmutableFlag.h"
#include "NAppRights.h"
#include "NFormat.h"
#include "NGetInfo.h"
#include "PeerUtil.h"
#include "tests/services/FtpDesktop.h"
#include "ui_FileInfo.h"

namespace {

void EnsureApplication()
{
    // The application is created once and never deleted, so every later test in the process finds
    // the same one.
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_localtools";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
}

// Runs the event loop until the condition holds, which is how results from the worker reach the
// window. Returns false after the timeout, so a caller that ignores the result has to check the
// state itself.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns at once and one
    // met in the last round still counts.
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

// Describes a local path as a browser row would. lstat looks at the link itself and not at its
// target; when the path does not exist, the zeroed mode leaves the attributes at 0, as for a plain
// file.
FileInfoClass LocalItem(const std::string& path)
{
    FileInfoClass item;
    item.SetPath(path.c_str());
    struct stat st {};
    lstat(path.c_str(), &st);
    item.iAttrib = S_ISDIR(st.st_mode) ? WENX_ATTR_FOLDER : S_ISLNK(st.st_mode) ? WENX_ATTR_LINK : 0;
    return item;
}

SGetInfoItem Row(const std::string& path)
{
    // The row's name is the part after the last slash, "a.txt" for "/tmp/x/a.txt".
    return SGetInfoItem{QString::fromStdString(path).section('/', -1), LocalItem(path)};
}

void MakeDir(const std::string& path)
{
    // A failed ASSERT in a helper ends only the helper; the test is marked as failed but goes on.
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

class GetInfoLocal : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(iDir.ok());
    }
    void TearDown() override
    {
        // Windows are deleted before iDir is destroyed, so none is left working on a folder that
        // goes away. Null entries are windows that were already deleted.
        for (const QPointer<NGetInfo>& info : iOpened)
            if (info) delete info.data();
    }
    NGetInfo* Open(const std::string& path)
    {
        auto* info = new NGetInfo;
        iOpened.emplace_back(info);
        QPoint at;
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(info->InitWithFile(LocalItem(path), true, &at));
        return info;
    }
    NGetInfo* OpenSeveral(const std::vector<std::string>& paths)
    {
        std::vector<SGetInfoItem> rows;
        for (const std::string& path : paths)
            rows.push_back(Row(path));
        auto* info = new NGetInfo;
        iOpened.emplace_back(info);
        QPoint at;
        // No host is passed: these are local rows, and the window works on the files directly.
        EXPECT_TRUE(info->InitWithBrowser(rows, nullptr, &at));
        return info;
    }
    // The second size line once the count has ended.
    static QString Counted(NGetInfo*, QLabel* line)
    {
        // The line stays empty while the count runs, so its first text marks the end. After a
        // timeout the empty text is returned and the caller's comparison fails.
        PumpUntil([&] { return !line->text().isEmpty(); });
        return line->text();
    }

    tarvo::test::TempDir iDir{"tarvo-getinfo"};
    std::vector<QPointer<NGetInfo>> iOpened;
};

// Zero is a size like any other and must be written out, not left blank. The recursion box belongs
// to folders and stays hidden for a file.
TEST_F(GetInfoLocal, AnEmptyFileShowsZeroSizesAndNoRecursionBox)
{
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("empty.txt"), ""));
    NGetInfo* info = Open(iDir.File("empty.txt"));
    Ui::FileInfo& ui = *info->Form();
    EXPECT_EQ(ui.iSize1->text(), QStringLiteral("0 B (%1)").arg(ConvertSize(0)));
    EXPECT_TRUE(ui.iSize3->text().startsWith("0 B"));
    EXPECT_FALSE(ui.iRecurse->isVisibleTo(info->Window()));
    EXPECT_TRUE(ui.iGeneralView->isVisibleTo(info->Window()));
    EXPECT_EQ(ui.iName->text(), QString("empty.txt"));
    EXPECT_EQ(info->Window()->windowTitle(), QString("empty.txt"));
    EXPECT_FALSE(ui.iCreator->isEnabled());
    EXPECT_FALSE(ui.iType->isEnabled());
}

// The tree holds 5 + 3 + 2 = 10 bytes in 3 files, and 1 folder, because the opened folder does not
// count itself. The empty folder gives 0 and 0.
TEST_F(GetInfoLocal, FoldersAreCountedOnTheWorkerWithoutThemselves)
{
    const std::string empty = iDir.File("empty");
    MakeDir(empty);
    const std::string tree = iDir.File("tree");
    MakeDir(tree);
    MakeDir(tree + "/sub");
    ASSERT_TRUE(tarvo::test::WriteTextFile(tree + "/a.txt", "12345"));
    ASSERT_TRUE(tarvo::test::WriteTextFile(tree + "/b.txt", "678"));
    ASSERT_TRUE(tarvo::test::WriteTextFile(tree + "/sub/c.txt", "90"));

    struct SCase {
        std::string path;
        uint32_t files, folders;
        uint64_t bytes;
    } cases[] = {{empty, 0, 0, 0}, {tree, 3, 1, 10}};
    for (const SCase& c : cases) {
        NGetInfo* info = Open(c.path);
        Ui::FileInfo& ui = *info->Form();
        // Checked before Counted runs the event loop: the first line must show the placeholder
        // while the worker is still counting.
        EXPECT_EQ(ui.iSize1->text(), L("StatSIZE")) << c.path;
        EXPECT_TRUE(ui.iRecurse->isVisibleTo(info->Window()));
        // Only exactly 1 takes the singular word, so the empty folder expects the plural twice.
        const QString line = QStringLiteral("%1 %2, %3 %4")
                                 .arg(c.files)
                                 .arg(L(c.files == 1 ? "File" : "FileMany"))
                                 .arg(c.folders)
                                 .arg(L(c.folders == 1 ? "Folder" : "FoldMany"));
        // The wait for the second line comes first; the byte line is compared afterwards, when the
        // count is known to have ended.
        EXPECT_EQ(Counted(info, ui.iSize2), line) << c.path;
        EXPECT_TRUE(ui.iSize1->text().startsWith(QStringLiteral("%1 B (").arg(c.bytes)))
            << ui.iSize1->text().toStdString();
    }
}

// Unlike a single opened folder, each selected folder counts itself: two folders with one file
// each give 2 files, 2 folders and 3 + 2 bytes.
TEST_F(GetInfoLocal, TwoFoldersCountAsTwoFoldersWithTheirContents)
{
    MakeDir(iDir.File("one"));
    MakeDir(iDir.File("two"));
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("one/x"), "abc"));
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("two/y"), "de"));
    NGetInfo* info = OpenSeveral({iDir.File("one"), iDir.File("two")});
    Ui::FileInfo& ui = *info->Form();
    EXPECT_TRUE(ui.iMultiGeneralView->isVisibleTo(info->Window()));
    EXPECT_FALSE(ui.iView2->isVisibleTo(info->Window())); // no ownership panel for several
    EXPECT_EQ(Counted(info, ui.iMSize2), QStringLiteral("2 %1, 2 %2").arg(L("FileMany"), L("FoldMany")));
    EXPECT_TRUE(ui.iMSize1->text().startsWith("5 B ("));
    EXPECT_EQ(info->Window()->windowTitle(), L("MItems"));
}

// The folder is passed first but listed last, because three text files outnumber it.
TEST_F(GetInfoLocal, TheKindSummaryCountsWithPluralsMostFrequentFirst)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File(name), "x"));
    MakeDir(iDir.File("folder"));
    NGetInfo* info =
        OpenSeveral({iDir.File("folder"), iDir.File("a.txt"), iDir.File("b.txt"), iDir.File("c.txt")});
    const QStringList lines = info->Form()->iMultiKind->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2) << info->Form()->iMultiKind->toPlainText().toStdString();
    // The name of the text type comes from the system, so only the count and the plural ending are
    // compared.
    EXPECT_TRUE(lines[0].startsWith("3 ") && lines[0].endsWith("s")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("1 %1").arg(L("BFolder")));
    // No folder among the items: no recursion box.
    NGetInfo* files = OpenSeveral({iDir.File("a.txt"), iDir.File("b.txt")});
    EXPECT_FALSE(files->Form()->iRecurse->isVisibleTo(files->Window()));

    // KindSummary is also called with fixed words, which makes the plural rule exact: a word
    // ending in "s" takes "es", so Class becomes Classes. An empty list gives an empty text.
    struct SCase {
        QStringList descriptions;
        QString summary;
    } cases[] = {
        {{"Image", "Text", "Image"}, "2 Images\n1 Text"},
        {{"Class", "Class"}, "2 Classes"},
        {{"Folder"}, "1 Folder"},
        {{}, ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(NGetInfo::KindSummary(c.descriptions), c.summary) << c.summary.toStdString();
}

// With 1000 in total, 4 available is 0.4 percent and shows as 1, and so does 0 available. 505 is
// 50.5 percent and drops to 50. A total of 0 gives 0 and must not lead to a division.
TEST_F(GetInfoLocal, TheFreeShareRoundsUpToOnePercentUnlessNothingIsUsed)
{
    struct SCase {
        uint64_t total, available;
        int shown;
    } cases[] = {{1000, 4, 1}, {1000, 0, 1}, {1000, 1000, 100}, {0, 0, 0}, {1000, 505, 50}};
    for (const SCase& c : cases)
        EXPECT_EQ(NGetInfo::FreeSpaceText(c.total, c.available), QString::number(c.shown) + L("FreeSpace1"))
            << c.total << " " << c.available;
}

TEST_F(GetInfoLocal, AVolumeShowsItsCapacityAndUsedShare)
{
    FileInfoClass root = LocalItem("/");
    // lstat reports the root only as a folder, so the volume attribute is added by hand to get the
    // volume panel.
    root.iAttrib |= WENX_ATTR_VOLUME;
    auto* info = new NGetInfo;
    iOpened.emplace_back(info);
    QPoint at;
    ASSERT_TRUE(info->InitWithFile(root, true, &at));
    Ui::FileInfo& ui = *info->Form();
    EXPECT_TRUE(ui.iVolGeneralView->isVisibleTo(info->Window()));
    EXPECT_FALSE(ui.iGeneralView->isVisibleTo(info->Window()));
    EXPECT_TRUE(ui.iFreeSpace->text().endsWith(L("FreeSpace1")));
    EXPECT_TRUE(ui.iCapacity->text().contains(" B ("));
    EXPECT_EQ(ui.iVPath->text(), QString("/"));
    // The first size line still holds the volume's own placeholder, since no events have been run
    // since the window opened.
    EXPECT_EQ(ui.iVSize1->text(), L("StatVSIZE"));
    info->Window()->close(); // the count of the whole volume stops with its window
}

TEST_F(GetInfoLocal, WindowsOpenedFromOnePointCascadeFortyPointsToTheRight)
{
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("f"), "x"));
    // The point goes in and out of InitWithFile: it says where to open from and is left at the
    // place the window took. That is how a series of windows cascades.
    QPoint at(100, 120);
    auto* first = new NGetInfo;
    iOpened.emplace_back(first);
    first->InitWithFile(LocalItem(iDir.File("f")), true, &at);
    // Copied now, because opening the second window moves the point again.
    const QPoint after = at;
    auto* second = new NGetInfo;
    iOpened.emplace_back(second);
    second->InitWithFile(LocalItem(iDir.File("f")), true, &at);
    EXPECT_EQ(after, first->Window()->pos());
    EXPECT_EQ(second->Window()->pos().x(), after.x() + 40);
    EXPECT_EQ(second->Window()->pos().y(), after.y());
}

// The first window of a run opens over the window in front; one cascaded
// from a point near the screen's corner stays wholly on the screen.
TEST_F(GetInfoLocal, WindowsOpenOverTheWindowInFrontAndOnTheScreen)
{
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("Tiedostö"), "x"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget front;
    // Half of 300 by 200 is 150 and 100, so the window in front is centred on the usable screen
    // area.
    front.setGeometry(QRect(area.center() - QPoint(150, 100), QSize(300, 200)));
    front.show();
    front.activateWindow();
    // The new window looks for the active one, so the test must not go on before the window system
    // has made this one active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    // A null point means that no window has been opened from it yet, which selects placing over
    // the window in front instead of cascading.
    QPoint at;
    auto* first = new NGetInfo;
    iOpened.emplace_back(first);
    ASSERT_TRUE(first->InitWithFile(LocalItem(iDir.File("Tiedostö")), true, &at));
    const QRect shown = first->Window()->frameGeometry();
    // The two centres may differ by 40 in x and y together, which leaves room for window frames
    // and rounding.
    EXPECT_LE((shown.center() - front.frameGeometry().center()).manhattanLength(), 40)
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();

    // Only 20 points from the corner, so the usual step of 40 to the right would leave the screen
    // unless the position is corrected.
    at = area.bottomRight() - QPoint(20, 20);
    auto* second = new NGetInfo;
    iOpened.emplace_back(second);
    ASSERT_TRUE(second->InitWithFile(LocalItem(iDir.File("Tiedostö")), true, &at));
    const QRect placed(second->Window()->pos(), second->Window()->size());
    EXPECT_LE(placed.right(), area.right());
    EXPECT_LE(placed.bottom(), area.bottom());
}

// Two items, a missing path, an empty list and an empty path are all refused; one existing item is
// taken.
TEST_F(GetInfoLocal, DropsOfOneExistingItemAreTakenAndShownInTheSameWindow)
{
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("a"), "x"));
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("b"), "y"));
    MakeDir(iDir.File("dropped"));
    NGetInfo* info = Open(iDir.File("a"));
    const QString a = QString::fromStdString(iDir.File("a"));
    const QString b = QString::fromStdString(iDir.File("b"));
    struct SCase {
        QStringList paths;
        bool taken;
    } cases[] = {{{a, b}, false}, {{a + "-missing"}, false}, {{}, false}, {{QString()}, false}, {{b}, true}};
    // DraggingEntered only judges the paths and leaves the window on "a"; the change comes with
    // PerformDragOperation.
    for (const SCase& c : cases)
        EXPECT_EQ(info->DraggingEntered(c.paths), c.taken) << c.paths.join(',').toStdString();
    QWidget* window = info->Window();
    ASSERT_TRUE(info->PerformDragOperation({QString::fromStdString(iDir.File("dropped"))}));
    // The pointer is compared to show that the window was refilled and not replaced by a new one.
    EXPECT_EQ(info->Window(), window);
    EXPECT_EQ(info->Form()->iName->text(), QString("dropped"));
    // The drop starts a new count on the worker, and the empty folder gives 0 and 0.
    EXPECT_EQ(Counted(info, info->Form()->iSize2),
              QStringLiteral("0 %1, 0 %2").arg(L("FileMany"), L("FoldMany")));
}

// The window describes the link itself but shows the path it leads to, and its button opens a
// second window for the target.
TEST_F(GetInfoLocal, ALinkShowsItsOriginalAndOpensItsTarget)
{
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("target.txt"), "x"));
    ASSERT_EQ(symlink(iDir.File("target.txt").c_str(), iDir.File("link").c_str()), 0);
    NGetInfo* info = Open(iDir.File("link"));
    Ui::FileInfo& ui = *info->Form();
    EXPECT_EQ(ui.iKind->text(), getinfo::KindText("Lnk"));
    EXPECT_EQ(ui.iPathStat->text(), L("Original"));
    // The temporary folder may itself be reached through a link, so the expected path is built
    // from its canonical form.
    EXPECT_EQ(info->iAliasPath, QDir(QString::fromStdString(iDir.path())).canonicalPath() + "/target.txt");
    EXPECT_TRUE(ui.iShowOrg->isVisibleTo(info->Window()));
    const int before = static_cast<int>(QApplication::topLevelWidgets().size());
    ui.iShowOrg->click();
    // The new window is found only by counting top-level widgets, as the click returns nothing to
    // the test.
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), before + 1);
    // That window is not in iOpened, so TearDown would miss it. The loop runs over a copied list,
    // so closing a window does not disturb it.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != info->Window() && top->windowTitle() == "target.txt") top->close();
}

// For several items the field shows the bits they all have: 644, 600 and 640 share 600. That
// number is not what gets applied, since boxes left mixed keep each file's own bit.
TEST_F(GetInfoLocal, PermissionsOfOneItemAndOfSeveralKeepWhatTheBoxesLeaveMixed)
{
    for (const auto& [name, mode] : {std::pair{"a", 0644}, {"b", 0600}, {"c", 0640}}) {
        ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File(name), "x", mode));
        // The mode given at creation can be narrowed by the umask; chmod sets exactly these bits.
        chmod(iDir.File(name).c_str(), mode);
    }
    NGetInfo* one = Open(iDir.File("a"));
    EXPECT_EQ(one->Form()->iCHMOD->text(), QString("644"));
    one->Form()->iCHMOD->setText("751");
    one->SetPerm(0);
    struct stat st {};
    lstat(iDir.File("a").c_str(), &st);
    // The mask removes the file type from st_mode and keeps the twelve permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(one->Form()->iSetOk->text(), L("SetOk"));

    // Undoes the 751 set above, so the three files differ again in the way the next check needs.
    chmod(iDir.File("a").c_str(), 0644);
    NGetInfo* several = OpenSeveral({iDir.File("a"), iDir.File("b"), iDir.File("c")});
    EXPECT_EQ(several->Form()->iCHMOD->text(), QString("600"));
    several->SetPerm(0); // boxes untouched: nothing changes
    for (const auto& [name, mode] : {std::pair{"a", 0644u}, {"b", 0600u}, {"c", 0640u}}) {
        lstat(iDir.File(name).c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, mode) << name;
    }
}

// One box is switched on for a folder and a file. Every item gets that bit on top of its own mode:
// 600 becomes 604 and 640 becomes 644, so no common mode is written over them.
TEST_F(GetInfoLocal, SeveralFoldersWithRecursionGiveEachItemInsideItsOwnMode)
{
    MakeDir(iDir.File("d"));
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("d/x"), "x", 0600));
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("d/y"), "y", 0640));
    chmod(iDir.File("d/x").c_str(), 0600);
    chmod(iDir.File("d/y").c_str(), 0640);
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("f"), "f", 0600));
    chmod(iDir.File("f").c_str(), 0600);
    NGetInfo* info = OpenSeveral({iDir.File("d"), iDir.File("f")});
    Ui::FileInfo& ui = *info->Form();
    // Others may read: the box of others read goes on, the rest stays as it is.
    QCheckBox* othersRead = nullptr;
    // The boxes of the matrix are told apart by their tag property; 6 is the box of others read.
    for (QCheckBox* box : ui.iMatrix->findChildren<QCheckBox*>())
        if (box->property("tag").toInt() == 6) othersRead = box;
    ASSERT_NE(othersRead, nullptr);
    othersRead->setCheckState(Qt::Checked);
    ui.iRecurse->setChecked(true);
    info->SetPerm(0);
    // The recursive change ends later than SetPerm returns. The button is enabled again when it is
    // done, and only then are the modes on disk final.
    ASSERT_TRUE(PumpUntil([&] { return ui.iAttrBtn->isEnabled(); }));
    struct stat st {};
    for (const auto& [name, mode] : {std::pair{"d/x", 0604u}, {"d/y", 0644u}, {"f", 0604u}}) {
        lstat(iDir.File(name).c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, mode) << name;
    }
}

// An account name can belong to both a user and a group with different ids. The test needs such a
// pair, as with equal ids a mix-up of the two would not be noticed.
TEST_F(GetInfoLocal, AGroupNamedLikeAUserPassesTheGroupsId)
{
    if (geteuid() != 0) GTEST_SKIP() << "changing a group needs root";
    const passwd* user = getpwnam("games");
    const group* grp = getgrnam("games");
    if (user == nullptr || grp == nullptr || user->pw_uid == grp->gr_gid)
        GTEST_SKIP() << "no user and group named alike with different ids";
    // Kept as a value: the record of getgrnam lies in static storage that a later lookup, such as
    // the window's own, may overwrite.
    const gid_t gamesGroup = grp->gr_gid;
    // pkexec's place: runs the helper as it is (we are root).
    const std::string pkexec = iDir.File("pkexec");
    // The script replaces itself with the command it is given, so the helper runs with the same
    // arguments and its exit code comes back unchanged.
    ASSERT_TRUE(tarvo::test::WriteTextFile(pkexec, "#!/bin/sh\nexec \"$@\"\n", 0755));
    NAppRights::SetPkexec(pkexec);
    // The helper is searched for by folder, so the path of the built tool is cut down to its
    // folder.
    NAppRights::SetToolFolder(QFileInfo(TARVO_AUTHORIZE_TOOL).absolutePath().toStdString());
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("owned"), "x"));
    NGetInfo* info = Open(iDir.File("owned"));
    Ui::FileInfo& ui = *info->Form();
    EXPECT_TRUE(ui.iOwner->findText("games") >= 0);
    ui.iGroup->setCurrentText("games");
    info->SetOwnerGroup(2);
    struct stat st {};
    lstat(iDir.File("owned").c_str(), &st);
    EXPECT_EQ(st.st_gid, gamesGroup);
    // The file was created by root, and a change of the group alone must leave that owner in
    // place.
    EXPECT_EQ(st.st_uid, 0u);
    // The window reads the item again after the change, so the field is compared once events have
    // run.
    ASSERT_TRUE(PumpUntil([&] { return ui.iGroup->currentText() == "games"; }));
    // Both settings are static and would otherwise stay in force for the tests that follow in the
    // process.
    NAppRights::SetPkexec("");
    NAppRights::SetToolFolder("");
}

// Two check boxes stand for locked and unlocked. One locked and one free file make both of them
// checked, which is how a mixed selection is shown.
TEST_F(GetInfoLocal, TheLockMatrixShowsMixedLocksAsBothCellsOn)
{
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("locked"), "x"));
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("free"), "y"));
    using tarvo::localtools::EImmutable;
    if (tarvo::localtools::ReadImmutable(iDir.File("free").c_str()) == EImmutable::kNoFlags)
        GTEST_SKIP() << "this file system keeps no immutable attribute";
    if (geteuid() != 0) GTEST_SKIP() << "locking needs root";
    // The first attempt uses the helper as it is set up; only when that fails does the script take
    // the place of pkexec. If the second attempt fails too, the environment does not permit locks
    // and the test is skipped.
    if (NAppRights::SetLocked(iDir.File("locked"), true) != 0) {
        const std::string pkexec = iDir.File("pkexec");
        ASSERT_TRUE(tarvo::test::WriteTextFile(pkexec, "#!/bin/sh\nexec \"$@\"\n", 0755));
        NAppRights::SetPkexec(pkexec);
        NAppRights::SetToolFolder(QFileInfo(TARVO_AUTHORIZE_TOOL).absolutePath().toStdString());
        if (NAppRights::SetLocked(iDir.File("locked"), true) != 0)
            GTEST_SKIP() << "the lock cannot be set here";
    }
    NGetInfo* info = OpenSeveral({iDir.File("locked"), iDir.File("free")});
    EXPECT_TRUE(info->Form()->iMultiLock1->isChecked());
    EXPECT_TRUE(info->Form()->iMultiLock2->isChecked());
    // The argument names the cell for unlocked, so the locked file must lose its attribute and the
    // free one stays free.
    info->LockUnlock(2); // unlock both
    EXPECT_EQ(tarvo::localtools::ReadImmutable(iDir.File("locked").c_str()), EImmutable::kOff);
    // Repeated in case the window did not unlock it: an immutable file cannot be deleted, and the
    // temporary folder could not be removed.
    NAppRights::SetLocked(iDir.File("locked"), false);
    NAppRights::SetPkexec("");
    NAppRights::SetToolFolder("");
}

// "Opened by" comes from the desktop's default application of the type.
// GIO reads the XDG folders once per process: the case sets its own in a
// child process.
TEST_F(GetInfoLocal, OpenedByNamesTheDefaultApplicationOrNone)
{
    // The calling process ends the test here; the lines below run in the child, whose environment
    // can be changed without touching other tests.
    if (!RunsInOwnProcess()) return;
    const std::string data = iDir.File("data");
    const std::string config = iDir.File("config");
    MakeDir(data);
    MakeDir(data + "/applications");
    MakeDir(config);
    ASSERT_TRUE(tarvo::test::WriteTextFile(data + "/applications/tarvo-test-viewer.desktop",
                                           "[Desktop Entry]\nType=Application\nName=Tarvo Test Viewer\n"
                                           "Exec=/bin/true %f\nMimeType=text/plain;\n"));
    // Makes the viewer above the default for text/plain; the desktop file alone says only that it
    // can open the type.
    ASSERT_TRUE(tarvo::test::WriteTextFile(config + "/mimeapps.list",
                                           "[Default Applications]\ntext/plain=tarvo-test-viewer.desktop\n"));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // The system's folders stay in the list because the shared MIME database, which tells that
    // notes.txt is text, is found there.
    setenv("XDG_DATA_DIRS", (data + ":/usr/local/share:/usr/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("notes.txt"), "plain words\n"));
    // The length is given because the last byte is zero, and a plain literal would end before it.
    // The unknown suffix and these bytes lead to a type without a default application.
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("blob.tarvoblob"), std::string("\x01\x02\x03\x00", 4)));
    struct SCase {
        std::string name;
        QString shown;
    } cases[] = {{"notes.txt", "Tarvo Test Viewer"}, {"blob.tarvoblob", L("NotAssigned")}};
    for (const SCase& c : cases) {
        // The first window opens only after all the variables and files are in place, since GIO
        // would keep what it had read before.
        NGetInfo* info = Open(iDir.File(c.name));
        EXPECT_EQ(info->Form()->iOpenBy->text(), c.shown) << c.name;
    }
}

} // namespace
