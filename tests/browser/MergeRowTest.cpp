// How a new listing is merged into the rows of a pane: rows are matched by
// exact display name (local panes also by file number), unchanged rows keep
// their objects, and the result says whether the rows changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "browser/NFileBrowser.h"

namespace {
struct Entry {
    const char* name;
    uint64_t size = 0;
    int64_t time = 1000;
    uint64_t number = 0; // file number (local panes)
    bool folder = false;
};

FileInfoClass* MakeEntry(const Entry& e)
{
    auto* record = new FileInfoClass(e.name, e.size, e.folder ? WENX_ATTR_FOLDER : 0u,
                                     UTCDateTimeFromUnixSeconds(e.time), nullptr, nullptr, nullptr);
    record->SetDisplayName(CString(e.name, kPStringEncodingUTF8));
    record->iFileNumber = e.number;
    const std::string path = std::string("/data/") + e.name;
    record->SetPath(path.c_str());
    return record;
}

void Fill(CFileInfoList& list, const std::vector<Entry>& entries)
{
    for (const Entry& e : entries)
        list.Add(MakeEntry(e));
}

std::vector<std::string> Names(NFileBrowser& pane)
{
    std::vector<std::string> names;
    for (const NRowPtr& row : pane.Nodes())
        names.push_back(row->iName.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

struct MergeCase {
    const char* what;
    int32_t kind;
    std::vector<Entry> first;
    std::vector<Entry> second;
    bool changed;                         // the second merge's result
    std::vector<std::string> names;       // the rows afterwards
    std::vector<std::string> keptObjects; // rows that must be the same objects
};

// By what it is: printed as raw bytes, the padding would be read uninitialised.
void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.what;
}

class MergeRowTable : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeRowTable, SecondListing)
{
    const MergeCase& c = GetParam();
    NFileBrowser pane;
    pane.SetType(c.kind);
    CFileInfoList first;
    Fill(first, c.first);
    pane.MergeRow(pane.RootRow(), &first);
    std::map<std::string, NFileBrowserRow*> before;
    for (const NRowPtr& row : pane.Nodes())
        before[row->iName.toStdString()] = row.get();

    CFileInfoList second;
    Fill(second, c.second);
    EXPECT_EQ(pane.MergeRow(pane.RootRow(), &second), c.changed) << c.what;
    EXPECT_EQ(Names(pane), c.names) << c.what;
    for (const std::string& name : c.keptObjects) {
        const auto it = std::find_if(pane.Nodes().begin(), pane.Nodes().end(),
                                     [&](const NRowPtr& r) { return r->iName.toStdString() == name; });
        ASSERT_NE(it, pane.Nodes().end()) << c.what << ": " << name;
        EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](auto& p) { return p.second == it->get(); }))
            << c.what << ": row " << name << " was replaced";
    }
    // Every row's record lives in the pane's listing, once.
    EXPECT_EQ(pane.Listing()->GetCount(), static_cast<int32_t>(pane.Nodes().size())) << c.what;
    for (const NRowPtr& row : pane.Nodes())
        EXPECT_EQ(QString::fromStdU16String(row->iItemID()->DisplayName().Text()), row->iName) << c.what;
}

const MergeCase kCases[] = {
    {"the same listing again",
     BT_REMOTE,
     {{"a", 1}, {"b", 2}},
     {{"a", 1}, {"b", 2}},
     false,
     {"a", "b"},
     {"a", "b"}},
    {"a size changes", BT_REMOTE, {{"a", 1}, {"b", 2}}, {{"a", 5}, {"b", 2}}, true, {"a", "b"}, {"a", "b"}},
    {"a time changes", BT_REMOTE, {{"a", 1, 1000}}, {{"a", 1, 2000}}, true, {"a"}, {"a"}},
    {"an entry goes", BT_REMOTE, {{"a"}, {"b"}}, {{"b"}}, true, {"b"}, {"b"}},
    {"an entry comes", BT_REMOTE, {{"a"}}, {{"a"}, {"c"}}, true, {"a", "c"}, {"a"}},
    {"the parent entry never becomes a row", BT_REMOTE, {{"a"}}, {{".."}, {"a"}}, false, {"a"}, {"a"}},
    {"names match case-sensitively", BT_REMOTE, {{"a.txt"}}, {{"A.txt"}}, true, {"A.txt"}, {}},
    {".DS_Store changing alone is no change",
     BT_REMOTE,
     {{".DS_Store", 1, 1}, {"a"}},
     {{".DS_Store", 9, 9}, {"a"}},
     false,
     {".DS_Store", "a"},
     {".DS_Store", "a"}},
    {"a new .DS_Store is a change",
     BT_REMOTE,
     {{"a"}},
     {{"a"}, {".DS_Store"}},
     true,
     {".DS_Store", "a"},
     {"a"}},
    {"a file renamed outside keeps its row by file number",
     BT_LOCAL,
     {{"old", 3, 1000, 77}, {"b", 1, 1000, 5}},
     {{"new", 3, 1000, 77}, {"b", 1, 1000, 5}},
     true,
     {"b", "new"},
     {"b", "new"}},
    {"local rows match by name first",
     BT_LOCAL,
     {{"a", 1, 1000, 1}},
     {{"a", 1, 1000, 1}},
     false,
     {"a"},
     {"a"}},
    {"a local entry that went is dropped",
     BT_LOCAL,
     {{"a", 1, 1000, 1}, {"b", 1, 1000, 2}},
     {{"b", 1, 1000, 2}},
     true,
     {"b"},
     {"b"}},
};

INSTANTIATE_TEST_SUITE_P(Rules, MergeRowTable, ::testing::ValuesIn(kCases));

