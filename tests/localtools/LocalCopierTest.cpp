// The local copier against real trees on disk (and /dev/shm as a second
// volume), each result compared with what "cp -a" makes of the same source.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "CPortComm.h"
#include "HeadlessDispatcher.h"
#include "LocalTree.h"
#include "MainDispatcher.h"
#include "NLocalCopier.h"
#include "foundation/UserDefaults.h"

namespace fs = std::filesystem;
using tarvo::foundation::HeadlessDispatcher;
using tarvo::foundation::MainDispatcher;

namespace {

// One scripted reply to a question. The name travels only with a rename; the other answers leave
// it empty and are told apart by their code.
struct SAnswer {
    uint32_t code;
    std::string name; // a new name for 47
};

// Plays the user at the other end of the copier's port. Each question is logged first, then
// answered with the next entry of the queue, so a test sets answers before Run and reads asked,
// names and texts after it.
class ScriptedOwner : public CPortTarget {
public:
    void CocoaResponseHandler(const CPortMessage& message) override
    {
        // A count, not a flag: Run compares it with the value before its own start, so several
        // runs in one test can be told apart.
        if (message.id == WENX_MSG_FINISHED) ++finished;
        // Calling an empty std::function throws, and only a test that wants to act in the middle
        // of a copy sets this one.
        if (message.id == WENX_MSG_STATUS && onStatus) onStatus();
        if (message.id != WENX_MSG_QUESTION) return;
        const SQuestion* question = CPortComm::QuestionOf(message);
        asked.push_back(question->code);
        texts.push_back(question->Text());
        // A question without an overwrite record adds no name, so names can be shorter than asked
        // and the two must not be matched by index.
        if (const COverwriteRecord* record = question->Detail<COverwriteRecord>())
            names.push_back(PStringToUTF8((*record)[0].Get()));
        // With the queue used up, a question gets Cancel. An unexpected question therefore still
        // gets its reply, and it shows up as an extra entry in asked.
        SAnswer answer{WENX_ANSWER_CANCEL, {}};
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        CPortComm::QuestionPort(message)->SetAnswer(answer.code, static_cast<uint32_t>(answer.name.size()),
                                                    answer.name.data());
    }
    int finished = 0;
    std::function<void()> onStatus;
    std::deque<SAnswer> answers;
    std::vector<int32_t> asked;
    std::vector<std::string> names;
    std::vector<std::string> texts;
};

// Makes the missing parent folders and replaces any earlier contents. The stream is a temporary,
// so it is flushed and closed before the function returns.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Type, mode, modification time, bytes and link text of every item.
std::string Describe(const fs::path& root)
{
    std::ostringstream out;
    // The root comes first and stays first, which is why the sort below starts at the second
    // element. For a single file that range is empty.
    std::vector<fs::path> paths{root};
    // symlink_status looks at the link itself, so a root that is a link is described as a link and
    // not walked as the folder it points to.
    if (fs::is_directory(fs::symlink_status(root)))
        for (const auto& entry : fs::recursive_directory_iterator(root))
            paths.push_back(entry.path());
    // The directory iterator gives no fixed order; without sorting, two equal trees could give
    // different texts.
    std::sort(paths.begin() + 1, paths.end());
    for (const fs::path& path : paths) {
        // Zeroed so that a failed lstat prints mode 0 instead of whatever lay on the stack.
        struct stat st {};
        ::lstat(path.c_str(), &st);
        // Paths are relative to the root, so trees in different places or under different names
        // compare equal. fs::relative also resolves links: "link" pointing to a.txt opens its line
        // with "a.txt", and its own text follows the arrow. Modes are octal with the type bits, so
        // a file of mode 0640 prints 100640.
        out << fs::relative(path, root).string() << " " << std::oct << st.st_mode << std::dec << " ";
        // Times are compared by kind: a regular file to the nanosecond, a folder to the second,
        // and a link not at all.
        if (S_ISLNK(st.st_mode))
            out << "-> " << fs::read_symlink(path).string();
        else if (S_ISREG(st.st_mode))
            out << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " " << Read(path);
        else
            out << st.st_mtim.tv_sec;
        out << "\n";
    }
    return out.str();
}

// cp -a's copy of source, to compare against.
std::string Reference(const fs::path& source, const fs::path& scratch)
{
    const fs::path ref = scratch / "ref";
    // With the folder already there, cp would put the source inside it as ref/tree instead of
    // making ref the copy.
    fs::remove_all(ref);
    // The single quotes carry spaces through the shell, but a path that itself holds a single
    // quote would end them early. Callers must pass paths without one.
    const std::string command = "cp -a -- '" + source.string() + "' '" + ref.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The description is taken from the copy, not the source, so call this before a move takes the
    // source away. The scratch folder should lie outside the trees under test.
    return Describe(ref);
}

// Gives each test a fresh src and dst, a copier wired to the scripted owner, and Run, which starts
// a job and pumps the dispatcher until the owner has counted its end. A test then inspects the
// disk, the owner's logs and AllCopied.
class LocalCopierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Run waits by pumping this dispatcher, so it is installed before any job starts. TearDown
        // takes it out again because it dies with the fixture.
        MainDispatcher::Install(&dispatcher);
        // The process id keeps test processes that run at the same time apart; the removal after
        // it clears what an earlier process with the same id may have left.
        root = fs::temp_directory_path() / ("tarvo-copier-" + std::to_string(::getpid()));
        fs::remove_all(root);
        src = root / "src";
        dst = root / "dst";
        fs::create_directories(dst);
        Write(src / "tree" / "a.txt", "alpha");
        // 3 << 20 is 3,145,728 bytes, so the tree holds a file of 3 MiB beside a tiny one and an
        // empty one.
        Write(src / "tree" / "sub" / "b.bin", std::string(3 << 20, 'b'));
        Write(src / "tree" / "sub" / "empty", "");
        // The link text is relative, which lets the tests tell a link copied with its own text
        // from one rewritten to a full path.
        fs::create_symlink("a.txt", src / "tree" / "link");
        // Differs from the 0644 that the common umask of 022 would give a new file, so a copy that
        // loses the mode shows up in Describe.
        fs::permissions(src / "tree" / "a.txt", fs::perms(0640));
        Write(src / "f.txt", "file");
        copier.iPortComm()->SetTarget(&owner, &copier);
    }
    void TearDown() override
    {
        // The order matters: ask the job to stop, pump until it has ended or 20 seconds are over,
        // join, and only then uninstall the dispatcher. A test that failed halfway can get here
        // with a copy still running.
        copier.Abort();
        dispatcher.PumpUntil([this] { return !copier.CopyInProgress(); }, 20.0);
        copier.Join();
        MainDispatcher::Install(nullptr);
        // The defaults object is shared by the whole process, so a test that turned the warning
        // off would otherwise change the ones after it.
        tarvo::foundation::UserDefaults::Standard().SetBool("warnExisting", true);
        fs::remove_all(root);
        if (!shm.empty()) fs::remove_all(shm);
    }
    // True means that the job started and reported its end within 60 seconds, not that everything
    // was copied; AllCopied tells that. Without a destination folder the items are duplicated
    // beside themselves.
    bool Run(const std::vector<fs::path>& items, const std::optional<fs::path>& to, uint64_t type)
    {
        std::vector<std::string> paths;
        for (const fs::path& p : items)
            paths.push_back(p.string());
        // Read before the start, so that the end of this job is counted as new however early it
        // arrives.
        const int before = owner.finished;
        std::optional<std::string> folder;
        if (to) folder = to->string();
        if (!copier.MoveOrCopy(paths, folder, type)) return false;
        return dispatcher.PumpUntil([&] { return owner.finished > before; }, 60.0);
    }
    // A folder on another volume, or empty.
    fs::path OtherVolume()
    {
        struct stat a {};
        struct stat b {};
        // Equal device numbers mean one volume, where a move can be a plain rename. The caller
        // gets an empty path then, or when either stat fails, and skips its test.
        if (::stat("/dev/shm", &b) != 0 || ::stat(root.c_str(), &a) != 0 || a.st_dev == b.st_dev) return {};
        // Kept in the fixture because it lies outside root, so TearDown has to remove it
        // separately.
        shm = fs::path("/dev/shm") / ("tarvo-copier-" + std::to_string(::getpid()));
        fs::create_directories(shm);
        return shm;
    }

    // Members are destroyed in reverse order: the copier goes before the owner it was given as
    // target, and both go before the dispatcher.
    HeadlessDispatcher dispatcher;
    ScriptedOwner owner;
    NLocalCopier copier;
    fs::path root, src, dst, shm;
};

