// A refresh of a pane's folder tells the outline which rows went, came and
// changed, never a model reset: the selection, the expanded folders and the
// scroll position stay without being saved and restored.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <set>

#include "NFormat.h"
#include "browser/NBrowserModel.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "tests/browser/PaneTestDocument.h"

namespace {
struct Item {
    std::string name;
    uint64_t size = 0;
    bool folder = false;
};
using Items = std::vector<Item>;

void Fill(CFileInfoList& list, const Items& items)
{
    for (const Item& item : items) {
        auto entry =
            std::make_unique<FileInfoClass>(item.name.c_str(), item.size, item.folder ? WENX_ATTR_FOLDER : 0u,
                                            UTCDateTimeFromUnixSeconds(1000), nullptr, nullptr, nullptr);
        entry->SetDisplayName(CString(item.name.c_str(), kPStringEncodingUTF8));
        list.Add(std::move(entry));
    }
}

std::string FileName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "file-%03d.txt", i);
    return name;
}

// The folder the pane shows first: two folders and files of distinct sizes,
// numbered 0, step, 2 step and on.
Items FirstListing(int files, int step)
{
    Items items{{"..", 0, true}, {"dir-1a", 0, true}, {"dir-1b", 0, true}};
    for (int i = 0; i < files * step; i += step)
        items.push_back({FileName(i), static_cast<uint64_t>(100 + i)});
    return items;
}

struct RefreshCase {
    const char* what;
    int files;             // in the first listing
    std::set<int> gone;    // files that are not listed again
    std::set<int> come;    // new files
    std::set<int> resized; // files listed with a new size
    int sortColumn = 1;    // 1 name, 2 size
    const char* filter = nullptr;
    int step = 1; // the first listing's files: 0, step, 2 step...
};

// By what it is: printed as raw bytes, the padding would be read uninitialised.
void PrintTo(const RefreshCase& c, std::ostream* os)
{
    *os << c.what;
}

// from, from + step, ... up to to.
std::set<int> Numbers(int from, int to, int step)
{
    std::set<int> numbers;
    for (int i = from; i <= to; i += step)
        numbers.insert(i);
    return numbers;
}

