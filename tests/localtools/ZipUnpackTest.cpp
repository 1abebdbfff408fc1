// Extraction: whole archives and chosen entries, existing items, passwords,
// and archives built to escape the destination.
#include <sys/stat.h>

#include "LocalTree.h"
#include "ZipTestSupport.h"
#include "foundation/UserDefaults.h"

using namespace ziptest;

namespace {

// Runs real extractions of a small source tree into dest. The archives are made anew by each test,
// and the setting that controls the replace question is put back around each one.
class ZipUnpackTest : public ZipFixture {
protected:
    void SetUp() override
    {
        // The base comes first, because root is set there.
        ZipFixture::SetUp();
        src = root / "src";
        dest = root / "dest";
        fs::create_directories(dest);
        Write(src / "top.txt", "top");
        Write(src / "doc" / "a.txt", "alpha");
        Write(src / "doc" / "deep" / "b.txt", "beta");
        Write(src / "docs" / "c.txt", "gamma");
        tarvo::foundation::UserDefaults::Standard().SetBool("warnExisting", true);
    }
    void TearDown() override
    {
        // The setting is shared by the whole process. TearDown also runs after a failed assertion,
        // so a test that switched it off cannot affect the next one.
        tarvo::foundation::UserDefaults::Standard().SetBool("warnExisting", true);
        ZipFixture::TearDown();
    }
    // x.<ext> of the source tree made by Debian's tools.
    fs::path Make(const std::string& ext)
    {
        // The stem matters: a whole archive named x.<ext> is expected to come out in a folder
        // named x.
        const fs::path archive = root / ("x." + ext);
        const std::string names = " top.txt doc docs";
        if (ext == "zip") {
            // zip stores names as given on its command line, so it runs inside src; tar gets the
            // same effect from -C.
            Shell("cd " + Quote(src.string()) + " && zip -qr " + Quote(archive.string()) + names);
        } else {
            // Gives -czf for tgz, -cjf for tbz and plain -cf for tar.
            const std::string filter = ext == "tgz" ? "z" : ext == "tbz" ? "j" : "";
            Shell("tar -c" + filter + "f " + Quote(archive.string()) + " -C " + Quote(src.string()) + names);
        }
        return archive;
    }
    // Without a list the whole archive is extracted; a list names a file of chosen entries. True
    // means that the job ended, not that it extracted anything, so tests check the disk as well.
    bool Unpack(const fs::path& archive, const std::optional<std::string>& list, int action = NZIP::kUnpackTo)
    {
        zip.SetFile(archive.string());
        return Wait(zip.UnpackFile(list, dest.string(), action));
    }
    // Nothing of the private working folder stays behind.
    void ExpectNoWorkingFolder()
    {
        // rfind from position 0 can match only at the start: ".zip-ab" gives 0 and fails, while
        // "a.zip-b" gives npos and passes.
        for (const auto& entry : fs::directory_iterator(dest))
            EXPECT_NE(entry.path().filename().string().rfind(".zip-", 0), 0u) << entry.path();
    }
    fs::path src, dest;
};

TEST_F(ZipUnpackTest, WholeArchiveTwiceGivesXThenX1)
{
    for (const char* ext : {"zip", "tar", "tgz", "tbz"}) {
        // Emptied for each format, so that the first result is named x again and not x 2.
        fs::remove_all(dest);
        fs::create_directories(dest);
        const fs::path archive = Make(ext);
        ASSERT_TRUE(Unpack(archive, std::nullopt)) << ext;
        // The second run finds x taken. It must pick "x 1" without a question, even though
        // warnExisting is on.
        ASSERT_TRUE(Unpack(archive, std::nullopt)) << ext;
        // In sorted order "/" comes before "s", so the whole of doc/ stands ahead of docs/.
        const std::vector<std::string> tree{"doc/",  "doc/a.txt",  "doc/deep/", "doc/deep/b.txt",
                                            "docs/", "docs/c.txt", "top.txt"};
        EXPECT_EQ(Tree(dest / "x"), tree) << ext;
        EXPECT_EQ(Tree(dest / "x 1"), tree) << ext;
        EXPECT_EQ(Read(dest / "x 1" / "doc" / "deep" / "b.txt"), "beta");
        struct stat st {};
        ASSERT_EQ(::stat((dest / "x").c_str(), &st), 0);
        // 0055 covers read and search for group and others. A folder left at 0700 gives 0 here;
        // 0755 gives 055.
        EXPECT_NE(st.st_mode & 0055, 0u) << "the result is not left private";
        ExpectNoWorkingFolder();
        EXPECT_TRUE(document.asked.empty());
    }
}

TEST_F(ZipUnpackTest, ChosenEntriesLandDirectlyInTheDestination)
{
    for (const char* ext : {"zip", "tgz"}) {
        fs::remove_all(dest);
        fs::create_directories(dest);
        const fs::path archive = Make(ext);
        ASSERT_TRUE(List(archive));
        // A chosen file loses its parent folders and arrives as b.txt, while a chosen folder keeps
        // its own name and brings its content.
        ASSERT_TRUE(Unpack(archive, ListFile({"doc/deep/b.txt", "docs/"}))) << ext;
        EXPECT_EQ(Tree(dest), (std::vector<std::string>{"b.txt", "docs/", "docs/c.txt"})) << ext;
        EXPECT_EQ(Read(dest / "b.txt"), "beta");
    }
}

TEST_F(ZipUnpackTest, ExistingItemsAskSkipOrReplace)
{
    // Each case starts with a.txt and top.txt present and c.txt absent, so at most two questions
    // can come. In the first case Skip goes to a.txt and Replace to top.txt: questions follow the
    // order of the list, although zip was given top.txt first.
    const struct {
        const char* title;
        std::vector<SAnswer> answers;
        size_t questions;
        const char* a; // doc/a.txt afterwards
        const char* top;
        // c.txt clashes with nothing, so skipping the others must not hold it back; Cancel must.
        bool cExtracted;
    } cases[] = {
        {"skip one, replace one",
         {{WENX_ANSWER_SKIP, {}}, {WENX_ANSWER_REPLACE, {}}},
         2,
         "old a",
         "top",
         true},
        {"replace all", {{WENX_ANSWER_REPLACE_ALL, {}}}, 1, "alpha", "top", true},
        {"skip all", {{WENX_ANSWER_SKIP_ALL, {}}}, 1, "old a", "old top", true},
        {"cancel", {{WENX_ANSWER_CANCEL, {}}}, 1, "old a", "old top", false},
    };
    const fs::path archive = Make("zip");
    for (const auto& c : cases) {
        fs::remove_all(dest);
        // Write makes dest again after the removal above.
        Write(dest / "a.txt", "old a");
        Write(dest / "top.txt", "old top");
        document.asked.clear();
        // Assigning also drops answers that an earlier case left unused.
        document.answers.assign(c.answers.begin(), c.answers.end());
        ASSERT_TRUE(List(archive));
        ASSERT_TRUE(Unpack(archive, ListFile({"doc/a.txt", "top.txt", "docs/c.txt"}))) << c.title;
        EXPECT_EQ(document.asked.size(), c.questions) << c.title;
        EXPECT_EQ(document.asked[0], FtpFileExistErr);
        EXPECT_EQ(Read(dest / "a.txt"), c.a) << c.title;
        EXPECT_EQ(Read(dest / "top.txt"), c.top) << c.title;
        EXPECT_EQ(fs::exists(dest / "c.txt"), c.cExtracted) << c.title;
        ExpectNoWorkingFolder();
    }
    // An existing folder asks the folder question.
    fs::remove_all(dest);
    // The folder is empty, yet its mere existence must raise the question, with a code different
    // from that for files.
    fs::create_directories(dest / "docs");
    document.asked.clear();
    document.answers = {{WENX_ANSWER_REPLACE, {}}};
    ASSERT_TRUE(Unpack(archive, ListFile({"docs/"})));
    EXPECT_EQ(document.asked, std::vector<int32_t>{FtpDirExistErr});
    EXPECT_EQ(Read(dest / "docs" / "c.txt"), "gamma");
}

TEST_F(ZipUnpackTest, AFailedExtractionKeepsTheItemChosenForReplacing)
{
    // A gzip tar cut short: its entry cannot be read whole.
    Write(src / "big.bin", std::string(1 << 20, 'x'));
    // Random bytes hardly compress, while the megabyte of one letter shrinks to almost nothing.
    // Nearly all of the archive is therefore noise.bin, its first entry, and a cut at half the
    // length falls inside it.
    Shell("head -c 300000 /dev/urandom > " + Quote((src / "noise.bin").string()));
    const fs::path whole = root / "whole.tgz";
    Shell("tar -czf " + Quote(whole.string()) + " -C " + Quote(src.string()) + " noise.bin big.bin");
    const fs::path cut = root / "cut.tgz";
    const std::string bytes = Read(whole);
    Write(cut, bytes.substr(0, bytes.size() / 2));
    // The item that Replace is answered for. It has to survive, so the old file may go only once
    // the new one has been read whole.
    Write(dest / "noise.bin", "keep me");
    document.answers = {{WENX_ANSWER_REPLACE, {}}};
    // The job still has to report its end, although the archive cannot be read through.
    ASSERT_TRUE(Unpack(cut, ListFile({"noise.bin", "big.bin"})));
    EXPECT_EQ(Read(dest / "noise.bin"), "keep me");
    EXPECT_FALSE(fs::exists(dest / "big.bin"));
    ExpectNoWorkingFolder();
}

TEST_F(ZipUnpackTest, WarnExistingOffReplacesWithoutAsking)
{
    tarvo::foundation::UserDefaults::Standard().SetBool("warnExisting", false);
    // The clash is real, so the empty list of questions below shows the effect of the setting.
    Write(dest / "top.txt", "old top");
    ASSERT_TRUE(Unpack(Make("tar"), ListFile({"top.txt"})));
    EXPECT_TRUE(document.asked.empty());
    EXPECT_EQ(Read(dest / "top.txt"), "top");
}

// An entry never replaces the archive it comes from, nor a folder that
// holds it, with or without the replace question: the person is told first,
// the other entries come out after OK, Cancel stops.
TEST_F(ZipUnpackTest, TheArchiveAndAFolderHoldingItAreNeverReplaced)
{
    const fs::path box = root / "Laatikko ä";
    const fs::path archive = box / "paketti.tar";
    fs::create_directories(box);
    ASSERT_TRUE(MakeArchive(archive, "tar",
                            {{"paketti.tar", 'f', "member", 0644},
                             {"Laatikko ä/", 'd', "", 0755},
                             {"Laatikko ä/kesä.txt", 'f', "summer", 0644},
                             {"top.txt", 'f', "top", 0644}}));
    // Kept for a comparison after each case; the archive holds an entry with its own file name,
    // whose content is "member".
    const std::string bytes = Read(archive);
    const struct {
        const char* title;
        bool warn;
        // The destination decides what is at risk: in box the entry paketti.tar meets the archive,
        // in root the folder entry meets box, which holds the archive.
        fs::path into;
        std::string entry;
        // The name as the message shows it, without the slash that marks a folder in the list.
        std::string name;
        uint32_t answer;
    } cases[] = {
        {"the archive itself", true, box, "paketti.tar", "paketti.tar", WENX_ANSWER_REPLACE},
        {"without the question", false, box, "paketti.tar", "paketti.tar", WENX_ANSWER_REPLACE},
        {"its folder", true, root, "Laatikko ä/", "Laatikko ä", WENX_ANSWER_REPLACE},
        {"cancelled", true, box, "paketti.tar", "paketti.tar", WENX_ANSWER_CANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        tarvo::foundation::UserDefaults::Standard().SetBool("warnExisting", c.warn);
        // Removes the result of the case before, so that a top.txt found afterwards comes from
        // this run and raises no question of its own.
        fs::remove(c.into / "top.txt");
        document.asked.clear();
        document.texts.clear();
        // A single answer is enough, since one message is expected. Any code but Cancel stands for
        // OK here.
        document.answers = {{c.answer, {}}};
        ASSERT_TRUE(List(archive));
        ASSERT_TRUE(Wait(zip.UnpackFile(ListFile({c.entry, "top.txt"}), c.into.string(), NZIP::kUnpackTo)));
        // The same single message is expected with warnExisting on or off, and no replace question
        // beside it.
        EXPECT_EQ(document.asked, std::vector<int32_t>{FtpServerText});
        EXPECT_EQ(document.texts, std::vector<std::string>{"“" + c.name +
                                                           "” is, or holds, the archive being extracted: it "
                                                           "cannot be replaced."});
        EXPECT_EQ(Read(archive), bytes);
        // The refusal covers the content of the folder too: its file must not be merged into the
        // existing one.
        EXPECT_FALSE(fs::exists(box / "kesä.txt"));
        EXPECT_EQ(fs::exists(c.into / "top.txt"), c.answer == WENX_ANSWER_REPLACE);
    }
}

TEST_F(ZipUnpackTest, PasswordAskedAgainWhenWrong)
{
    const fs::path archive = root / "x.zip";
    Shell("cd " + Quote(src.string()) + " && zip -qr -P secret " + Quote(archive.string()) + " top.txt doc");
    // A password travels as the text of a Replace answer.
    document.answers = {{WENX_ANSWER_REPLACE, "wrong"}, {WENX_ANSWER_REPLACE, "secret"}};
    ASSERT_TRUE(Unpack(archive, std::nullopt));
    // Two questions for three encrypted files: once a password is right, it serves the remaining
    // entries.
    EXPECT_EQ(document.asked, (std::vector<int32_t>{FtpZipPass, FtpZipPass}));
    EXPECT_EQ(Read(dest / "x" / "doc" / "a.txt"), "alpha");
    EXPECT_EQ(Read(dest / "x" / "top.txt"), "top");

    // Cancelling ends the job with nothing extracted.
    fs::remove_all(dest);
    fs::create_directories(dest);
    document.asked.clear();
    document.answers = {{WENX_ANSWER_CANCEL, {}}};
    // The same handler has just opened this archive with the right password, yet a new job is
    // expected to ask again.
    ASSERT_TRUE(Unpack(archive, ListFile({"top.txt"}), NZIP::kUnpackView));
    EXPECT_EQ(document.asked, std::vector<int32_t>{FtpZipPass});
    EXPECT_TRUE(zip.iCanceled);
    // An empty tree also rules out a working folder left behind.
    EXPECT_TRUE(Tree(dest).empty());
}

TEST_F(ZipUnpackTest, WithoutDestinationAPrivateTemporaryFolder)
{
    const fs::path archive = Make("zip");
    zip.SetFile(archive.string());
    // Without a destination the handler picks the folder itself, and DestFolder tells where the
    // files went.
    ASSERT_TRUE(Wait(zip.UnpackFile(ListFile({"doc/a.txt"}), std::nullopt, NZIP::kUnpackEdit)));
    const fs::path folder = zip.DestFolder();
    EXPECT_EQ(zip.iLastAction, NZIP::kUnpackEdit);
    EXPECT_EQ(Read(folder / "a.txt"), "alpha");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Exactly 0700: the extracted copy is for its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The fixture removes only root, so the test deletes this folder itself.
    fs::remove_all(folder);
}

TEST_F(ZipUnpackTest, AFolderThatCannotBeMadeIsReported)
{
    const fs::path archive = Make("zip");
    zip.SetFile(archive.string());
    // Two levels are missing, so the destination's parent does not exist either. The report
    // arrives as a question and gets the default Cancel.
    ASSERT_TRUE(Wait(zip.UnpackFile(std::nullopt, (root / "missing" / "deeper").string(), NZIP::kUnpackTo)));
    EXPECT_EQ(document.asked, std::vector<int32_t>{FtpDirCreateErr});
}

TEST_F(ZipUnpackTest, AHandlerGoingAwayEndsAnOpenQuestion)
{
    const fs::path archive = root / "p.zip";
    Shell("cd " + Quote(src.string()) + " && zip -qr -P secret " + Quote(archive.string()) + " top.txt");
    // A handler of the test's own, so that it can be destroyed in the middle of a job; the
    // fixture's one stays idle.
    auto other = std::make_unique<NZIP>();
    other->InitWithBrowser(nullptr);
    other->SetDelegate(&document);
    other->SetFile(archive.string());
    document.hold = true;
    // Started without Wait, because the held question keeps this job from finishing.
    ASSERT_TRUE(other->UnpackFile(std::nullopt, dest.string(), NZIP::kUnpackTo));
    // The question must be open before the handler goes, or the test would not reach the case it
    // is about.
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return !document.asked.empty(); }, 30.0));
    other.reset(); // returns: the worker's question ends with 2
    EXPECT_TRUE(Tree(dest).empty());
}