TEST_F(LocalCopierTest, CopyMatchesCpAndRefusesASecondStart)
{
    const std::string expected = Reference(src / "tree", root);
    // A file large enough that the copy still runs when the second start
    // comes, on a loaded machine too.
    {
        std::ofstream big(src / "big.bin", std::ios::binary);
        const std::string block(1 << 20, 'b');
        // 64 blocks of 1 MiB make the 67,108,864 bytes that are checked below as 64u << 20.
        for (int i = 0; i < 64; ++i)
            big << block;
    }
    std::vector<std::string> paths{(src / "big.bin").string(), (src / "tree").string(),
                                   (src / "f.txt").string()};
    ASSERT_TRUE(copier.MoveOrCopy(paths, dst.string(), NLocalCopier::kCopy));
    // The refused start asks for a move on purpose: had it been accepted, the sources would be
    // gone and the later check on src/tree would fail.
    EXPECT_FALSE(copier.MoveOrCopy(paths, dst.string(), NLocalCopier::kMove));
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return owner.finished == 1; }, 60.0));
    EXPECT_EQ(Describe(dst / "tree"), expected);
    EXPECT_EQ(Read(dst / "f.txt"), "file");
    EXPECT_EQ(fs::file_size(dst / "big.bin"), 64u << 20);
    EXPECT_TRUE(copier.AllCopied());
    EXPECT_TRUE(fs::exists(src / "tree"));
    EXPECT_TRUE(owner.asked.empty());
}