class RefreshSignals : public ::testing::TestWithParam<RefreshCase> {
protected:
    void SetUp() override
    {
        view = std::make_unique<NBrowserView>(1, &doc);
        doc.left = Pane();
        Pane()->SetType(BT_REMOTE);
        view->resize(500, 200);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    NFileBrowser* Pane() { return view->FBrowser(); }
    NBrowserModel* Model() { return Pane()->Model(); }
    NTypeHeadOutline* Outline() { return view->Browser(); }

    std::set<QString> SelectedNames()
    {
        std::set<QString> names;
        for (const QModelIndex& index : Outline()->selectionModel()->selectedRows())
            names.insert(Model()->RowForIndex(index)->RelativePath());
        return names;
    }

    // The names the model shows below parent, in its order.
    QStringList Shown(const QModelIndex& parent = QModelIndex())
    {
        QStringList names;
        for (int i = 0; i < Model()->rowCount(parent); ++i)
            names.append(Model()->data(Model()->index(i, 0, parent)).toString());
        return names;
    }

    PaneTestDocument doc;
    std::unique_ptr<NBrowserView> view;
};

TEST_P(RefreshSignals, NoResetAndTheViewKeepsItsState)
{
    const RefreshCase& c = GetParam();
    Pane()->SortByColumnId(c.sortColumn, false);
    if (c.filter) Pane()->setIFilterString(QString::fromLatin1(c.filter));
    CFileInfoList first;
    Fill(first, FirstListing(c.files, c.step));
    ASSERT_TRUE(Pane()->MergeRow(Pane()->RootRow(), &first));

    // dir-1a is expanded with its own rows.
    NFileBrowserRow* dirA = Pane()->GetRowNamed("dir-1a");
    ASSERT_NE(dirA, nullptr);
    CFileInfoList inner;
    Fill(inner, {{"in-1a"}, {"in-1b"}});
    dirA->UpdateChildren(&inner);
    Outline()->ExpandRow(dirA);
    ASSERT_TRUE(Outline()->isExpanded(Model()->IndexForRow(dirA)));

    // Some rows chosen, the list scrolled.
    for (int i : {3, 6, 7, 12})
        Outline()->selectionModel()->select(Model()->index(i, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QModelIndex current = Model()->index(7, 0);
    Outline()->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    const NFileBrowserRow* currentRow = Model()->RowForIndex(current);
    const std::string currentName = currentRow->iName.toStdString();
    QScrollBar* bar = Outline()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 6) << c.what;
    bar->setValue(5);
    QApplication::processEvents();
    std::set<QString> selected = SelectedNames();

    // The same folder again: some files went, some came, some changed.
    Items again = FirstListing(c.files, c.step);
    for (Item& item : again)
        for (int i : c.resized)
            if (item.name == FileName(i)) item.size = 5000 - static_cast<uint64_t>(i);
    std::erase_if(again, [&](const Item& item) {
        return std::any_of(c.gone.begin(), c.gone.end(), [&](int i) { return item.name == FileName(i); });
    });
    for (int i : c.come)
        again.push_back({FileName(i), static_cast<uint64_t>(100 + i)});
    for (int i : c.gone)
        selected.erase(QString::fromStdString(FileName(i)));

    QSignalSpy resets(Model(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(Model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(Model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(Model(), &QAbstractItemModel::dataChanged);
    CFileInfoList second;
    Fill(second, again);
    EXPECT_TRUE(Pane()->MergeRow(Pane()->RootRow(), &second)) << c.what;
    QApplication::processEvents();

    EXPECT_EQ(resets.count(), 0) << c.what;
    int removedRows = 0;
    for (const QList<QVariant>& signal : removed)
        removedRows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
    int insertedRows = 0;
    for (const QList<QVariant>& signal : inserted)
        insertedRows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
    const auto shownByFilter = [&](const auto& numbers) {
        return static_cast<int>(std::count_if(numbers.begin(), numbers.end(), [&](int i) {
            return !c.filter || QString::fromStdString(FileName(i)).contains(QLatin1String(c.filter));
        }));
    };
    EXPECT_EQ(removedRows, shownByFilter(c.gone)) << c.what;
    EXPECT_EQ(insertedRows, shownByFilter(c.come)) << c.what;
    EXPECT_EQ(changed.isEmpty(), c.resized.empty()) << c.what;

    // The rows the model shows are the pane's rows, in the pane's order.
    QStringList expected;
    for (const NRowPtr& row : *Pane()->RootRow()->Children())
        expected.append(row->iName);
    EXPECT_EQ(Shown(), expected) << c.what;
    const NFileBrowser::SortContext ctx = Pane()->MakeSortContext();
    const NRowArray& rows = Pane()->Nodes();
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(NFileBrowser::Compare(rows[i - 1].get(), rows[i].get(), ctx), 0) << c.what << " at " << i;
    for (int i : c.resized) {
        const NFileBrowserRow* row = Pane()->GetRowNamed(QString::fromStdString(FileName(i)));
        if (row) {
            EXPECT_EQ(Model()->data(Model()->IndexForRow(row, 1)).toString(), ConvertSize(5000 - i))
                << c.what;
        }
    }

    // The view kept its state.
    EXPECT_EQ(SelectedNames(), selected) << c.what;
    const QModelIndex dirAIndex = Model()->IndexForRow(dirA);
    ASSERT_TRUE(dirAIndex.isValid()) << c.what;
    EXPECT_TRUE(Outline()->isExpanded(dirAIndex)) << c.what;
    EXPECT_EQ(Shown(dirAIndex), (QStringList{"in-1a", "in-1b"})) << c.what;
    EXPECT_EQ(bar->value(), 5) << c.what;
    if (std::none_of(c.gone.begin(), c.gone.end(), [&](int i) { return FileName(i) == currentName; })) {
        EXPECT_EQ(Model()->RowForIndex(Outline()->selectionModel()->currentIndex()), currentRow) << c.what;
    }
}

const RefreshCase kRefreshCases[] = {
    {"a few files change size", 60, {}, {}, {4, 9, 30}},
    {"files come and go", 60, {2, 20, 40}, {70, 71, 72}, {}},
    {"files come, go and change together", 60, {5, 6}, {80}, {10, 11}},
    {"sorted by size: changed rows move", 60, {}, {}, {3, 8, 15}, 2},
    {"sorted by size: rows come, go and move", 60, {9, 21}, {90, 91}, {4, 30}, 2},
    {"many scattered files go at once", 100, Numbers(21, 99, 2), {}, {}},
    {"many files come at once, between the others", 60, {}, Numbers(1, 79, 2), {}, 1, nullptr, 2},
    {"a filter shows only matching rows", 60, {3, 13, 14}, {113, 120}, {21}, 1, "1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefreshSignals, ::testing::ValuesIn(kRefreshCases));

// A first listing of a folder is one insert of all its rows.
TEST_F(RefreshSignals, FirstListingIsOneInsert)
{
    QSignalSpy resets(Model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(Model(), &QAbstractItemModel::rowsInserted);
    CFileInfoList first;
    Fill(first, FirstListing(30, 1));
    ASSERT_TRUE(Pane()->MergeRow(Pane()->RootRow(), &first));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 31); // two folders and 30 files, no ".."
    EXPECT_EQ(Shown().size(), 32);
    // The entries moved into the pane's listing: what is left is "..".
    EXPECT_EQ(first.GetCount(), 1);
    EXPECT_EQ(Pane()->Listing()->GetCount(), 32);
}
} // namespace
