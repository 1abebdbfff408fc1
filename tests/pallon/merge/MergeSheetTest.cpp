// The merge sheet on real trees compared by the module: what a run does on
// disk, where replaced and deleted entries go, the buttons through a run,
// a failing action and continuing, and the sheet ending while it runs.
#include <QCheckBox>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "MergeTestUtil.h"
#include "PLStrings.h"
#include "merge/NMergeFiles.h"

namespace {

using namespace MergeTest;

// Drives merges on temporary folder pairs and checks the result on disk, in the Trash and in the
// sheet's widgets. A test writes L and R, lets Compared run the comparison, marks rows, opens the
// sheet and presses its button. The run goes on in a thread, so the tests wait on the event loop
// before they read statuses. TrashedFrom and TrashedAt then find what was moved aside, while
// Holding and Leftovers look for temporary entries. The last two tests call NMergeFiles directly,
// without a sheet. Marks need a finished comparison and have to be set before the sheet is started
// from them.
QString Key(const char* key)
{
    return PLLocalized(QString::fromLatin1(key));
}

// A module that compared L and R of the tree, with marks set by path.
struct Compared {
    // A constructor cannot use ASSERT, which returns from the function, so the outcome goes into
    // ok and each test asserts it before touching any node.
    explicit Compared(const TempTree& t) : tree(t)
    {
        EXPECT_TRUE(TestTrash::kMade && kCacheMade);
        ok = fx.Run(tree.Path("L"), tree.Path("R"));
    }
    // Reads every mark back at once, because SetItem refuses actions a one-sided row cannot do. A
    // failed ASSERT leaves only this method, not the calling test. Marks never nest, so listing a
    // folder and an entry inside it would clear the earlier of the two.
    void Mark(const std::vector<std::pair<const char*, int>>& marks)
    {
        for (const auto& [rel, action] : marks) {
            NItem* node = fx.Node(QString::fromLatin1(rel));
            ASSERT_NE(node, nullptr) << rel;
            fx.module->SetItem(node, action);
            ASSERT_EQ(node->iCopyTo, action) << rel;
        }
    }
    // Remembers the sheet for Statuses, which reads through that pointer.
    NMerge* Open() { return sheet = NMerge::Start(fx.module->iMergeItems, fx.module.get()); }
    // One value per row in the sheet's order: 1 for done, 0 for failed, -1 for not run yet. Call
    // it only while the sheet exists.
    std::vector<int> Statuses() const
    {
        std::vector<int> statuses;
        for (const auto& row : sheet->iMergeItems)
            statuses.push_back(row->iStatus);
        return statuses;
    }
    // The holding folders still in the cache.
    QStringList Holding() const
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
            .entryList({QStringLiteral("merge-*")}, QDir::Dirs | QDir::Hidden);
    }

    // Held by reference, so the tree has to be declared before this object and outlive it.
    const TempTree& tree;
    ModuleFixture fx;
    // Not owned here: it goes away with its window, and the pointer is not cleared then.
    NMerge* sheet = nullptr;
    bool ok = false;
};

// The Trash entries whose info names them as coming from a place below
// folder (or from folder itself): place and the entry's path in the Trash.
std::map<QString, QString> TrashedFrom(const QString& folder)
{
    std::map<QString, QString> entries;
    const QString trash = TestTrash::Folder();
    for (const QString& info : QDir(trash + "/info").entryList({"*.trashinfo"}, QDir::Files | QDir::Hidden)) {
        QFile file(trash + "/info/" + info);
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.startsWith("Path=")) continue;
            // Drops the five characters of "Path=" and decodes the rest, since the Trash info
            // format stores paths percent-encoded.
            const QString place = QUrl::fromPercentEncoding(line.mid(5));
            // The added slash keeps a sibling out: for folder /t/R, /t/R/a matches but /t/R2/a
            // does not. Chopping the suffix turns a.txt.trashinfo into a.txt, the name under
            // files/.
            if (place == folder || place.startsWith(folder + '/'))
                entries[place] = trash + "/files/" + info.chopped(int(strlen(".trashinfo")));
        }
    }
    return entries;
}