TEST_F(LocalCopierTest, MoveOnOneVolumeAndAcross)
{
    // Taken first, because the move leaves no source to copy. The same text serves both legs, as
    // the second move starts from the result of the first.
    const std::string expected = Reference(src / "tree", root);
    ASSERT_TRUE(Run({src / "tree"}, dst, NLocalCopier::kMove));
    EXPECT_EQ(Describe(dst / "tree"), expected);
    EXPECT_FALSE(fs::exists(src / "tree"));

    const fs::path other = OtherVolume();
    // Skipping here, after the first leg, keeps the checks on a single volume even on a machine
    // without a second one.
    if (other.empty()) GTEST_SKIP() << "no second volume";
    ASSERT_TRUE(Run({dst / "tree"}, other, NLocalCopier::kMove));
    EXPECT_EQ(Describe(other / "tree"), expected);
    EXPECT_FALSE(fs::exists(dst / "tree"));
    EXPECT_TRUE(copier.AllCopied());
}

TEST_F(LocalCopierTest, CrossVolumeMoveKeepsASourceNotCopiedWhole)
{
    const fs::path other = OtherVolume();
    if (other.empty()) GTEST_SKIP() << "no second volume";
    // A pipe cannot be copied: the folder does not go over whole.
    ASSERT_EQ(::mkfifo((src / "tree" / "sub" / "pipe").c_str(), 0600), 0);
    // Answers the one expected message, the report about the pipe. Any further question would get
    // Cancel and lengthen asked.
    owner.answers = {{WENX_ANSWER_REPLACE, {}}};
    ASSERT_TRUE(Run({src / "tree"}, other, NLocalCopier::kMove));
    EXPECT_EQ(owner.asked, std::vector<int32_t>{FtpServerText});
    // The source may go only once all of it has arrived. With the pipe left over, b.bin stays in
    // the source although it could be copied, and the partial tree is taken away from the other
    // volume.
    EXPECT_TRUE(fs::exists(src / "tree" / "sub" / "b.bin"));
    EXPECT_FALSE(fs::exists(other / "tree"));
    EXPECT_FALSE(copier.AllCopied());
}

