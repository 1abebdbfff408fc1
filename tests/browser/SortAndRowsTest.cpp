// The pane's order of rows and the texts rows derive from their records.
#include <gtest/gtest.h>

#include "browser/NFileBrowser.h"

namespace {
// Builds pane rows from short item records, sorts them with NFileBrowser::Compare and checks the
// resulting names, then checks the size texts and relative paths of single rows. MakeRow turns an
// Item into a FileInfoClass and lets the pane make the row for it; Sorted sends a whole list
// through that and a stable sort. The rows are handed raw pointers, while the records belong to a
// vector that the test keeps beside the pane, so that vector has to live for as long as the rows
// are read.
struct Item {
    const char* name;
    uint64_t size;
    uint32_t attrib = 0;
    int64_t time = 1000;
};

// The record moves into keep before a row points at it. When keep grows it moves only the
// unique_ptrs, so the addresses given to earlier rows stay valid.
NRowPtr MakeRow(NFileBrowser& pane, std::vector<std::unique_ptr<FileInfoClass>>& keep, const Item& item)
{
    keep.push_back(std::make_unique<FileInfoClass>(
        item.name, item.size, item.attrib, UTCDateTimeFromUnixSeconds(item.time), nullptr, nullptr, nullptr));
    keep.back()->SetDisplayName(CString(item.name, kPStringEncodingUTF8));
    // A fresh array for each call: front() is then the row just made, and an empty array means
    // AddRow made none.
    NRowArray array;
    pane.AddRow(keep.back().get(), array, pane.RootRow());
    if (array.empty()) { // ".." makes no row through AddRow; build it by hand
        NRowPtr row = NFileBrowserRow::InitWithBrowser(&pane);
        row->iName = QString::fromUtf8(item.name);
        row->setIItemID(keep.back().get());
        return row;
    }
    return array.front();
}

std::vector<std::string> Sorted(const std::vector<Item>& items, NFileBrowser::SortContext ctx)
{
    NFileBrowser pane;
    pane.SetType(BT_REMOTE);
    std::vector<std::unique_ptr<FileInfoClass>> keep;
    NRowArray rows;
    for (const Item& item : items)
        rows.push_back(MakeRow(pane, keep, item));
    // The three-way result becomes a strict less-than; with <= a row would count as less than
    // itself, which the sort does not allow. Rows that compare equal keep their input order, so a
    // missing tie-break shows up as a result that depends on the listing.
    std::stable_sort(rows.begin(), rows.end(), [&](const NRowPtr& a, const NRowPtr& b) {
        return NFileBrowser::Compare(a.get(), b.get(), ctx) < 0;
    });
    std::vector<std::string> names;
    for (const NRowPtr& row : rows)
        names.push_back(row->iName.toStdString());
    return names;
}

// Two files share size 10 to force a tie, names mix upper and lower case, and App carries both the
// folder and the package flag: the orders expected below place it among the files when folders
// come first.
const std::vector<Item> kItems = {
    {"b.txt", 10},
    {"..", 0, WENX_ATTR_FOLDER},
    {"Zeta", 0, WENX_ATTR_FOLDER},
    {"a.txt", 10},
    {"big", 99},
    {"alpha", 0, WENX_ATTR_FOLDER},
    {"App", 5, WENX_ATTR_FOLDER | WENX_ATTR_PACKAGE},
};

// Case does not decide here: alpha comes before Zeta although a byte compare would put the capital
// first, and App lands between a.txt and b.txt.
TEST(PaneOrder, ByNameFoldersFirstParentEntryOnTop)
{
    NFileBrowser::SortContext ctx;
    ctx.column = 1;
    EXPECT_EQ(Sorted(kItems, ctx),
              (std::vector<std::string>{"..", "alpha", "Zeta", "a.txt", "App", "b.txt", "big"}));
}

// Descending reverses only inside each group. The files run 99, 10, 10, 5, and the two folders,
// both of size 0, swap to Zeta, alpha.
TEST(PaneOrder, BySizeDescendingKeepsParentAndFoldersOnTop)
{
    NFileBrowser::SortContext ctx;
    ctx.column = 2;
    ctx.descending = true;
    // Equal sizes (a.txt, b.txt) fall back to the name, in reverse order too.
    EXPECT_EQ(Sorted(kItems, ctx),
              (std::vector<std::string>{"..", "Zeta", "alpha", "big", "b.txt", "a.txt", "App"}));
}

// Only the parent entry keeps a fixed place; the other folders are compared by name like files.
TEST(PaneOrder, WithoutFoldersFirstFoldersMix)
{
    NFileBrowser::SortContext ctx;
    ctx.column = 1;
    ctx.folderFirst = false;
    EXPECT_EQ(Sorted(kItems, ctx),
              (std::vector<std::string>{"..", "a.txt", "alpha", "App", "b.txt", "big", "Zeta"}));
}

TEST(PaneOrder, TiesOfEveryColumnFallBackToTheNameSoTheOrderIsTotal)
{
    // Equal times, kinds or permissions: the order does not depend on the
    // order the listing came in.
    const std::vector<Item> one = {{"c", 1, 0, 5}, {"a", 1, 0, 5}, {"b", 1, 0, 5}, {"B", 1, 0, 5}};
    const std::vector<Item> other = {{"B", 1, 0, 5}, {"b", 1, 0, 5}, {"a", 1, 0, 5}, {"c", 1, 0, 5}};
    for (int column : {1, 2, 3, 4, 5}) {
        NFileBrowser::SortContext ctx;
        ctx.column = column;
        EXPECT_EQ(Sorted(one, ctx), Sorted(other, ctx)) << "column " << column;
        // B and b differ only in case, yet they need a fixed order as well: the capital comes
        // first, whichever of the two was listed first.
        EXPECT_EQ(Sorted(one, ctx), (std::vector<std::string>{"a", "B", "b", "c"})) << "column " << column;
    }
}

// Compares each row with every row, itself included. A row against itself must give 0, the only
// number equal to its own negative.
TEST(PaneOrder, ComparatorIsAntisymmetric)
{
    NFileBrowser pane;
    std::vector<std::unique_ptr<FileInfoClass>> keep;
    NRowArray rows;
    for (const Item& item : kItems)
        rows.push_back(MakeRow(pane, keep, item));
    // Rows without a name (never from a listing the parser accepts) keep the
    // order strict too.
    for (int i = 0; i < 2; ++i) {
        keep.push_back(std::make_unique<FileInfoClass>("", 7, 0, UTCDateTimeFromUnixSeconds(1000), nullptr,
                                                       nullptr, nullptr));
        // Two such rows with equal records, so that one nameless row also meets another: a
        // comparator that called both "less" would fail here.
        NRowPtr row = NFileBrowserRow::InitWithBrowser(&pane);
        row->setIItemID(keep.back().get());
        rows.push_back(std::move(row));
    }
    for (int column : {1, 2, 3, 4, 5})
        for (bool descending : {false, true}) {
            NFileBrowser::SortContext ctx;
            ctx.column = column;
            ctx.descending = descending;
            for (const NRowPtr& a : rows)
                for (const NRowPtr& b : rows)
                    EXPECT_EQ(NFileBrowser::Compare(a.get(), b.get(), ctx),
                              -NFileBrowser::Compare(b.get(), a.get(), ctx))
                        << a->iName.toStdString() << " " << b->iName.toStdString() << " col " << column;
        }
}

TEST(RowTexts, SizesOfFoldersLinksAndVideos)
{
    NFileBrowser pane;
    pane.SetType(BT_REMOTE);
    std::vector<std::unique_ptr<FileInfoClass>> keep;
    EXPECT_EQ(MakeRow(pane, keep, {"f", 0, WENX_ATTR_FOLDER})->iSize.toStdString(), "-");
    EXPECT_EQ(MakeRow(pane, keep, {"bucket", 0, WENX_ATTR_BUCKET})->iSize.toStdString(), "-");
    EXPECT_EQ(MakeRow(pane, keep, {"l", 4096, WENX_ATTR_FOLDER | WENX_ATTR_LINK})->iSize.toStdString(), "-");
    // A folder that has a size shows it; the link above has the same 4096 and still shows a dash.
    EXPECT_NE(MakeRow(pane, keep, {"f2", 4096, WENX_ATTR_FOLDER})->iSize.toStdString(), "-");
    CServerInfo video;
    video.iProtocol = 12;
    pane.SetConnectInfo(video);
    // With this connect info the size counts as seconds: 3725 = 1 * 3600 + 2 * 60 + 5.
    EXPECT_EQ(MakeRow(pane, keep, {"v", 3725})->iSize.toStdString(), "01:02:05");
    // Hours do not wrap at a day: 90000 / 3600 = 25.
    EXPECT_EQ(MakeRow(pane, keep, {"w", 90000})->iSize.toStdString(), "25:00:00");
    EXPECT_EQ(NBrowser::ConvertSizeToTime(59).toStdString(), "00:00:59");
    EXPECT_EQ(NBrowser::ConvertSizeToTime(90061).toStdString(), "25:01:01");
}

TEST(RowPaths, RelativePathsAndCopies)
{
    NFileBrowser pane;
    pane.SetType(BT_REMOTE);
    std::vector<std::unique_ptr<FileInfoClass>> keep;
    keep.push_back(
        std::make_unique<FileInfoClass>("a", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, nullptr, nullptr));
    keep.back()->SetDisplayName(CString("a", kPStringEncodingUTF8));
    NFileBrowserRow* a = pane.AddRow(keep.back().get());
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->iExpandable);
    // The child array has to exist before b is added, because the call below dereferences it.
    a->iChildren = std::make_shared<NRowArray>();
    keep.push_back(std::make_unique<FileInfoClass>("b", 1, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    keep.back()->SetDisplayName(CString("b", kPStringEncodingUTF8));
    NFileBrowserRow* b = pane.AddRow(keep.back().get(), *a->iChildren, a);
    EXPECT_EQ(pane.RootRow()->RelativePath().toStdString(), "");
    EXPECT_EQ(a->RelativePath().toStdString(), "a");
    EXPECT_EQ(b->RelativePath().toStdString(), "a/b");
    // The copy has no parent to build a path from, so its name takes the whole relative path
    // "a/b"; it still refers to the same record as b.
    NRowPtr copy = NFileBrowserRow::InitWithFileBrowserRow(*b);
    EXPECT_EQ(copy->iName.toStdString(), "a/b");
    EXPECT_EQ(copy->pParent, nullptr);
    EXPECT_EQ(copy->RelativePath().toStdString(), "a/b");
    EXPECT_EQ(copy->iItemID(), b->iItemID());
}
} // namespace