// Where the entry that came from place lies in the Trash ("" when none).
QString TrashedAt(const QString& place)
{
    const auto entries = TrashedFrom(place);
    // TrashedFrom also returns entries from below place, so the exact path is looked up.
    const auto found = entries.find(place);
    return found == entries.end() ? QString() : found->second;
}

// Leftovers of copies made beside their targets.
QStringList Leftovers(const QString& folder)
{
    // The names start with a dot, so without the Hidden flag the list would be empty whatever is
    // there.
    return QDir(folder).entryList({QStringLiteral(".merge-*")}, QDir::AllEntries | QDir::Hidden);
}

TEST(MergeSheet, ARunCopiesAndDeletesKeepsWhatItReplacedInTheTrashAndComparesIdenticalAfter)
{
    TempTree tree;
    tree.File("L/same.txt", "same");
    tree.File("R/same.txt", "same");
    tree.File("L/changed.txt", "new contents", kNoon + 100, 250000000);
    tree.File("R/changed.txt", "old", kNoon);
    ::chmod(tree.Path("L/changed.txt").toLocal8Bit(), 0640);
    tree.File("L/onlyL.txt", "left", kNoon + 5, 123456789);
    ::chmod(tree.Path("L/onlyL.txt").toLocal8Bit(), 0755);
    // The target is relative, so the same link copied to R has to lead to R's own changed.txt.
    ASSERT_EQ(::symlink("changed.txt", tree.Path("L/link").toLocal8Bit()), 0);
    tree.File("L/dirL/a", "a");
    tree.File("L/dirL/b/c", "c");
    ::chmod(tree.Path("L/dirL").toLocal8Bit(), 0750);
    // The folder's time is set last, because creating entries in it would change that time again.
    tree.Touch("L/dirL", kNoon - 50);
    tree.File("R/onlyR.txt", "right only");
    tree.File("R/delR/x", "x");
    tree.File("L/sub/deep.txt", "deep");
    tree.File("R/sub/gone.txt", "gone");
    Compared c(tree);
    ASSERT_TRUE(c.ok);
    c.Mark({{"changed.txt", COPY_LEFT_TO_RIGHT},
            {"onlyL.txt", COPY_LEFT_TO_RIGHT},
            {"link", COPY_LEFT_TO_RIGHT},
            {"dirL", COPY_LEFT_TO_RIGHT},
            {"onlyR.txt", DELETE_RIGHT},
            {"delR", DELETE_RIGHT},
            {"sub/deep.txt", COPY_LEFT_TO_RIGHT},
            {"sub/gone.txt", DELETE_RIGHT}});
    const NItem* before = c.fx.module->iRootItem.get();
    c.fx.module->MergeBtnClicked();
    QDialog* dialog = nullptr;
    // The module opens the dialog itself and the click hands nothing back, so it is looked up
    // among the top-level windows by the NMerge it contains.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->findChild<NMerge*>()) dialog = d;
    ASSERT_NE(dialog, nullptr);
    NMerge* sheet = c.sheet = dialog->findChild<NMerge*>();
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);

    // Each row's texts: relative folder and name, nil for the side a deletion leaves.
    ASSERT_EQ(sheet->iMergeItems.size(), 8u);
    // The rows follow the walk through the tree, not the order in which the marks were set above.
    EXPECT_EQ(std::vector<NItem*>(c.fx.module->iMergeItems),
              c.fx.module->UpdateMergedArrayFromCHildren(c.fx.module->iRootItem->Children()));
    // Keeps an absent name apart from an empty one: a deletion on the right has no left name at
    // all, while a copy to a missing place has a right name that is empty.
    const auto text = [](const std::optional<PLMergeName>& name) {
        return name ? name->PlainText() : QStringLiteral("<nil>");
    };
    const std::map<QString, std::pair<QString, QString>> texts{
        {"changed.txt", {"changed.txt", "changed.txt"}},
        {"dirL", {"dirL", ""}},
        {"delR", {"<nil>", "delR"}},
        {"link", {"link", ""}},
        {"onlyL.txt", {"onlyL.txt", ""}},
        {"onlyR.txt", {"<nil>", "onlyR.txt"}},
        {"deep.txt", {"sub/deep.txt", ""}},
        {"gone.txt", {"<nil>", "sub/gone.txt"}}};
    for (size_t i = 0; i < sheet->iMergeItems.size(); ++i) {
        const NMergeItem& row = *sheet->iMergeItems[i];
        EXPECT_EQ(row.iItem, c.fx.module->iMergeItems[i]);
        const QString name = row.iItem->iName;
        ASSERT_TRUE(texts.count(name)) << name.toStdString();
        EXPECT_EQ(std::make_pair(text(row.iANameL), text(row.iANameR)), texts.at(name)) << name.toStdString();
        if (name == "deep.txt") {
            // "sub/" is four characters, the slash included.
            EXPECT_EQ(row.iANameL->FolderLength(), 4);
        }
    }
    EXPECT_EQ(sheet->iTableView->model()->headerData(0, Qt::Horizontal).toString(), "L");
    EXPECT_EQ(sheet->iTableView->model()->headerData(2, Qt::Horizontal).toString(), "R");
    EXPECT_EQ(sheet->iTableView->model()->headerData(1, Qt::Horizontal).toString(), Key("action"));

    // Set up, then running, then completed.
    EXPECT_EQ(sheet->iMergeBtn->text(), Key("execute"));
    EXPECT_EQ(sheet->iCancelBtn->text(), Key("cancel"));
    EXPECT_FALSE(sheet->iMoveToTrashBtn->isHidden());
    EXPECT_TRUE(sheet->iMoveToTrashBtn->isChecked());
    // The click only starts the run. No events are processed before the wait below, so the next
    // checks see the widgets as the start left them.
    sheet->iMergeBtn->click();
    EXPECT_FALSE(sheet->iMergeBtn->isEnabled());
    EXPECT_EQ(sheet->iMergeBtn->text(), Key("execute"));
    EXPECT_EQ(sheet->iCancelBtn->text(), Key("abort"));
    EXPECT_TRUE(sheet->iMoveToTrashBtn->isHidden());
    EXPECT_FALSE(sheet->iProgress->isHidden());
    // Both conditions are needed: the thread may have ended before the event loop has let the
    // sheet update its buttons.
    ASSERT_TRUE(
        UiTestApp::WaitFor([&] { return !sheet->Running() && sheet->iMergeBtn->isEnabled(); }, 60000));
    EXPECT_EQ(c.Statuses(), std::vector<int>(8, 1));
    EXPECT_EQ(sheet->iStatus->text(), Key("mergeCompleted"));
    EXPECT_EQ(sheet->iMergeBtn->text(), Key("close"));
    EXPECT_EQ(sheet->iCancelBtn->text(), Key("showTrashed"));
    EXPECT_FALSE(sheet->iCancelBtn->isHidden());
    EXPECT_TRUE(sheet->iProgress->isHidden());

    // Copies keep bytes, modes, times and links.
    const QString R = tree.Path("R");
    EXPECT_EQ(Bytes(R + "/changed.txt"), "new contents");
    for (const char* rel : {"changed.txt", "onlyL.txt", "dirL", "dirL/b", "dirL/b/c", "sub/deep.txt"}) {
        SCOPED_TRACE(rel);
        // The source is the measure for mode and time, for folders as well as files, so dirL must
        // keep its time although entries were written into its copy.
        const Facts l = FactsOf(tree.Path("L/") + rel), r = FactsOf(R + "/" + rel);
        ASSERT_TRUE(r.exists);
        EXPECT_EQ(r.mode, l.mode);
        EXPECT_EQ(r.mtimeNs, l.mtimeNs);
    }
    EXPECT_EQ(FactsOf(R + "/changed.txt").mode, 0640u);
    ASSERT_TRUE(FactsOf(R + "/link").link);
    // symLinkTarget resolves the relative target against the link's own folder. A link rewritten
    // to point into L would give L/changed.txt here.
    EXPECT_EQ(QFile::symLinkTarget(R + "/link"), R + "/changed.txt");
    for (const char* rel : {"onlyR.txt", "delR", "sub/gone.txt"})
        EXPECT_FALSE(FactsOf(R + "/" + rel).exists) << rel;
    EXPECT_EQ(Leftovers(R), QStringList());
    EXPECT_EQ(Leftovers(R + "/sub"), QStringList());

    // What was replaced or deleted is in the Trash as coming from its own
    // place (restoring it puts it back there), not from the holding folder.
    EXPECT_EQ(TrashedFrom(R).size(), 4u);
    EXPECT_EQ(Bytes(TrashedAt(R + "/changed.txt")), "old");
    EXPECT_EQ(Bytes(TrashedAt(R + "/onlyR.txt")), "right only");
    EXPECT_EQ(Bytes(TrashedAt(R + "/delR") + "/x"), "x");
    EXPECT_EQ(Bytes(TrashedAt(R + "/sub/gone.txt")), "gone");
    // An entry trashed straight from the holding folder would name a place below the cache and be
    // found here.
    EXPECT_EQ(TrashedFrom(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).size(), 0u);
    EXPECT_TRUE(QUrl(sheet->iTrash).toLocalFile().startsWith(TestTrash::Folder() + "/files/"));
    EXPECT_EQ(c.Holding(), QStringList());

    // Closing compares the same folders again: the merged pairs are identical.
    QPointer<QDialog> ends(dialog);
    sheet->iMergeBtn->click();
    // The first finished comparison is the one Compared ran, the second is the one that closing
    // starts.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !ends && c.fx.delegate.finished.size() == 2; }, 60000));
    ASSERT_NE(c.fx.module->iRootItem.get(), before);
    EXPECT_EQ(c.fx.module->iRootItem->iState, ITEM_IDENTICAL);
    for (const char* rel : {"changed.txt", "onlyL.txt", "link", "dirL", "dirL/b/c", "sub/deep.txt"}) {
        NItem* node = c.fx.Node(rel);
        ASSERT_NE(node, nullptr) << rel;
        EXPECT_EQ(node->iState, ITEM_IDENTICAL) << rel;
    }
    // Deleted on its only side, so the new tree has no node for it.
    EXPECT_EQ(c.fx.Node("onlyR.txt"), nullptr);
}

