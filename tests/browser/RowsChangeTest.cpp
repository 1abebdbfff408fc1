// Removing, sorting and filtering a pane's rows tells the outline which rows
// went, came and moved, never a model reset: Qt's model checker finds the
// model consistent through every step, and the selection, the expanded
// folders and the scroll position stay.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <set>

#include "NFormat.h"
#include "browser/NBrowserModel.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "tests/browser/PaneTestDocument.h"

namespace {
// The model checker's complaints while one lives.
class CheckerComplaints {
public:
    // The message handler is a plain function and carries no object, so the living instance is
    // reached through the static sComplaints. It is set before the handler is installed, and only
    // one instance may live at a time.
    CheckerComplaints()
    {
        sComplaints = &iComplaints;
        iPrevious = qInstallMessageHandler(Handler);
    }
    ~CheckerComplaints()
    {
        // The earlier handler goes back first, so no message can reach Handler once the list it
        // writes to is gone.
        qInstallMessageHandler(iPrevious);
        sComplaints = nullptr;
    }
    const QStringList& Complaints() const { return iComplaints; }

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Only the model checker's category is kept; other messages are neither recorded nor
        // passed on to iPrevious. The category pointer may be null, so it is tested before the
        // comparison.
        if (sComplaints && type != QtDebugMsg && context.category &&
            QLatin1String(context.category) == QLatin1String("qt.modeltest"))
            sComplaints->append(text);
    }
    static inline QStringList* sComplaints = nullptr;
    QStringList iComplaints;
    QtMessageHandler iPrevious = nullptr;
};

// Each entry gets the same fixed time, so only name, size and the folder attribute tell the rows
// apart. The list takes ownership of the entry through the move.
void AddEntry(CFileInfoList& list, const std::string& name, uint64_t size, bool folder)
{
    auto entry = std::make_unique<FileInfoClass>(name.c_str(), size, folder ? WENX_ATTR_FOLDER : 0u,
                                                 UTCDateTimeFromUnixSeconds(1000), nullptr, nullptr, nullptr);
    entry->SetDisplayName(CString(name.c_str(), kPStringEncodingUTF8));
    list.Add(std::move(entry));
}

// The number is padded to two digits so that the order by name is also the order by number:
// file-03.txt sorts before file-12.txt.
QString RowFile(int i)
{
    return QString::asprintf("file-%02d.txt", i);
}

// Declared ahead because ChangeCase names the fixture in its function type, while the fixture
// needs ChangeCase as its parameter type.
class RowsChange;
// One change to the pane and the state expected after it. The change gets the fixture itself, so
// it can look rows up at the moment it runs.
struct ChangeCase {
    const char* what;
    std::function<void(RowsChange&)> change;
    std::set<QString> removed;       // rows no longer in the pane
    std::set<QString> selectedAfter; // of the chosen ones
    bool scrollKept = true;          // a new filter shows its rows from the top
};

class RowsChange : public ::testing::TestWithParam<ChangeCase> {
public:
    NFileBrowser* Pane() { return view->FBrowser(); }
    NBrowserModel* Model() { return Pane()->Model(); }
    NTypeHeadOutline* Outline() { return view->Browser(); }
    NFileBrowserRow* Row(const QString& path) { return Pane()->GetRowNamed(path); }

protected:
    // Builds the state that each test starts from: a shown pane sorted by name, filled, with dir-a
    // expanded. It does not call GetParam, so the unparameterised test below can use the same
    // fixture.
    void SetUp() override
    {
        view = std::make_unique<NBrowserView>(1, &doc);
        doc.left = Pane();
        Pane()->SetType(BT_REMOTE);
        Pane()->SortByColumnId(1, false);
        // The low height leaves far too little room for 42 top-level rows, which gives the scroll
        // bar a range to work with.
        view->resize(500, 200);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Two folders (dir-a with rows of its own, expanded) and 40 files
        // whose sizes run against their names.
        CFileInfoList first;
        AddEntry(first, "dir-a", 0, true);
        AddEntry(first, "dir-b", 0, true);
        // Sizes fall as numbers rise, from 1000 for file-00.txt to 961 for file-39.txt, so sorting
        // by ascending size really reverses the files instead of leaving them in place.
        for (int i = 0; i < 40; ++i)
            AddEntry(first, RowFile(i).toStdString(), static_cast<uint64_t>(1000 - i), false);
        ASSERT_TRUE(Pane()->MergeRow(Pane()->RootRow(), &first));
        NFileBrowserRow* dirA = Row("dir-a");
        ASSERT_NE(dirA, nullptr);
        CFileInfoList inner;
        AddEntry(inner, "in-1.txt", 5, false);
        AddEntry(inner, "in-2.dat", 9, false);
        AddEntry(inner, "in-3.txt", 7, false);
        dirA->UpdateChildren(&inner);
        // The rows of dir-a are in place before it is expanded, and the assertion below confirms
        // the start state that the later expansion check relies on.
        Outline()->ExpandRow(dirA);
        ASSERT_TRUE(Outline()->isExpanded(Model()->IndexForRow(dirA)));
    }