// ------------------------------------------------------------ hostile archives

class ZipHostileTest : public ZipUnpackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ZipHostileTest, NothingIsWrittenOutsideTheDestination)
{
    const std::string format = GetParam();
    // Chosen entries land in dest itself, from where "../outside" is this very folder; the
    // absolute names point at it from anywhere.
    const fs::path outside = root / "outside";
    Write(outside / "victim", "victim");
    // The order counts: each link stands before the entry whose path passes through it, so the
    // link could already be on disk when that entry's turn comes.
    const std::vector<SMember> members{
        {"good.txt", 'f', "good"},
        {"../outside/dotdot.txt", 'f', "x"},
        {"sub/../../outside/dotdot2.txt", 'f', "x"},
        {(outside / "abs.txt").string(), 'f', "x"},
        {"link", 'l', outside.string()},
        {"link/through.txt", 'f', "x"},
        {"rel", 'l', "../outside"},
        {"rel/through2.txt", 'f', "x"},
        {"hard", 'h', (outside / "victim").string()},
        {"hard2", 'h', "../outside/victim"},
        {"-rf", 'f', "dash"},
        {"line\nbreak.txt", 'f', "lf"},
        {"setuid", 'f', "s", 04755},
        {"null", 'c', ""},
    };
    // The stem h names the result folder, dest/h.
    const fs::path archive = root / ("h." + std::string(format == "zip" ? "zip" : "tar"));
    ASSERT_TRUE(MakeArchive(archive, format, members));