TEST(MergeSheet, CopiesIntoMissingPlacesNeedNoHoldingFolderNorTrash)
{
    TempTree tree;
    tree.File("L/a", "a");
    tree.File("R/b", "b");
    tree.Dir("R/x");
    Compared c(tree);
    ASSERT_TRUE(c.ok);
    c.Mark({{"a", COPY_LEFT_TO_RIGHT}, {"b", COPY_RIGHT_TO_LEFT}});
    NMerge* sheet = c.Open();
    // With nothing to replace or delete, the choice about the Trash has no meaning and is not
    // offered.
    EXPECT_TRUE(sheet->iMoveToTrashBtn->isHidden());
    ASSERT_TRUE(RunSheet(sheet));
    EXPECT_EQ(c.Statuses(), (std::vector<int>{1, 1}));
    EXPECT_EQ(sheet->iMergeBtn->text(), Key("close"));
    // After a completed run this button would show the trashed entries, and here there are none.
    EXPECT_TRUE(sheet->iCancelBtn->isHidden());
    // Empty means that no holding folder was set up for the run, not merely that it was removed
    // afterwards.
    EXPECT_TRUE(sheet->iTempDir.isEmpty());
    EXPECT_TRUE(sheet->iTrash.isEmpty());
    EXPECT_EQ(c.Holding(), QStringList());
    EXPECT_EQ(Bytes(tree.Path("R/a")), "a");
    EXPECT_EQ(Bytes(tree.Path("L/b")), "b");
}

