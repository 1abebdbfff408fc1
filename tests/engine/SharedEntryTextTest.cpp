// The texts that the entries of a listing share (owner, group, permissions)
// and the display names made from the name: right after copies, after an
// edit of one entry, and with entries used from two threads at once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CFileInfoList.h"
#include "FileInfoClass.h"
#include "ListingParser.h"
#include "SharedText.h"
#include "SharedTextPool.h"
#include "TextConversion.h"

namespace {

std::string Shown(const FileInfoClass& e)
{
    return e.HasDisplayName() ? PStringToUTF8(e.DisplayName().Get()) : "<none>";
}

// A UNIX listing of count files, alternating two owners and two modes.
std::vector<std::string> Lines(int count, const char* prefix = "file")
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(std::string(i % 2 ? "-rw-r--r--" : "-rwxr-x---") + "   1 " +
                        (i % 2 ? "anna" : "ben") + "  staff  " + std::to_string(100 + i) + " Jan  5 12:34 " +
                        prefix + "-" + std::to_string(i));
    return lines;
}

bool Parse(ListingParser& parser, const std::vector<std::string>& lines, CFileInfoList& list)
{
    for (const std::string& line : lines)
        if (!parser.ParseListing(line.c_str(), &list)) return false;
    return true;
}

ListingParser Utf8Parser()
{
    SListingSettings settings;
    settings.showLinks = true;
    settings.converter = GetUTF8ReaderConverter();
    return ListingParser(settings);
}

std::vector<FileInfoClass> Entries(CFileInfoList& list)
{
    std::vector<FileInfoClass> out;
    for (SFileInfo* node = list.iList; node; node = node->iNext)
        out.push_back(*node->iEntry);
    return out;
}

TEST(SharedEntryText, EntriesOfAListingShareTheirTextsAndCopiesStayRight)
{
    ListingParser parser = Utf8Parser();
    CFileInfoList list;
    ASSERT_TRUE(Parse(parser, Lines(4), list));
    std::vector<FileInfoClass> e = Entries(list);
    ASSERT_EQ(e.size(), 4u);

    EXPECT_TRUE(e[0].iUser.SharesWith(e[2].iUser));
    EXPECT_TRUE(e[1].iPerm.SharesWith(e[3].iPerm));
    EXPECT_TRUE(e[0].iGroup.SharesWith(e[1].iGroup));
    EXPECT_FALSE(e[0].iUser.SharesWith(e[1].iUser));
    EXPECT_STREQ(e[0].iUser.Get(), "ben");
    EXPECT_STREQ(e[1].iUser.Get(), "anna");
    EXPECT_STREQ(e[0].iPerm.Get(), "-rwxr-x---");

    // A copy shares; an edit of the copy (or of the original) touches only
    // the entry edited.
    FileInfoClass copy(e[0]);
    EXPECT_TRUE(copy.iUser.SharesWith(e[0].iUser));
    copy.iUser = "carl";
    copy.iPerm = static_cast<const char*>(nullptr);
    e[2].iGroup = "wheel";
    EXPECT_STREQ(copy.iUser.Get(), "carl");
    EXPECT_TRUE(copy.iPerm.IsNull());
    EXPECT_STREQ(e[0].iUser.Get(), "ben");
    EXPECT_STREQ(e[2].iUser.Get(), "ben");
    EXPECT_STREQ(e[0].iPerm.Get(), "-rwxr-x---");
    EXPECT_STREQ(e[0].iGroup.Get(), "staff");
    EXPECT_STREQ(e[2].iGroup.Get(), "wheel");
    EXPECT_STREQ(list.iList->iEntry->iGroup.Get(), "staff");

    // The texts outlive the listing and its parser.
    FileInfoClass kept(e[1]);
    list.RemoveAll();
    e.clear();
    parser = Utf8Parser();
    EXPECT_STREQ(kept.iUser.Get(), "anna");
    EXPECT_STREQ(kept.iPerm.Get(), "-rw-r--r--");
}

TEST(SharedEntryText, SharedTextStates)
{
    SharedText null;
    SharedText empty("");
    SharedText space(" ");
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(null.Get(), nullptr);
    EXPECT_TRUE(null == ""); // null and the empty text compare equal, as XString's do
    EXPECT_FALSE(empty.IsNull());
    EXPECT_STREQ(empty.Get(), "");
    EXPECT_TRUE(space == " ");
    EXPECT_EQ(space.GetLength(), 1);

    SharedTextPool pool;
    EXPECT_TRUE(pool.Get(" ").SharesWith(SharedText::Space()));
    EXPECT_TRUE(pool.Get("").SharesWith(SharedText::Empty()));
    EXPECT_TRUE(pool.Get(static_cast<const char*>(nullptr)).IsNull());
    EXPECT_TRUE(pool.Get("root").SharesWith(pool.Get(std::string("root"))));

    // A pool keeps a bounded number of texts; the rest are still right.
    for (size_t i = 0; i < SharedTextPool::kMaxTexts + 10; ++i)
        pool.Get("user" + std::to_string(i));
    EXPECT_EQ(pool.Size(), SharedTextPool::kMaxTexts);
    const std::string late = "user" + std::to_string(SharedTextPool::kMaxTexts + 5);
    EXPECT_STREQ(pool.Get(late).Get(), late.c_str());
    const std::string longText(SharedTextPool::kMaxLength + 1, 'x');
    EXPECT_EQ(pool.Get(longText).View(), longText);
}