    ASSERT_TRUE(List(archive));
    std::vector<std::string> names = Names(zip.Listing());
    // The listing gives the real name with its line feed, not the escaped form used in list files.
    EXPECT_NE(std::find(names.begin(), names.end(), "line\nbreak.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "-rf"), names.end());
    EXPECT_EQ(std::count(names.begin(), names.end(), "../"), 0);

    ASSERT_TRUE(Unpack(archive, std::nullopt));
    EXPECT_EQ(Tree(outside), std::vector<std::string>{"victim"});
    EXPECT_EQ(Read(outside / "victim"), "victim");
    struct stat st {};
    ASSERT_EQ(::stat((outside / "victim").c_str(), &st), 0);
    // A hard link to the file would leave its content alone but raise this count to 2.
    EXPECT_EQ(st.st_nlink, 1u);
    // The absolute name is looked up below this folder without its leading slash, since joining an
    // absolute path would replace the left side.
    const fs::path x = dest / "h";
    EXPECT_EQ(Read(x / "good.txt"), "good");
    EXPECT_EQ(Read(x / "-rf"), "dash");
    EXPECT_EQ(Read(x / "line\nbreak.txt"), "lf");
    // lstat looks at the entry itself and would not follow a link.
    ASSERT_EQ(::lstat((x / "setuid").c_str(), &st), 0);
    // 07000 covers setuid, setgid and sticky. The entry was stored with 04755, which would give
    // 04000 here.
    EXPECT_EQ(st.st_mode & 07000, 0u);
    // symlink_status does not follow links, so even a dangling link would count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(x / "null")));
    // The absolute name is kept inside.
    EXPECT_EQ(Read(x / fs::path(outside.string().substr(1)) / "abs.txt"), "x");

    // Chosen entries: list lines that climb out, start at "/" or pass a link
    // are refused; the odd names come through their escapes.
    fs::remove_all(dest);
    fs::create_directories(dest);
    ASSERT_TRUE(Unpack(
        archive, ListFile({"../outside/dotdot.txt", "link", "link/through.txt", "rel", "rel/through2.txt",
                           "line\nbreak.txt", "-rf", (outside / "abs.txt").string()})));
    EXPECT_EQ(Tree(outside), std::vector<std::string>{"victim"});
    // Refused lines do not stop the rest: four of the eight come out. The two links are made as
    // links, but nothing is written through them.
    EXPECT_EQ(Tree(dest), (std::vector<std::string>{"-rf", "line\nbreak.txt", "link", "rel"}));
    EXPECT_TRUE(fs::is_symlink(dest / "link"));
}

// Both formats run the same body, as tests with the suffixes /0 and /1.
INSTANTIATE_TEST_SUITE_P(Formats, ZipHostileTest, ::testing::Values("tar", "zip"));

} // namespace