TEST(MergeSheet, AFailingThirdActionStopsTheRunAndContinueRunsTheRest)
{
    TempTree tree;
    // Each file gets a folder of its own that exists on both sides, so one target can be spoiled
    // without touching the others.
    for (const char* name : {"p1", "p2", "p3", "p4"}) {
        tree.File(std::string("L/") + name + "/c", name);
        tree.Dir(std::string("R/") + name);
    }
    Compared c(tree);
    ASSERT_TRUE(c.ok);
    c.Mark({{"p1/c", COPY_LEFT_TO_RIGHT},
            {"p2/c", COPY_LEFT_TO_RIGHT},
            {"p3/c", COPY_LEFT_TO_RIGHT},
            {"p4/c", COPY_LEFT_TO_RIGHT}});
    NMerge* sheet = c.Open();
    sheet->iWindow->resize(560, 220);
    // The third target's folder becomes a file after the comparison.
    const QString third = sheet->iMergeItems[2]->iPathR, folder = QFileInfo(third).absolutePath();
    const QString last = sheet->iMergeItems[3]->iPathR;
    // rmdir succeeds because R/p3 is still empty. The file then created under the same name makes
    // any path through it fail with ENOTDIR, the reason looked for in the tooltip below.
    ASSERT_EQ(::rmdir(folder.toLocal8Bit()), 0);
    ASSERT_TRUE(QFile(folder).open(QIODevice::WriteOnly));
    ASSERT_TRUE(RunSheet(sheet));
    // The failure at index 2 stops the run, so the fourth row stays at -1 and its target is not
    // created.
    EXPECT_EQ(c.Statuses(), (std::vector<int>{1, 1, 0, -1}));
    const QImage ok = c.fx.module->ImageNamed("ok16").toImage(),
                 error = c.fx.module->ImageNamed("error16").toImage();
    EXPECT_EQ(sheet->iMergeItems[1]->iActionImg.toImage(), ok);
    EXPECT_EQ(sheet->iMergeItems[2]->iActionImg.toImage(), error);
    EXPECT_EQ(sheet->iMergeBtn->text(), Key("continue"));
    EXPECT_EQ(sheet->iCancelBtn->text(), Key("cancel"));
    EXPECT_FALSE(sheet->iCancelBtn->isHidden());
    EXPECT_EQ(sheet->iStatus->text(), PLFormat("copyErr", {"c"}));
    EXPECT_TRUE(sheet->iStatusImg->toolTip().contains(QString::fromLocal8Bit(strerror(ENOTDIR))))
        << sheet->iStatusImg->toolTip().toStdString();
    EXPECT_TRUE(FactsOf(folder).exists && !FactsOf(folder).folder);
    EXPECT_FALSE(FactsOf(last).exists);

    // Lets pending layout and paint events run, so that the saved picture shows the sheet in its
    // failed state.
    QApplication::processEvents();
    const QString artifacts = QCoreApplication::applicationDirPath() + "/../test-artifacts";
    QDir().mkpath(artifacts);
    EXPECT_TRUE(sheet->iWindow->grab().save(artifacts + "/pallon-merge-sheet.png"));

    // Continuing runs the pending row; the failed one is not retried.
    ASSERT_TRUE(RunSheet(sheet));
    // Only the -1 turns into 1. The 0 stays, yet the run still counts as completed and the button
    // offers to close.
    EXPECT_EQ(c.Statuses(), (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(sheet->iMergeItems[2]->iActionImg.toImage(), error);
    EXPECT_EQ(sheet->iStatus->text(), Key("mergeCompleted"));
    EXPECT_EQ(sheet->iMergeBtn->text(), Key("close"));
    EXPECT_EQ(Bytes(last), Bytes(sheet->iMergeItems[3]->iPathL));
}

TEST(MergeSheet, WhatAFailedRunMovedAsideGoesToTheTrashWhenTheSheetEnds)
{
    TempTree tree;
    tree.File("R/q/gone", "deleted first");
    tree.File("L/q/c", "vanishes");
    Compared c(tree);
    ASSERT_TRUE(c.ok);
    c.Mark({{"q/gone", DELETE_RIGHT}, {"q/c", COPY_LEFT_TO_RIGHT}});
    // The source goes after the comparison: its copy fails.
    ASSERT_EQ(::unlink(tree.Path("L/q/c").toLocal8Bit()), 0);
    NMerge* sheet = c.Open();
    // A folder's right entries come before its left-only ones.
    ASSERT_EQ(sheet->iMergeItems[0]->iAction, DELETE_RIGHT);
    ASSERT_TRUE(RunSheet(sheet));
    EXPECT_EQ(c.Statuses(), (std::vector<int>{1, 0}));
    EXPECT_EQ(sheet->iMergeBtn->text(), Key("continue"));
    EXPECT_FALSE(FactsOf(tree.Path("R/q/gone")).exists);
    QPointer<QDialog> ends(sheet->iWindow);
    sheet->iCancelBtn->click();
    // Checked before any waiting: the click itself has to bring the entry to the Trash, not some
    // later event.
    EXPECT_EQ(Bytes(TrashedAt(tree.Path("R/q/gone"))), "deleted first");
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !ends; }));
    EXPECT_EQ(c.Holding(), QStringList());
}