TEST_F(LocalCopierTest, LinkAndDuplicates)
{
    // The link made in dst holds the full path of the source, so it resolves from any folder.
    ASSERT_TRUE(Run({src / "f.txt"}, dst, NLocalCopier::kLink));
    EXPECT_EQ(fs::read_symlink(dst / "f.txt"), src / "f.txt");
    // No destination means a duplicate next to the source. The number goes before the extension,
    // and the next free one is taken: the first run makes "f 1.txt", the second finds it and makes
    // "f 2.txt". The folder has no extension and becomes "tree 1".
    ASSERT_TRUE(Run({src / "f.txt"}, std::nullopt, NLocalCopier::kCopy));
    ASSERT_TRUE(Run({src / "f.txt"}, std::nullopt, NLocalCopier::kCopy));
    ASSERT_TRUE(Run({src / "tree"}, std::nullopt, NLocalCopier::kCopy));
    EXPECT_EQ(Read(src / "f 1.txt"), "file");
    EXPECT_EQ(Read(src / "f 2.txt"), "file");
    EXPECT_EQ(Describe(src / "tree 1"), Describe(src / "tree"));
    EXPECT_TRUE(owner.asked.empty());
}

TEST_F(LocalCopierTest, ALinkIsCopiedAsALinkToItsTarget)
{
    ASSERT_TRUE(Run({src / "tree" / "link"}, dst, NLocalCopier::kCopy));
    ASSERT_TRUE(fs::is_symlink(dst / "link"));
    // The text "a.txt" would point to nothing in dst, since a.txt is not there. A link copied as
    // an item of its own therefore gets the full path of its target.
    EXPECT_EQ(fs::read_symlink(dst / "link"), fs::canonical(src / "tree" / "a.txt"));
    // Inside a tree a link keeps its own text, as cp -a does.
    ASSERT_TRUE(Run({src / "tree"}, dst, NLocalCopier::kCopy));
    EXPECT_EQ(fs::read_symlink(dst / "tree" / "link"), "a.txt");
}

// The replace question, for a file and a folder that both exist.
struct SReplaceCase {
    const char* name;
    std::vector<SAnswer> answers;
    // The codes of the questions in order. Its length shows whether one answer covered both items
    // or each was asked about separately.
    std::vector<int32_t> asked;
    bool replaced; // the new contents arrived in both
};

