// The finder on real trees in a temporary folder: name patterns, text inside
// files (block borders, whole words, case), tags, hidden items, links and
// the owner's answers.
#include "CLocalFinder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"

namespace fs = std::filesystem;
using tarvo::foundation::HeadlessDispatcher;
using tarvo::foundation::MainDispatcher;

namespace {

// Answers each hit with `answer` once `stopAfter` hits were taken.
class HitOwner : public CPortTarget, public CPortOwner {
public:
    // Takes the finder's messages in place of a real owner. Finish messages are only counted; each
    // question is stored as a hit and answered at once, and other messages are ignored.
    void CocoaResponseHandler(const CPortMessage& message) override
    {
        if (message.id == WENX_MSG_FINISHED) ++finished;
        if (message.id != WENX_MSG_QUESTION) return;
        hits.push_back(CPortComm::QuestionOf(message)->Text());
        // The hit is already stored when this compares, so stopAfter = 3 gives `answer` to the
        // third hit and to later ones. The default SIZE_MAX is never reached, so every hit then
        // gets WENX_ANSWER_REPLACE.
        const uint32_t code = hits.size() >= stopAfter ? answer : WENX_ANSWER_REPLACE;
        CPortComm::QuestionPort(message)->SetAnswer(code, 0, nullptr);
    }
    std::vector<std::string> hits;
    int finished = 0;
    size_t stopAfter = SIZE_MAX;
    uint32_t answer = WENX_ANSWER_REPLACE;
};

// Joins a finder, its owner and a dispatcher that the test pumps by hand. Search runs a whole
// search over the tree, while Contains asks about the text of a single file without a walk.
class LocalFinder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dispatcher is installed and bound to the test's thread before the finder gets a
        // target to report to.
        MainDispatcher::Install(&iDispatcher);
        iDispatcher.BindToCurrentThread();
        iFinder.iCocoa.SetTarget(&iOwner, &iOwner);
    }
    void TearDown() override
    {
        // Taken down in reverse order: the finder loses its target before the dispatcher goes
        // away.
        iFinder.iCocoa.SetTarget(nullptr, nullptr);
        MainDispatcher::Install(nullptr);
    }
    std::string Root() const { return iDir.path().toStdString(); }
    std::string Path(const std::string& name) const { return Root() + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const
    {
        // Creates missing parent folders, so "sub/deep.txt" needs no separate step. An existing
        // file is replaced, which lets Contains reuse "scan" for each case.
        fs::create_directories(fs::path(Path(name)).parent_path());
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // The hits of one search, relative to the root, sorted.
    std::set<std::string> Search(const char* pattern, uint8_t sub = 1, uint8_t hidden = 0)
    {
        // Clearing the hits and the finish count lets one test run several searches, each waiting
        // for exactly one finish message.
        iOwner.hits.clear();
        iOwner.finished = 0;
        iFinder.SetRootPath(Root());
        const uint8_t options[3] = {sub, hidden, 0};
        EXPECT_TRUE(iFinder.Start(CString(pattern, kPStringEncodingUTF8), options));
        // Waits for both the finish message and the end of the run, for up to 30 seconds. Pumping
        // is what lets the owner's handler run during the wait.
        EXPECT_TRUE(iDispatcher.PumpUntil([&] { return iOwner.finished == 1 && iFinder.iDone.Get(); }, 30.0));
        std::set<std::string> names;
        for (const std::string& hit : iOwner.hits)
            names.insert(hit.substr(Root().size() + 1));
        return names;
    }
    bool Contains(const std::string& bytes, const char* text, bool caseSensitive, bool whole)
    {
        Write("scan", bytes);
        iFinder.SetContentSearch(text, caseSensitive, whole, false);
        return iFinder.FileContainsText(Path("scan").c_str());
    }

    QTemporaryDir iDir;
    HeadlessDispatcher iDispatcher;
    HitOwner iOwner;
    // Declared last and so destroyed first, while the owner and the dispatcher still exist.
    CLocalFinder iFinder;
};

using Names = std::set<std::string>;

TEST_F(LocalFinder, NamePatternsMatchAnywhereInOrder)
{
    for (const char* name :
         {"notes.txt.bak", "ab", "abb", "Readme.TXT", "sub/deep.txt", "sub/other", ".hidden.txt"})
        Write(name, "x");
    // Patterns are not tied to the ends of a name, so "*.txt" also finds notes.txt.bak, and case
    // is ignored. The parts must follow one another without sharing characters: "ab*b" finds abb
    // but not ab, which has no second b. An empty pattern matches every item that is not hidden,
    // folders included.
    const struct {
        const char* pattern;
        uint8_t sub, hidden;
        Names found;
    } cases[] = {
        {"*.txt", 1, 0, {"notes.txt.bak", "Readme.TXT", "sub/deep.txt"}},
        {"txt", 1, 0, {"notes.txt.bak", "Readme.TXT", "sub/deep.txt"}},
        {"txt", 0, 0, {"notes.txt.bak", "Readme.TXT"}},
        {"txt", 1, 1, {"notes.txt.bak", "Readme.TXT", "sub/deep.txt", ".hidden.txt"}},
        {"ab*b", 1, 0, {"abb"}},
        {"", 1, 0, {"notes.txt.bak", "ab", "abb", "Readme.TXT", "sub", "sub/deep.txt", "sub/other"}},
        {"*", 0, 0, {"notes.txt.bak", "ab", "abb", "Readme.TXT", "sub"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Search(c.pattern, c.sub, c.hidden), c.found) << c.pattern;
    // The counts of the last search: four files and one folder.
    EXPECT_EQ(iFinder.ResultText(), "4 1");
}

TEST_F(LocalFinder, TextInsideFiles)
{
    const size_t kBlock = CLocalFinder::kBlockSize;
    // One byte short of a block, so in pad + "ab" the a is the last byte of the first block and
    // the b the first byte of the second.
    const std::string pad(kBlock - 1, '.');
    // Padding of kBlock - 3 puts three bytes of the text before the block border. "needle" is then
    // split in half, while "cat" ends exactly at the border and the byte that decides whether the
    // word ends there comes from the next block. In "aaab" the third a breaks the match for "aab",
    // and the search must resume one byte after the first start. The literal with \xE9 is split in
    // two because the c and a of "cat" would otherwise be read as more hex digits.
    const struct {
        std::string bytes;
        const char* text;
        bool caseSensitive, whole, found;
        const char* what;
    } cases[] = {
        {"aab", "ab", false, false, true, "after a broken partial match"},
        {"aaab", "aab", true, false, true, "restart inside a partial match"},
        {pad + "ab", "ab", false, false, true, "begins in the last byte of the first block"},
        {std::string(kBlock - 3, '.') + "needle", "needle", true, false, true, "straddles two blocks"},
        {std::string(kBlock, '.') + "needle", "needle", true, false, true, "begins the second block"},
        {std::string(3 * kBlock + 17, 'n') + "needle", "needle", true, false, true, "after many near misses"},
        {std::string(2 * kBlock, '.'), "needle", true, false, false, "nowhere"},
        {"Needle", "needle", true, false, false, "case respected"},
        {"NEEDLE", "needle", false, false, true, "case ignored"},
        {"a cat.", "cat", false, true, true, "a word before a full stop"},
        {"cat", "cat", false, true, true, "the whole file"},
        {"concatenate", "cat", false, true, false, "inside a word"},
        {"cat1", "cat", false, true, false, "a digit after"},
        {"1cat", "cat", false, true, false, "a digit before"},
        {"\xE9"
         "cat\xC3\xA9",
         "cat", false, true, true, "bytes above 127 are borders"},
        {"cats and cat", "cat", false, true, true, "a later occurrence counts"},
        {std::string(kBlock - 3, ' ') + "cats", "cat", false, true, false, "word goes on in the next block"},
        {std::string(kBlock - 3, ' ') + "cat ", "cat", false, true, true, "word ends in the next block"},
        {std::string(kBlock - 3, ' ') + "cat", "cat", false, true, true, "word ends the file at a block end"},
        {std::string(kBlock - 1, 'x') + " cat", "cat", false, true, true,
         "border is the first block's last byte"},
        {std::string(kBlock, 'x') + "cat", "cat", false, true, false, "no border across the blocks"},
        {"", "cat", false, false, false, "empty file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Contains(c.bytes, c.text, c.caseSensitive, c.whole), c.found) << c.what;
}

TEST_F(LocalFinder, ContentSearchReportsOnlyFilesThatHoldTheText)
{
    Write("a.txt", "one needle here");
    Write("b.txt", "nothing");
    Write("sub/c.log", "NEEDLE");
    // The target holds the text, so link.txt would be among the hits if the link were read
    // through.
    ASSERT_EQ(::symlink("a.txt", Path("link.txt").c_str()), 0); // never read through
    // Opening a pipe for reading blocks until a writer comes, so a finder that opened this one
    // could hang.
    ASSERT_EQ(::mkfifo(Path("pipe.txt").c_str(), 0600), 0);     // never opened
    iFinder.SetContentSearch("needle", false, false, false);
    EXPECT_EQ(Search(""), (Names{"a.txt", "sub/c.log"}));
    // A null text turns the content search off, and the link is then found by its name alone.
    iFinder.SetContentSearch(nullptr, false, false, false);
    EXPECT_EQ(Search("link"), (Names{"link.txt"}));
}

TEST_F(LocalFinder, TagsMatchWhenTheTextNamesOne)
{
    Write("blue.txt", "no text");
    Write("green.txt", "no text");
    Write("plain.txt", "no text");
    // The lengths 10 and 5 count just the characters, without a closing zero byte. A file system
    // without user attributes skips the test.
    if (::setxattr(Path("blue.txt").c_str(), "user.xdg.tags", "work, Blue", 10, 0) != 0)
        GTEST_SKIP() << "no user attributes here";
    ASSERT_EQ(::setxattr(Path("green.txt").c_str(), "user.xdg.tags", "green", 5, 0), 0);
    // The stored list is split at the comma and the space after it is dropped.
    EXPECT_EQ(CLocalFinder::TagNames(Path("blue.txt").c_str()), (std::vector<std::string>{"work", "Blue"}));
    EXPECT_TRUE(CLocalFinder::TagNames(Path("plain.txt").c_str()).empty());

    // The files contain neither word, so a hit can only come from a tag. Blue is one of the words
    // in the text; green is not.
    iFinder.SetContentSearch("Red Blue", false, false, true);
    EXPECT_EQ(Search("txt"), (Names{"blue.txt"}));
    iFinder.SetContentSearch("Red Blue", false, false, false); // tags off
    EXPECT_EQ(Search("txt"), Names{});
    iFinder.SetContentSearch("", false, false, true); // an empty text never matches
    EXPECT_EQ(Search("txt"), Names{});
}

TEST_F(LocalFinder, AnswerOtherThanOneStopsAndStillFinishes)
{
    for (int i = 0; i < 20; ++i)
        Write("f" + std::to_string(i), "x");
    // The first two hits get the answer to go on, the third gets the cancel. So the owner sees
    // three hits, but the result counts two files and no folder.
    iOwner.stopAfter = 3;
    iOwner.answer = WENX_ANSWER_CANCEL;
    EXPECT_EQ(Search("f").size(), 3u);
    EXPECT_EQ(iOwner.finished, 1);
    EXPECT_EQ(iFinder.ResultText(), "2 0"); // the stopping hit is not counted
}

TEST_F(LocalFinder, StopRequestEndsTheWalk)
{
    for (int i = 0; i < 50; ++i)
        Write("f" + std::to_string(i), "x");
    // Every hit now gets `answer`, but that is still WENX_ANSWER_REPLACE, so the answers never end
    // the walk; only the stop request does.
    iOwner.stopAfter = 0;
    iFinder.SetRootPath(Root());
    const uint8_t options[3] = {1, 0, 0};
    ASSERT_TRUE(iFinder.Start(CString("f", kPStringEncodingUTF8), options));
    ASSERT_TRUE(iDispatcher.PumpUntil(
        [&] {
            // The condition is checked while pumping, so the stop is requested when exactly one
            // hit has come in. The finish message must still arrive afterwards, or the wait fails.
            if (iOwner.hits.size() == 1) iFinder.RequestStop();
            return iOwner.finished == 1;
        },
        30.0));
    EXPECT_LT(iOwner.hits.size(), 50u);
}

} // namespace