// Replacing a folder whose copy fails midway (a FIFO cannot be copied), or
// succeeds, with and without keeping what is replaced.
TEST(MergeSheet, AFailedReplacementLeavesTheOldTargetAndACompletedOneKeepsItOnlyWhenAsked)
{
    struct Case {
        bool keep;
        bool fails;
    };
    for (const Case k : {Case{false, true}, Case{true, true}, Case{false, false}, Case{true, false}}) {
        SCOPED_TRACE(std::string(k.keep ? "keep" : "drop") + (k.fails ? " failing" : " completing"));
        TempTree tree;
        tree.File("L/dir/a", "new a");
        tree.File("L/dir/b", "new b");
        if (k.fails) {
            ASSERT_EQ(::mkfifo(tree.Path("L/dir/pipe").toLocal8Bit(), 0644), 0);
        }
        tree.File("R/dir/a", "old a");
        tree.File("R/dir/old", "old only");
        Compared c(tree);
        ASSERT_TRUE(c.ok);
        // Set before the sheet opens, because its check box takes its first state from this
        // default.
        c.fx.defaults.SetBool("overwrittenToTrash", k.keep);
        c.Mark({{"dir", COPY_LEFT_TO_RIGHT}});
        NMerge* sheet = c.Open();
        EXPECT_EQ(sheet->iMoveToTrashBtn->isChecked(), k.keep);
        ASSERT_TRUE(RunSheet(sheet));
        EXPECT_EQ(c.Statuses(), std::vector<int>{k.fails ? 0 : 1});
        // Holds for both outcomes: neither a failed nor a completed replacement may leave its
        // partial copy beside the target.
        EXPECT_EQ(Leftovers(tree.Path("R")), QStringList());
        if (k.fails) {
            // Exactly the old entries: neither "b" nor the new "a" may have reached the target
            // before the failure.
            EXPECT_EQ(Entries(tree.Path("R/dir")), (QStringList{"a", "old"}));
            EXPECT_EQ(Bytes(tree.Path("R/dir/a")), "old a");
            EXPECT_EQ(sheet->iMergeBtn->text(), Key("continue"));
            // Cancel ends the sheet without a new comparison; an empty holding folder goes.
            QPointer<QDialog> ends(sheet->iWindow);
            sheet->iCancelBtn->click();
            ASSERT_TRUE(UiTestApp::WaitFor([&] { return !ends; }));
            // Gives a comparison started by mistake time to show up, since its absence cannot be
            // waited for.
            QTest::qWait(50);
            EXPECT_FALSE(c.fx.module->Comparing());
            EXPECT_EQ(c.fx.delegate.finished.size(), 1u);
        } else {
            // The folder is replaced as a whole, not merged: "old", which L does not have, is
            // gone.
            EXPECT_EQ(Entries(tree.Path("R/dir")), (QStringList{"a", "b"}));
            EXPECT_EQ(Bytes(tree.Path("R/dir/a")), "new a");
            // The button leads to the trashed entries, so it stays only when the old folder was
            // kept.
            EXPECT_EQ(sheet->iCancelBtn->isHidden(), !k.keep);
            if (k.keep)
                EXPECT_EQ(Bytes(TrashedAt(tree.Path("R/dir")) + "/old"), "old only");
            else
                EXPECT_TRUE(sheet->iTrash.isEmpty());
        }
        EXPECT_EQ(c.Holding(), QStringList());
    }
}