    // Every row the model shows below parent, depth first, as paths.
    QStringList Shown(const QModelIndex& parent = QModelIndex())
    {
        QStringList paths;
        // A row's path is added before the paths of its children, the same order PaneRows uses, so
        // the two lists can be compared directly.
        for (int i = 0; i < Model()->rowCount(parent); ++i) {
            const QModelIndex index = Model()->index(i, 0, parent);
            paths.append(Model()->RowForIndex(index)->RelativePath());
            paths.append(Shown(index));
        }
        return paths;
    }
    // The pane's own rows (the filter applied), in the same walk.
    QStringList PaneRows(NFileBrowserRow* parent)
    {
        QStringList paths;
        // The loop condition handles a null list, which ends the walk at a row that has no loaded
        // children.
        const NRowArray* shown = parent->LoadedChildren();
        for (size_t i = 0; shown && i < shown->size(); ++i) {
            paths.append((*shown)[i]->RelativePath());
            paths.append(PaneRows((*shown)[i].get()));
        }
        return paths;
    }
    std::set<QString> SelectedPaths()
    {
        // A set, because the selection model promises no order and the cases name only which rows
        // stay chosen.
        std::set<QString> paths;
        for (const QModelIndex& index : Outline()->selectionModel()->selectedRows())
            paths.insert(Model()->RowForIndex(index)->RelativePath());
        return paths;
    }

    // Declared before the view, which is given its address, so that it is destroyed after the
    // view.
    PaneTestDocument doc;
    std::unique_ptr<NBrowserView> view;
};