// By name: printed as raw bytes, the padding would be read uninitialised.
void PrintTo(const SReplaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplaceTest : public LocalCopierTest, public ::testing::WithParamInterface<SReplaceCase> {};

TEST_P(ReplaceTest, AnswersHoldForFilesAndFolders)
{
    Write(dst / "f.txt", "old");
    // This file is not in the source. When the folder is replaced it must disappear, so the
    // comparison with cp's copy fails if the two folders are merged.
    Write(dst / "tree" / "old.txt", "old");
    owner.answers.assign(GetParam().answers.begin(), GetParam().answers.end());
    const std::string expected = Reference(src / "tree", root);
    // Items go last to first: the folder is asked about before the file.
    ASSERT_TRUE(Run({src / "f.txt", src / "tree"}, dst, NLocalCopier::kCopy));
    // The number of questions counts as much as their order: an answer for all must not lead to a
    // second one.
    EXPECT_EQ(owner.asked, GetParam().asked);
    if (GetParam().replaced) {
        EXPECT_EQ(Read(dst / "f.txt"), "file");
        EXPECT_EQ(Describe(dst / "tree"), expected);
    } else {
        EXPECT_EQ(Read(dst / "f.txt"), "old");
        EXPECT_EQ(Read(dst / "tree" / "old.txt"), "old");
        EXPECT_FALSE(fs::exists(dst / "tree" / "a.txt"));
    }
}

// An answer for all and Cancel each use up one question for two items, while Replace must be given
// twice. Resume does not fit this question and skips just the item at hand, so the file is still
// asked about. After Cancel the job still reports its end, or Run would time out.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReplaceTest,
    ::testing::Values(SReplaceCase{"ReplaceAll", {{WENX_ANSWER_REPLACE_ALL, {}}}, {FtpDirExistErr}, true},
                      SReplaceCase{"SkipAll", {{WENX_ANSWER_SKIP_ALL, {}}}, {FtpDirExistErr}, false},
                      SReplaceCase{"ReplaceEach",
                                   {{WENX_ANSWER_REPLACE, {}}, {WENX_ANSWER_REPLACE, {}}},
                                   {FtpDirExistErr, FtpFileExistErr},
                                   true},
                      SReplaceCase{"UnknownAnswerSkips",
                                   {{WENX_ANSWER_RESUME, {}}, {WENX_ANSWER_RESUME, {}}},
                                   {FtpDirExistErr, FtpFileExistErr},
                                   false},
                      SReplaceCase{"CancelEndsInOrder", {{WENX_ANSWER_CANCEL, {}}}, {FtpDirExistErr}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalCopierTest, ANewNameThatExistsAsksAgain)
{
    Write(dst / "f.txt", "old");
    Write(dst / "taken.txt", "taken");
    // The first answer leads to a name that is taken too, so the question comes back for
    // taken.txt, and the second answer gives a free one. names records that path as f.txt, then
    // taken.txt.
    owner.answers = {{WENX_ANSWER_RENAME, "taken.txt"}, {WENX_ANSWER_RENAME, "free.txt"}};
    ASSERT_TRUE(Run({src / "f.txt"}, dst, NLocalCopier::kCopy));
    EXPECT_EQ(owner.names, (std::vector<std::string>{"f.txt", "taken.txt"}));
    EXPECT_EQ(Read(dst / "f.txt"), "old");
    EXPECT_EQ(Read(dst / "taken.txt"), "taken");
    EXPECT_EQ(Read(dst / "free.txt"), "file");
}

TEST_F(LocalCopierTest, WithoutWarningExistingItemsAreReplaced)
{
    // Replaces without asking, as if each question had been answered with Replace. TearDown turns
    // the warning on again.
    tarvo::foundation::UserDefaults::Standard().SetBool("warnExisting", false);
    Write(dst / "tree" / "old.txt", "old");
    const std::string expected = Reference(src / "tree", root);
    ASSERT_TRUE(Run({src / "tree"}, dst, NLocalCopier::kCopy));
    EXPECT_TRUE(owner.asked.empty());
    EXPECT_EQ(Describe(dst / "tree"), expected);
}

TEST_F(LocalCopierTest, AStopMidTreeEndsWithNothingHalfMade)
{
    // 64 MiB in a single file gives the stop time to arrive while the tree is still being copied.
    Write(src / "tree" / "sub" / "big.bin", std::string(64 << 20, 'x'));
    // Stopped at the first file of the tree (the last item goes first).
    owner.onStatus = [this] { copier.Abort(); };
    // True even though the job was stopped: an aborted copy also sends its finished message, which
    // is what Run waits for.
    ASSERT_TRUE(Run({src / "f.txt", src / "tree"}, dst, NLocalCopier::kCopy));
    EXPECT_FALSE(copier.AllCopied());
    // The folder goes first and the stop falls within it, so the file's turn must not come.
    EXPECT_FALSE(fs::exists(dst / "f.txt"));
    EXPECT_FALSE(fs::exists(dst / "tree"));
    // Nothing under a temporary name is left behind.
    for (const auto& entry : fs::directory_iterator(dst))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// An item never replaces itself, and a folder never goes into itself,
// whatever the spelling of the destination (a link among its parents): the
// item is refused before any question and stays whole; an OK goes on with
// the other items, Cancel stops.
struct SSelfCase {
    const char* name;
    const char* item; // under src
    const char* to;   // "via" is a link to src; anything else lies under src
    uint64_t type;
    // The value of warnExisting. The refusal must come with it off as well, when existing items
    // are replaced without a question.
    bool warn;
    uint32_t answer;
    const char* text;
};

// By name: printed as raw bytes, the padding would be read uninitialised.
void PrintTo(const SSelfCase& c, std::ostream* os)
{
    *os << c.name;
}

class OntoItselfTest : public LocalCopierTest, public ::testing::WithParamInterface<SSelfCase> {};

TEST_P(OntoItselfTest, IsRefusedBeforeAnyQuestionAndKeepsTheItem)
{
    const SSelfCase& c = GetParam();
    const fs::path album = src / "Äänet 写真";
    Write(album / "kesä.txt", "summer");
    Write(album / "inner" / "yö.txt", "night");
    // A relative link to the album, lying beside it. Moving the link onto itself must be refused
    // for the link, not for the folder behind it.
    fs::create_symlink("Äänet 写真", src / "pikakuvake");
    // Through this link root/via/X and src/X are one item under two spellings, so comparing path
    // texts would not find the clash.
    fs::create_symlink(src, root / "via");
    Write(root / "other" / "g.txt", "other");
    tarvo::foundation::UserDefaults::Standard().SetBool("warnExisting", c.warn);
    const fs::path item = src / c.item;
    // An empty destination gives src with a trailing slash, the folder the item already lies in.
    const fs::path to = std::string(c.to) == "via" ? root / "via" : src / c.to;
    const std::string before = Describe(item);
    std::vector<std::string> namesBefore;
    for (const auto& entry : fs::directory_iterator(src))
        namesBefore.push_back(entry.path().filename().string());
    std::sort(namesBefore.begin(), namesBefore.end());

    // A second item goes first (items go last to first), unless it would land inside the item.
    const bool under = *c.to != '\0' && std::string(c.to).rfind(c.item, 0) == 0;
    std::vector<fs::path> items{item};
    // At the front of the list it is handled last, after the refusal, so its arrival shows whether
    // the job went on.
    if (!under) items.insert(items.begin(), root / "other" / "g.txt");
    owner.answers = {{c.answer, {}}};
    ASSERT_TRUE(Run(items, to, c.type));
    // Exactly one question, and it is the plain message: asking first whether to replace would
    // already be wrong here.
    EXPECT_EQ(owner.asked, std::vector<int32_t>{FtpServerText});
    ASSERT_FALSE(owner.texts.empty());
    EXPECT_EQ(owner.texts[0], c.text);
    EXPECT_EQ(Describe(item), before);
    EXPECT_EQ(Read(album / "kesä.txt"), "summer");
    EXPECT_EQ(Read(album / "inner" / "yö.txt"), "night");
    EXPECT_FALSE(copier.AllCopied());
    // Nothing new beside the item nor under it.
    std::vector<std::string> namesAfter;
    // g.txt is left out because it rightly lands in src when the destination is src itself or the
    // link to it.
    for (const auto& entry : fs::directory_iterator(src))
        if (entry.path().filename() != "g.txt") namesAfter.push_back(entry.path().filename().string());
    std::sort(namesAfter.begin(), namesAfter.end());
    EXPECT_EQ(namesAfter, namesBefore);
    EXPECT_FALSE(fs::exists(album / "Äänet 写真"));
    EXPECT_FALSE(fs::exists(album / "inner" / "Äänet 写真"));
    // The other item went on after OK only.
    if (!under) {
        // Replace is the OK of this message and lets g.txt through; Cancel must keep it out.
        EXPECT_EQ(fs::exists(to / "g.txt"), c.answer == WENX_ANSWER_REPLACE);
    }
}

constexpr const char* kItself = "“Äänet 写真” cannot replace itself: it stays where it is.";
constexpr const char* kFileItself = "“kesä.txt” cannot replace itself: it stays where it is.";
constexpr const char* kLinkItself = "“pikakuvake” cannot replace itself: it stays where it is.";
// The same words are expected for a move into a subfolder.
constexpr const char* kInto = "A folder cannot be copied into one of its own subfolders.";

// CopyIntoItself names the item as its own destination. The result would be a folder inside
// itself, so the subfolder text is expected there and not the one about replacing itself.
INSTANTIATE_TEST_SUITE_P(
    Roads, OntoItselfTest,
    ::testing::Values(SSelfCase{"MoveInItsOwnFolder", "Äänet 写真", "", NLocalCopier::kMove, true,
                                WENX_ANSWER_REPLACE, kItself},
                      SSelfCase{"MoveThroughALinkedParent", "Äänet 写真", "via", NLocalCopier::kMove, true,
                                WENX_ANSWER_REPLACE, kItself},
                      SSelfCase{"MoveWithoutWarning", "Äänet 写真", "", NLocalCopier::kMove, false,
                                WENX_ANSWER_REPLACE, kItself},
                      SSelfCase{"CopyThroughALinkedParent", "Äänet 写真", "via", NLocalCopier::kCopy, true,
                                WENX_ANSWER_REPLACE, kItself},
                      SSelfCase{"LinkOntoItself", "Äänet 写真/kesä.txt", "Äänet 写真", NLocalCopier::kLink,
                                true, WENX_ANSWER_REPLACE, kFileItself},
                      SSelfCase{"ASymbolicLinkMoved", "pikakuvake", "via", NLocalCopier::kMove, true,
                                WENX_ANSWER_REPLACE, kLinkItself},
                      SSelfCase{"CopyIntoItself", "Äänet 写真", "Äänet 写真", NLocalCopier::kCopy, true,
                                WENX_ANSWER_REPLACE, kInto},
                      SSelfCase{"MoveIntoItsSubfolder", "Äänet 写真", "Äänet 写真/inner", NLocalCopier::kMove,
                                true, WENX_ANSWER_REPLACE, kInto},
                      SSelfCase{"CancelStopsTheRest", "Äänet 写真", "", NLocalCopier::kMove, true,
                                WENX_ANSWER_CANCEL, kItself}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the helper

int Helper(const std::vector<std::string>& args)
{
    // Each argument is put in single quotes, so an empty one still reaches the helper as an
    // argument of its own. An argument must not contain a single quote.
    std::string command = TARVO_AUTHORIZE_TOOL;
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    command += " 2>/dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code. A helper ended by a signal gives -1,
    // which matches none of the expected codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LocalCopierTest, HelperRefusesBadVectors)
{
    const std::string f = (src / "f.txt").string();
    // Covers a relative source, an empty destination, a path with "..", missing and surplus
    // arguments, the root folder, a relative trash folder and an unknown verb. Each must end with
    // exit code 2.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"move", "f.txt", (dst / "g").string()},
                                               {"move", f, ""},
                                               {"move", f, (dst / ".." / "g").string()},
                                               {"move", f},
                                               {"remove", "/"},
                                               {"remove", ""},
                                               {"remove", f, f},
                                               {"trash", f, "relative"},
                                               {"unlink", f}})
        EXPECT_EQ(Helper(args), 2) << args.front() << " " << args.back();
    EXPECT_TRUE(fs::exists(f));
}

TEST_F(LocalCopierTest, HelperMovesTrashesAndRemovesWithoutFollowingLinks)
{
    const fs::path trash = root / "Trash";
    // Occupies the name in the trash, so the file trashed next must become "f.txt 1". Here the
    // number follows the extension, and the info file takes the same new name.
    Write(trash / "files" / "f.txt", "older");
    EXPECT_EQ(Helper({"trash", (src / "f.txt").string(), trash.string()}), 0);
    EXPECT_EQ(Read(trash / "files" / "f.txt"), "older");
    EXPECT_EQ(Read(trash / "files" / "f.txt 1"), "file");
    EXPECT_TRUE(fs::exists(trash / "info" / "f.txt 1.trashinfo"));

    fs::create_symlink(src / "tree", root / "via");
    EXPECT_EQ(Helper({"remove", (root / "via").string()}), 0);
    // symlink_status sees the link itself. A plain exists would follow it and also report a link
    // left dangling as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "via")));
    EXPECT_TRUE(fs::exists(src / "tree" / "a.txt"));

    // The second path is the full new name of the item, not a folder to put it into.
    EXPECT_EQ(Helper({"move", (src / "tree").string(), (dst / "moved").string()}), 0);
    EXPECT_TRUE(fs::exists(dst / "moved" / "sub" / "b.bin"));
    EXPECT_EQ(Helper({"remove", (dst / "moved").string()}), 0);
    EXPECT_FALSE(fs::exists(dst / "moved"));
}

} // namespace