TEST(MergeSheet, AbortingStopsBetweenActionsAndEndingTheSheetJoinsTheRun)
{
    TempTree tree;
    tree.Dir("L");
    tree.Dir("R");
    const QByteArray bytes(4096, 'x');
    // Many small files make the run long enough for the click or the delete to come in the middle
    // of it. The names run from f1000 to f1999, all of one length.
    for (int i = 0; i < 1000; ++i) {
        QFile file(tree.Path("L/f") + QString::number(1000 + i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    // Both passes use the same tree: the first deletes from L until it is aborted, and the second
    // copies what is left there to R.
    for (const bool endSheet : {false, true}) {
        SCOPED_TRACE(endSheet ? "sheet ends" : "abort");
        Compared c(tree);
        ASSERT_TRUE(c.ok);
        ASSERT_NE(c.fx.module->iRootItem->Children(), nullptr);
        for (size_t i = 0; i < c.fx.module->iRootItem->Children()->size(); ++i) {
            NItem* node = c.fx.module->iRootItem->Children()->at(i);
            if (node->iState == ITEM_LEFT_ONLY)
                c.fx.module->SetItem(node, endSheet ? COPY_LEFT_TO_RIGHT : DELETE_LEFT);
        }
        NMerge* sheet = c.Open();
        QPointer<QDialog> ends(sheet->iWindow);
        sheet->iMergeBtn->click();
        if (endSheet) {
            // The window goes while the thread runs: it is cancelled and joined.
            delete sheet->iWindow;
            // The delete is synchronous, so the dialog is gone without any event being processed.
            EXPECT_TRUE(ends.isNull());
            int copied = 0;
            // Each file found under its target name has to be complete: a copy cut short by the
            // cancellation may not appear as a shorter f1xxx.
            for (const QString& name : Entries(tree.Path("R"))) {
                EXPECT_EQ(Bytes(tree.Path("R/") + name), std::string(4096, 'x')) << name.toStdString();
                ++copied;
            }
            EXPECT_LT(copied, 1000);
            (void)system(("rm -rf '" + tree.Path("R").toStdString() + "'/*").c_str());
            continue;
        }
        sheet->iCancelBtn->click();
        // Set by the click itself, while the action under way may still be finishing. The final
        // text comes only after the wait.
        EXPECT_EQ(sheet->iStatus->text(), Key("aborting"));
        EXPECT_FALSE(sheet->iCancelBtn->isEnabled());
        ASSERT_TRUE(UiTestApp::WaitFor([&] { return !sheet->Running() && sheet->iMergeBtn->isEnabled(); }));
        EXPECT_EQ(sheet->iStatus->text(), Key("procAbort"));
        // An aborted run offers to close, unlike a failed one, which offers to continue.
        EXPECT_EQ(sheet->iMergeBtn->text(), Key("close"));
        // The rows done form a prefix; what they deleted is in the Trash, the rest in place.
        const std::vector<int> statuses = c.Statuses();
        const auto done = size_t(std::count(statuses.begin(), statuses.end(), 1));
        EXPECT_LT(done, 1000u);
        // Counts the ones among the first done rows. With done 3, the statuses 1, 1, 1, -1 give 3,
        // while 1, -1, 1, 1 would give 2 and fail.
        EXPECT_EQ(std::count(statuses.begin(), statuses.begin() + ptrdiff_t(done), 1), ptrdiff_t(done));
        // A deleted file has left L and any other is still there: 40 rows done would leave 960
        // entries.
        EXPECT_EQ(size_t(Entries(tree.Path("L")).size()), 1000 - done);
        if (done > 0) {
            EXPECT_EQ(TrashedFrom(tree.Path("L")).size(), done);
        }
        QPointer<QDialog> closing(sheet->iWindow);
        sheet->iMergeBtn->click();
        // Waits for the new comparison too, so that it is not still running when c is destroyed at
        // the end of the pass.
        ASSERT_TRUE(UiTestApp::WaitFor([&] { return !closing && c.fx.delegate.finished.size() == 2; }));
    }
}

// All entries below a folder with their bytes, hidden ones too.
QStringList Contents(const QString& folder)
{
    QStringList lines;
    // Links to folders are listed but not entered, as FollowSymlinks is not given. Otherwise a
    // link to "." would lead round in circles.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        lines << path.mid(folder.size()) + QLatin1Char(' ') + QString::fromStdString(Bytes(path));
    }
    // The iterator promises no order, so two lists can only be compared once sorted.
    lines.sort();
    return lines;
}

// A copy never replaces its own source nor goes into it, whatever the
// spellings of the two paths (a link among the parents, a hard link): it is
// refused with nothing done and the reason told.
TEST(MergeFiles, ACopyOntoOrIntoItselfIsRefusedWithNothingDone)
{
    TempTree tree;
    tree.File("Kansio ä/kesä.txt", "summer");
    tree.File("Kansio ä/sisä/yö.txt", "night");
    tree.File("Kansio ä/Kansio ä/old.txt", "old");
    // The link leads to the tree's own root, so via/Kansio ä is the same folder as Kansio ä
    // although the path strings differ.
    ASSERT_EQ(::symlink(".", tree.Path("via").toLocal8Bit()), 0);
    // Two names for one file: only its identity on disk shows that they are the same, as resolving
    // the paths keeps them different.
    ASSERT_EQ(::link(tree.Path("Kansio ä/kesä.txt").toLocal8Bit(), tree.Path("hard.txt").toLocal8Bit()), 0);
    const struct {
        const char* title;
        const char* from;
        const char* to;
        const char* keepAt;
        const char* name;
    } cases[] = {
        {"into its own subfolder", "Kansio ä", "Kansio ä/sisä/Kansio ä", "", "Kansio ä"},
        {"onto a folder inside it", "Kansio ä", "Kansio ä/Kansio ä", "held/Kansio ä", "Kansio ä"},
        {"through a linked parent", "Kansio ä", "via/Kansio ä", "held/Kansio ä", "Kansio ä"},
        {"onto a hard link", "Kansio ä/kesä.txt", "hard.txt", "", "kesä.txt"},
    };
    const QStringList before = Contents(tree.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A new object for each case, so iError cannot be left over from the one before.
        NMergeFiles fm;
        // An empty entry becomes a null string, where tree.Path would have given a real path.
        const QString keepAt = *c.keepAt ? tree.Path(c.keepAt) : QString();
        EXPECT_FALSE(fm.CopyOver(tree.Path(c.from), tree.Path(c.to), keepAt));
        EXPECT_EQ(fm.iError.toStdString(),
                  "“" + std::string(c.name) +
                      "” would be copied onto itself or into itself: it is left as it "
                      "is.");
        // Also shows that "held" was not created and that no hidden partial copy stayed behind.
        EXPECT_EQ(Contents(tree.Path()), before);
    }
}

// Moves across volumes copy completely, then remove; no move replaces an entry.
TEST(MergeFiles, MovesAcrossVolumesKeepEverythingAndNeverReplace)
{
    struct stat tmp, shm;
    // Different device numbers mean separate file systems, between which a plain rename cannot
    // work. On one volume the move would not take the copying path, so the test is skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::stat("/tmp", &tmp) != 0 || tmp.st_dev == shm.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second volume";
    TempTree tree;
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char other[] = "/dev/shm/pallon-merge-XXXXXX";
    ASSERT_NE(::mkdtemp(other), nullptr);
    const QString away = QString::fromLatin1(other);
    tree.File("src/f", "bytes", kNoon + 7, 42);
    ASSERT_EQ(::symlink("f", tree.Path("src/l").toLocal8Bit()), 0);
    ::chmod(tree.Path("src").toLocal8Bit(), 0710);
    tree.Touch("src", kNoon - 3);
    // Read before the move, as the source does not exist afterwards.
    const Facts file = FactsOf(tree.Path("src/f")), folder = FactsOf(tree.Path("src"));
    NMergeFiles fm;
    ASSERT_TRUE(fm.Move(tree.Path("src"), away + "/moved")) << fm.iError.toStdString();
    EXPECT_FALSE(FactsOf(tree.Path("src")).exists);
    EXPECT_EQ(Bytes(away + "/moved/f"), "bytes");
    EXPECT_EQ(FactsOf(away + "/moved/f").mtimeNs, file.mtimeNs);
    EXPECT_EQ(FactsOf(away + "/moved").mode, folder.mode);
    EXPECT_EQ(FactsOf(away + "/moved").mtimeNs, folder.mtimeNs);
    EXPECT_TRUE(FactsOf(away + "/moved/l").link);

    tree.File("again", "again");
    // One target is an existing folder on the same volume, the other an existing file across
    // volumes. Both have to be refused with EEXIST, and the file may not be put inside the folder
    // instead.
    for (const QString& target : {away + "/moved", tree.Path("again")}) {
        EXPECT_FALSE(fm.Move(away + "/moved/f", target));
        EXPECT_EQ(fm.iErrno, EEXIST);
    }
    EXPECT_EQ(Bytes(away + "/moved/f"), "bytes");
    EXPECT_EQ(Bytes(tree.Path("again")), "again");
    (void)system(("rm -rf '" + away.toStdString() + "'").c_str());
}

} // namespace