TEST_P(RowsChange, TellsTheStepsAndTheViewKeepsItsState)
{
    const ChangeCase& c = GetParam();
    CheckerComplaints checker;
    // In Warning mode the tester logs what it finds instead of failing, and the handler collects
    // it. The tester is created after checker so that the checks in its constructor are caught
    // too.
    QAbstractItemModelTester tester(Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // Some rows chosen (one inside the expanded folder), the list scrolled.
    for (const QString& path : {RowFile(3), RowFile(12), RowFile(30), QStringLiteral("dir-a/in-2.dat")})
        Outline()->selectionModel()->select(Model()->IndexForRow(Row(path)),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QScrollBar* bar = Outline()->verticalScrollBar();
    // With a smaller maximum, setValue(4) would be clamped and the later scroll check would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 4);
    bar->setValue(4);
    QApplication::processEvents();
    ASSERT_EQ(SelectedPaths().size(), 4u);

    // The spy starts after the setup, so it counts only resets caused by the change.
    QSignalSpy resets(Model(), &QAbstractItemModel::modelReset);
    c.change(*this);
    QApplication::processEvents();

    EXPECT_EQ(resets.count(), 0) << c.what;
    EXPECT_EQ(checker.Complaints(), QStringList()) << c.what;
    // Compares the model's tree with the pane's own rows, which catches a row that was moved or
    // dropped on one side only.
    EXPECT_EQ(Shown(), PaneRows(Pane()->RootRow())) << c.what;
    for (const QString& path : c.removed)
        EXPECT_EQ(Row(path), nullptr) << c.what << " " << path.toStdString();
    EXPECT_EQ(SelectedPaths(), c.selectedAfter) << c.what;
    const QModelIndex dirA = Model()->IndexForRow(Row("dir-a"));
    // The case that removes dir-a leaves no valid index, hence no expansion to check.
    if (dirA.isValid()) {
        EXPECT_TRUE(Outline()->isExpanded(dirA)) << c.what;
    }
    if (c.scrollKept) {
        EXPECT_EQ(bar->value(), 4) << c.what;
    }
}

// The rows chosen before each change.
const QString k03 = RowFile(3), k12 = RowFile(12), k30 = RowFile(30), kIn2 = QStringLiteral("dir-a/in-2.dat");

// Index 5 in the first case counts top-level rows only: dir-a, dir-b, file-00, file-01 and file-02
// come before file-03.txt, and the rows inside the expanded dir-a are not counted. In the filter
// cases a chosen row stays chosen only if its name matches: "1" keeps file-12.txt and drops
// file-03.txt, file-30.txt and in-2.dat.
const ChangeCase kChangeCases[] = {
    {"one row removed by its index",
     [](RowsChange& t) { t.Pane()->RemoveRowAtIndex(5); },
     {k03},
     {k12, k30, kIn2}},
    {"a row of the expanded folder removed",
     [](RowsChange& t) { t.Pane()->RemoveRow(t.Row(kIn2)); },
     {kIn2},
     {k03, k12, k30}},
    {"the expanded folder removed with its rows",
     [](RowsChange& t) { t.Pane()->RemoveRow(t.Row("dir-a")); },
     {"dir-a", kIn2},
     {k03, k12, k30}},
    {"a file removed", [](RowsChange& t) { t.Pane()->RemoveRow(t.Row(k12)); }, {k12}, {k03, k30, kIn2}},
    {"sorted by size", [](RowsChange& t) { t.Pane()->SortByColumnId(2, false); }, {}, {k03, k12, k30, kIn2}},
    {"sorted by name, descending",
     [](RowsChange& t) { t.Pane()->SortByColumnId(1, true); },
     {},
     {k03, k12, k30, kIn2}},
    {"the top rows sorted again",
     [](RowsChange& t) { t.Pane()->ReSortWithoutStoringSel(); },
     {},
     {k03, k12, k30, kIn2}},
    {"filtered", [](RowsChange& t) { t.Pane()->setIFilterString(QStringLiteral("1")); }, {}, {k12}, false},
    {"filtered to a row of the expanded folder",
     [](RowsChange& t) { t.Pane()->setIFilterString(QStringLiteral(".dat")); },
     {},
     {kIn2},
     false},
    {"filtered, then the filter cleared",
     [](RowsChange& t) {
         t.Pane()->setIFilterString(QStringLiteral("2"));
         // Clearing the filter brings the rows back but not their selection: "2" hid file-03.txt
         // and file-30.txt, so only file-12.txt and in-2.dat are still chosen.
         t.Pane()->setIFilterString(std::nullopt);
     },
     {},
     {k12, kIn2},
     false},
    {"filtered, then a shown row removed",
     [](RowsChange& t) {
         t.Pane()->setIFilterString(QStringLiteral("3"));
         // The row is looked up and removed while the filter is on. "3" leaves file-03.txt and
         // file-30.txt chosen, and the removal takes the second.
         t.Pane()->RemoveRow(t.Row(k30));
     },
     {k30},
     {k03},
     false},
};

// Each case runs on a newly built fixture, so no change affects the next.
INSTANTIATE_TEST_SUITE_P(Cases, RowsChange, ::testing::ValuesIn(kChangeCases));

// Every row removed at once leaves an empty outline, told as one removal.
TEST_F(RowsChange, AllRowsRemovedIsOneRemoval)
{
    CheckerComplaints checker;
    QAbstractItemModelTester tester(Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy resets(Model(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(Model(), &QAbstractItemModel::rowsRemoved);
    Pane()->RemoveAllRows();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(checker.Complaints(), QStringList());
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    // The signal carries parent, first and last. Two folders and 40 files make 42 top-level rows,
    // so the last index is 41; the three rows inside dir-a go with their parent and are not told
    // separately.
    EXPECT_EQ(removed.at(0).at(2).toInt(), 41);
    EXPECT_EQ(Model()->rowCount(), 0);
}
} // namespace