// What a listing line shows as the display name, and what each entry keeps
// when its name is changed afterwards.
TEST(SharedEntryText, DisplayNamesFromTheName)
{
    struct Case {
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {"-rw-r--r--   1 a  b  1 Jan  5 12:34 plain.txt", "plain.txt"},
        {"-rw-r--r--   1 a  b  1 Jan  5 12:34 caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
        {"lrwxrwxrwx   1 a  b  1 Jan  5 12:34 link -> target", "link"},
        {"-rw-r--r--   1 a  b  1 Jan  5 12:34 with space", "with space"},
    };
    for (const Case& c : cases) {
        ListingParser parser = Utf8Parser();
        CFileInfoList list;
        ASSERT_TRUE(parser.ParseListing(c.line, &list)) << c.line;
        FileInfoClass& entry = *list.iList->iEntry;
        EXPECT_EQ(Shown(entry), c.shown) << c.line;
        EXPECT_TRUE(entry.DisplayNameEquals(PStringCreateWithUTF8(c.shown))) << c.line;
        EXPECT_NE(list.FindByCName(PStringCreateWithUTF8(c.shown)), nullptr) << c.line;

        FileInfoClass copy(entry);
        EXPECT_EQ(Shown(copy), c.shown) << c.line;
        // A name changed after KeepDisplayName leaves the display name.
        copy.KeepDisplayName();
        copy.iName = "/full/path/other";
        EXPECT_EQ(Shown(copy), c.shown) << c.line;
        EXPECT_EQ(Shown(entry), c.shown) << c.line;
    }

    // A name of plain ASCII reads as its display name, and the reading
    // follows the name; bytes above 0x7F give none.
    FileInfoClass plain("a.txt", 1, 0, UTCDateTime(), nullptr, nullptr, nullptr);
    EXPECT_EQ(Shown(plain), "a.txt");
    plain.iName = "b.txt";
    EXPECT_EQ(Shown(plain), "b.txt");
    FileInfoClass latin("caf\xe9", 1, 0, UTCDateTime(), nullptr, nullptr, nullptr);
    EXPECT_FALSE(latin.HasDisplayName());
    EXPECT_FALSE(latin.DisplayNameEquals(PStringCreate(u"caf")));

    // A display name set equal to the name's reading, then another.
    FileInfoClass set("x", 1, 0, UTCDateTime(), nullptr, nullptr, nullptr);
    set.SetDisplayName(PStringCreate(u"x"));
    EXPECT_EQ(Shown(set), "x");
    set.SetDisplayName(PStringCreate(u"shown"));
    set.iName = "y";
    EXPECT_EQ(Shown(set), "shown");
    set.SetDisplayName(CString());
    EXPECT_FALSE(set.HasDisplayName());

    // Set with a null name keeps the display name as it read.
    FileInfoClass reset("old", 1, 0, UTCDateTime(), nullptr, nullptr, nullptr);
    reset.Set(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(reset.iName.Value, "");
    EXPECT_EQ(Shown(reset), "old");
}

// A worker parses listings while the main thread copies, reads and drops the
// entries of the last one: the shared texts' counts are changed from both
// threads at once (ThreadSanitizer runs this test too).
TEST(SharedEntryText, EntriesUsedFromTwoThreads)
{
    constexpr int kRounds = 20;
    constexpr int kEntries = 200;
    ListingParser parser = Utf8Parser();
    std::vector<CFileInfoList*> handed(kRounds, nullptr);
    std::vector<bool> ready(kRounds, false);
    std::mutex lock;
    std::condition_variable changed;

    std::thread worker([&] {
        for (int round = 0; round < kRounds; ++round) {
            auto* list = new CFileInfoList;
            const bool parsed = Parse(parser, Lines(kEntries), *list);
            // Copies made and dropped on the worker while the main thread
            // holds copies of the last listing.
            std::vector<FileInfoClass> mine = Entries(*list);
            mine.clear();
            std::lock_guard<std::mutex> hold(lock);
            handed[round] = parsed ? list : nullptr;
            if (!parsed) delete list;
            ready[round] = true;
            changed.notify_all();
        }
    });
    struct Joined {
        std::thread& thread;
        ~Joined() { thread.join(); }
    } joined{worker};

    int checked = 0;
    for (int round = 0; round < kRounds; ++round) {
        CFileInfoList* list = nullptr;
        {
            std::unique_lock<std::mutex> hold(lock);
            ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(30), [&] { return ready[round]; }));
            list = handed[round];
        }
        ASSERT_NE(list, nullptr);
        std::vector<FileInfoClass> copies = Entries(*list);
        delete list;
        ASSERT_EQ(copies.size(), static_cast<size_t>(kEntries));
        for (int i = 0; i < kEntries; ++i) {
            const FileInfoClass& e = copies[static_cast<size_t>(i)];
            ASSERT_STREQ(e.iUser.Get(), i % 2 ? "anna" : "ben");
            ASSERT_STREQ(e.iPerm.Get(), i % 2 ? "-rw-r--r--" : "-rwxr-x---");
            ASSERT_EQ(Shown(e), "file-" + std::to_string(i));
            ++checked;
        }
        copies.front().iUser = "edited";
        EXPECT_STREQ(copies[2].iUser.Get(), "ben");
    }
    EXPECT_EQ(checked, kRounds * kEntries);
}

} // namespace