// The listings of folders on disk carry no file numbers: their rows match
// by name alone. A file that went takes no other row's name, so each row,
// and the choice on it, stays on its own file.
TEST(MergeRow, LocalRowsWithoutFileNumbersStayOnTheirFilesWhenOneGoes)
{
    NFileBrowser pane;
    pane.SetType(BT_LOCAL);
    CFileInfoList first;
    Fill(first, {{"alfa"}, {"beta"}, {"eeta"}, {"gamma"}});
    pane.MergeRow(pane.RootRow(), &first);
    std::map<std::string, NFileBrowserRow*> before;
    for (const NRowPtr& row : pane.Nodes())
        before[row->iName.toStdString()] = row.get();
    CFileInfoList second;
    Fill(second, {{"alfa"}, {"eeta"}, {"gamma"}});
    EXPECT_TRUE(pane.MergeRow(pane.RootRow(), &second));
    EXPECT_EQ(Names(pane), (std::vector<std::string>{"alfa", "eeta", "gamma"}));
    for (const char* name : {"alfa", "eeta", "gamma"}) {
        EXPECT_EQ(pane.GetRowNamed(name), before[name]) << name;
        EXPECT_EQ(std::string(before[name]->iItemID()->iPath.Value), std::string("/data/") + name);
    }
}

TEST(MergeRow, FirstListingAddsRowsButNotTheParentEntry)
{
    NFileBrowser pane;
    pane.SetType(BT_REMOTE);
    CFileInfoList listing;
    Fill(listing, {{".."}, {"a"}, {"b"}});
    EXPECT_TRUE(pane.MergeRow(pane.RootRow(), &listing));
    EXPECT_EQ(Names(pane), (std::vector<std::string>{"a", "b"}));
    // The new rows' entries moved into the pane's listing; ".." stays behind.
    EXPECT_EQ(listing.GetCount(), 1);
    EXPECT_STREQ(listing.iList->iEntry->iName.Value, "..");
    EXPECT_EQ(pane.Listing()->GetCount(), 2);
}

TEST(MergeRow, NoRowOrNoRowListingIsNoChange)
{
    NFileBrowser pane;
    pane.SetType(BT_REMOTE);
    CFileInfoList listing;
    Fill(listing, {{"a"}});
    EXPECT_FALSE(pane.MergeRow(nullptr, &listing));
    NRowPtr loose = NFileBrowserRow::InitWithBrowser(&pane);
    EXPECT_FALSE(pane.MergeRow(loose.get(), &listing));
    EXPECT_EQ(listing.GetCount(), 1);
}

TEST(MergeRow, DotDsStoreRecordTakesTheNewValuesAnyway)
{
    NFileBrowser pane;
    pane.SetType(BT_REMOTE);
    CFileInfoList first;
    Fill(first, {{".DS_Store", 1, 1}});
    pane.MergeRow(pane.RootRow(), &first);
    CFileInfoList second;
    Fill(second, {{".DS_Store", 9, 9}});
    EXPECT_FALSE(pane.MergeRow(pane.RootRow(), &second));
    EXPECT_EQ(pane.Nodes().front()->iItemID()->iSize, 9u);
}

TEST(MergeRow, SubfolderRowsMergeIntoTheirOwnListing)
{
    NFileBrowser pane;
    pane.SetType(BT_REMOTE);
    CFileInfoList top;
    Fill(top, {{"dir", 0, 1000, 0, true}});
    pane.MergeRow(pane.RootRow(), &top);
    NFileBrowserRow* dir = pane.Nodes().front().get();
    EXPECT_EQ(dir->iSize.toStdString(), "-");
    CFileInfoList inner;
    Fill(inner, {{"x"}, {"y"}});
    dir->UpdateChildren(&inner);
    ASSERT_TRUE(dir->iChildren);
    ASSERT_EQ(dir->iChildren->size(), 2u);
    EXPECT_EQ((*dir->iChildren)[1]->RelativePath().toStdString(), "dir/y");
    EXPECT_EQ(dir->iListing->GetCount(), 2);
    // The same children again: the folder's size text stays "-", no change.
    CFileInfoList again;
    Fill(again, {{"x"}, {"y"}});
    EXPECT_FALSE(pane.MergeRow(dir, &again));
}
} // namespace

// A row renamed in place (the edit gives the row its new name at once) keeps
// its object; the listing after the rename hands the record the new name, so
// that every later question or command names the row as it reads now.
TEST(MergeRow, ARowRenamedInPlaceTakesTheNewNameIntoItsRecord)
{
    for (const int32_t kind : {BT_REMOTE, BT_LOCAL}) {
        NFileBrowser pane;
        pane.SetType(kind);
        CFileInfoList first;
        Fill(first, {{"README.txt", 3, 1000, 7}, {"b", 1, 1000, 8}});
        pane.MergeRow(pane.RootRow(), &first);
        NFileBrowserRow* row = pane.GetRowNamed("README.txt");
        ASSERT_NE(row, nullptr);
        row->iName = QString::fromUtf8("LUEMINUT_ä.txt");
        CFileInfoList second;
        Fill(second, {{"LUEMINUT_ä.txt", 3, 1000, 7}, {"b", 1, 1000, 8}});
        pane.MergeRow(pane.RootRow(), &second);
        ASSERT_EQ(pane.GetRowNamed("LUEMINUT_ä.txt"), row) << kind;
        EXPECT_EQ(PStringToUTF8(row->iItemID()->DisplayName().Get()), "LUEMINUT_ä.txt") << kind;
        EXPECT_STREQ(row->iItemID()->iName.Value, "LUEMINUT_ä.txt") << kind;
    }
}
