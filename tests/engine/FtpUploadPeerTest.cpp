// Uploads against real servers on loopback: files and trees byte for byte,
// text line ends, every answer to the existence question, resume, moves
// (only complete items lose their local copy), local read errors, names
// that cannot be sent, and upload permissions.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "CUserAnswers.h"
#include "FileInfoClass.h"
#include "FtpClientFixture.h"
#include "FtpDownloadTestSupport.h"
#include "FtpPeerTestBase.h"
#include "HistoryEvents.h"
#include "PString.h"
#include "TransferListBuilder.h"

namespace tarvo::test {
namespace {

// Uploads local files and trees to a real server and compares what lands on its disk, read
// directly and not through the client. The fixture installs its own provider before the login,
// then creates /up and hooks the client's questions and the history records. Upload builds a
// transfer list and runs it; while it runs, Answer replies from the preset answers and records
// what was asked. Tests set those answers and the provider's switches first, and check the error
// code, the questions and the server's files afterwards. TearDown unhooks everything that points
// into the fixture.
constexpr int64_t kTypeAuto = WENX_LIST_TYPE_AUTO;
constexpr int64_t kTypeBinary = WENX_LIST_TYPE_BINARY;
constexpr int64_t kTypeText = WENX_LIST_TYPE_TEXT;

// Supplies the settings that decide how an upload treats text and links. "txt" is the extension
// taken as text under the automatic type, and the two switches are plain fields so that a test can
// change them between uploads.
class UploadProvider : public TestEngineProvider {
public:
    std::string AsText() const override { return "txt"; }
    bool LocalLinks() const override { return localLinks; }
    bool OptTextFiles() const override { return convertLineEnds; }
    bool localLinks = false;
    bool convertLineEnds = false;
};

std::string Pattern(size_t size, unsigned seed)
{
    // Equal size and seed have to give equal bytes: some tests write a file from one call and
    // compare it with the result of another.
    return PatternBytes(size, seed);
}

// What the client sends for a text file: every line end as CR LF.
std::string WithCrLf(const std::string& in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        // A CR swallows an LF right after it, so CR LF stays one line end while a lone CR becomes
        // one: "b\r\nc\rd" gives "b\r\nc\r\nd". The length test keeps a CR at the very end from
        // looking past the string.
        if (in[i] == '\r') {
            out += "\r\n";
            if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
        } else if (in[i] == '\n') {
            out += "\r\n";
        } else {
            out += in[i];
        }
    }
    return out;
}

// Drops lone CRs too. The callers pass text that already has CR LF line ends, so only the CR of a
// pair is lost.
std::string WithoutCr(const std::string& in)
{
    std::string out;
    for (char c : in)
        if (c != '\r') out += c;
    return out;
}

class FtpUploadPeerTest : public FtpPeerTestBase {
protected:
    // The former provider is kept so that TearDown can put it back. It stays null when the server
    // could not start, because this method is then not reached.
    void BeforeLogin() override { fixtureProvider = InstallEngineProvider(&provider); }
    void SetUp() override
    {
        FtpPeerTestBase::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(peer().MakeDir("up"));
        // Both hooks capture this fixture and stay in place until the test ends, so the uploads of
        // a test share one set of records.
        f.Owner().answerer = [this](const ClientQuestion& q) { return Answer(q); };
        InstallHistorySink([this](const SHistoryEvent& e) {
            history.push_back({e.iCommand, PStringToUTF8(e.iPath)});
        });
    }
    void TearDown() override
    {
        // Runs after a skipped or failed SetUp as well, hence the null test. The sink and the
        // provider point into this object, whose members are destroyed before those of the base,
        // so they have to be detached here.
        InstallHistorySink(nullptr);
        if (fixtureProvider != nullptr) InstallEngineProvider(fixtureProvider);
        FtpPeerTestBase::TearDown();
    }

    // Questions about the transfer's size or conflicts are answered without a record, so tests can
    // demand that asked is empty or has an exact count. The other questions, except the removal,
    // are recorded before an answer is picked.
    ClientAnswer Answer(const ClientQuestion& q)
    {
        switch (q.code) {
        case FtpSetSize2:
        case FtpUploadConflict:
            return {WENX_ANSWER_REPLACE, ""};
        case FtpRmvFiles: {
            // The items the window would remove now; the server must have
            // every one of them complete already.
            const CFileInfoList* list = q.Detail<CFileInfoList*>() ? *q.Detail<CFileInfoList*>() : nullptr;
            removed.clear();
            for (SFileInfo* node = list->iList; node != nullptr; node = node->iNext)
                removed.push_back(node->iEntry->iPath.Value);
            // Taken before the answer is given, so it shows what the server held at the moment the
            // local items were offered for removal.
            removedWhileServerHad = ServerFiles("up");
            return {WENX_ANSWER_REPLACE, ""};
        }
        default:
            asked.push_back(q);
            // The answer for files wins when it is set; otherwise files and folders share
            // existsAnswer. Other codes are failures of an item and get failureAnswer.
            if (q.code == FtpFileExistErr && fileExistsAnswer) return *fileExistsAnswer;
            if (q.code == FtpFileExistErr || q.code == FtpDirExistErr) return existsAnswer;
            return failureAnswer;
        }
    }

    std::string Local(const std::string& rel) { return local.File(rel); }
    std::string Remote(const std::string& rel) { return peer().ReadFile("up/" + rel); }
    bool RemoteExists(const std::string& rel)
    {
        struct stat st {};
        // lstat counts folders and broken links as existing too, which reading the file's content
        // could not tell.
        return lstat((peer().RootDir() + "/up/" + rel).c_str(), &st) == 0;
    }
    void WriteLocal(const std::string& rel, const std::string& content)
    {
        // A failed assertion leaves this helper only; the calling test goes on. The folder part of
        // the name has to exist already.
        ASSERT_TRUE(WriteTextFile(Local(rel), content));
    }
    // Makes one level, so parents come first, and fails when the folder is already there.
    void MakeLocalDir(const std::string& rel) { ASSERT_EQ(mkdir(Local(rel).c_str(), 0755), 0); }
    // Every file below the server folder, with its content.
    std::map<std::string, std::string> ServerFiles(const std::string& rel)
    {
        std::map<std::string, std::string> out;
        // Keys are relative to the folder, such as "tree/inner/deep.dat". Empty folders leave no
        // key and need RemoteExists.
        Collect(peer().RootDir() + "/" + rel, "", out);
        return out;
    }
    static void Collect(const std::string& dir, const std::string& prefix,
                        std::map<std::string, std::string>& out)
    {
        DIR* d = opendir(dir.c_str());
        // A folder that cannot be opened adds no entries, so a missing one gives an empty map.
        if (d == nullptr) return;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = dir + "/" + name;
            struct stat st {};
            // Links are not followed, so a link to a folder is not entered and the walk cannot
            // loop.
            lstat(path.c_str(), &st);
            if (S_ISDIR(st.st_mode))
                Collect(path, prefix + name + "/", out);
            else
                out[prefix + name] = ReadTextFile(path);
        }
        closedir(d);
    }

    static FileInfoClass* LocalEntry(const std::string& path, const std::string& name)
    {
        struct stat st {};
        // stat follows links. If it fails, the zeroed struct gives an entry that is no folder and
        // has size 0.
        stat(path.c_str(), &st);
        const uint32_t attrib = S_ISDIR(st.st_mode) ? WENX_ATTR_FOLDER : 0;
        const uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
        return new FileInfoClass(path.c_str(), name.c_str(), size, attrib, UTCDateTime{}, nullptr, 0);
    }
    // Uploads local items (names relative to the local folder) into /up.
    bool Upload(const std::vector<std::string>& names, int64_t type, uint32_t bits = 0)
    {
        // The same relative name serves as the local path below the temporary folder and as the
        // name on the server.
        std::vector<std::pair<std::string, std::string>> items;
        for (const auto& n : names)
            items.emplace_back(Local(n), n);
        return UploadPaths(items, type, bits);
    }
    bool UploadPaths(const std::vector<std::pair<std::string, std::string>>& items, int64_t type,
                     uint32_t bits)
    {
        // Takes the local path and the target name separately, so an item may come from outside
        // the temporary folder, as /proc/self/mem does.
        TransferListBuilder builder;
        builder.Remote("/up").Type(static_cast<uint64_t>(type)).Bits(WENX_LIST_TARGET_FOLDER | bits);
        for (const auto& [path, name] : items)
            builder.Item(LocalEntry(path, name));
        CFileInfoList list = builder.Build();
        // Question counts therefore cover one upload. The removed items and the history are not
        // reset here and carry over to the next upload of a test.
        asked.clear();
        // True does not mean success: a cancelled upload also returns true and reports FtpAbortErr
        // in iLastError, so tests check both.
        return f.Run(WENX_CMD_PUT, &list);
    }
    // Downloads files of /up into the local folder `into`.
    bool DownloadInto(const std::string& into, const std::vector<std::string>& names, int64_t type)
    {
        // The target folder must be new, so each download in a test needs its own name.
        MakeLocalDir(into);
        TransferListBuilder builder;
        builder.LocalFolder(Local(into)).SourceFolder("/up").Type(static_cast<uint64_t>(type));
        for (const auto& n : names)
            builder.RemoteFile(n, Remote(n).size());
        CFileInfoList list = builder.Build();
        return f.Run(WENX_CMD_GET, &list);
    }
    int AskedCount(EFtpErrors code) const
    {
        return static_cast<int>(std::count_if(asked.begin(), asked.end(),
                                              [code](const ClientQuestion& q) { return q.code == code; }));
    }

    UploadProvider provider;
    // Null until BeforeLogin has run, which tells TearDown whether there is anything to restore.
    IEngineProvider* fixtureProvider = nullptr;
    TempDir local{"tarvo-upload"};
    // Used for folders, and for files while fileExistsAnswer is empty. For a folder, replace means
    // merge.
    ClientAnswer existsAnswer{WENX_ANSWER_REPLACE, ""};
    std::optional<ClientAnswer> fileExistsAnswer; // files, when they are answered apart from folders
    ClientAnswer failureAnswer{WENX_ANSWER_REPLACE, ""};
    std::vector<ClientQuestion> asked;
    std::vector<std::string> removed;
    std::map<std::string, std::string> removedWhileServerHad;
    std::vector<std::pair<int32_t, std::string>> history;
};

TEST_P(FtpUploadPeerTest, FilesAndTreesArriveByteForByte)
{
    // The tail mixes CR LF, LF and CR, so a conversion of line ends in either direction would
    // change the bytes.
    const std::string binary = Pattern(70000, 7) + "\r\n\n\r";
    WriteLocal("bin.dat", binary);
    MakeLocalDir("tree");
    MakeLocalDir("tree/inner");
    WriteLocal("tree/top.dat", "top\r\nline\n");
    WriteLocal("tree/inner/deep.dat", Pattern(20000, 3));
    MakeLocalDir("tree/empty");

    ASSERT_TRUE(Upload({"bin.dat", "tree"}, kTypeBinary)) << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_TRUE(asked.empty());

    const auto files = ServerFiles("up");
    EXPECT_EQ(files.size(), 3u);
    EXPECT_TRUE(files.count("bin.dat") && files.at("bin.dat") == binary);
    EXPECT_TRUE(files.count("tree/top.dat") && files.at("tree/top.dat") == "top\r\nline\n");
    EXPECT_TRUE(files.count("tree/inner/deep.dat") && files.at("tree/inner/deep.dat") == Pattern(20000, 3));
    // The file map cannot show an empty folder, so it is looked up on disk.
    EXPECT_TRUE(RemoteExists("tree/empty"));

    // Every file and folder has its own upload record.
    f.Pump();
    // Only the end of the path is compared, so the test does not depend on what the records put
    // before it.
    auto recorded = [&](const std::string& suffix) {
        return std::any_of(history.begin(), history.end(), [&](const auto& h) {
            return h.first == WENX_CMD_PUT && h.second.size() >= suffix.size() &&
                   h.second.compare(h.second.size() - suffix.size(), suffix.size(), suffix) == 0;
        });
    };
    EXPECT_TRUE(recorded("/bin.dat"));
    EXPECT_TRUE(recorded("/top.dat"));
    EXPECT_TRUE(recorded("/deep.dat"));
    EXPECT_TRUE(recorded("/tree"));
}

TEST_P(FtpUploadPeerTest, TextFilesGoOutWithCrLfLineEnds)
{
    // The second file has a CR as the last byte of the first 16 KiB chunk,
    // followed by LF in the next one, and ends with a lone CR.
    const std::string mixed = "a\nb\r\nc\rd\n";
    // 16383 bytes and the CR fill exactly 16384, which leaves the LF to the next chunk.
    const std::string split = std::string(16383, 'x') + "\r\ny\r";
    WriteLocal("mixed.txt", mixed);
    WriteLocal("split.txt", split);
    WriteLocal("raw.bin", "1\n2\r\n");

    ASSERT_TRUE(Upload({"mixed.txt", "split.txt"}, kTypeText)) << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    // proftpd and pure-ftpd turn CR LF back into LF in ASCII mode; vsftpd
    // stores what was sent.
    const bool serverStripsCr = GetParam() != FtpPeerKind::Vsftpd;
    // Turns the bytes sent into the bytes expected on disk, so one expectation serves the three
    // servers.
    auto stored = [&](const std::string& sent) { return serverStripsCr ? WithoutCr(sent) : sent; };
    // Checks the helper against a written-out value first, since the next expectations are built
    // with it.
    EXPECT_EQ(WithCrLf(mixed), "a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(Remote("mixed.txt"), stored(WithCrLf(mixed)));
    // The divided CR LF must stay one line end and the final lone CR must become CR LF. The
    // message prints just the tail, past most of the x bytes.
    EXPECT_TRUE(Remote("split.txt") == stored(std::string(16383, 'x') + "\r\ny\r\n"))
        << Remote("split.txt").substr(16380);
}

// Line ends as LF, CR LF and lone CR, one CR LF split by the 16 KiB chunk
// boundary, and a file that is not text.
const std::vector<std::pair<std::string, std::string>>& MixedFiles()
{
    // Built on the first call and kept until the program ends, so loops may hold references into
    // it.
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"mixed.txt", "lf\ncrlf\r\nlone cr\rend\n"},
        {"split.txt", std::string(16383, 'x') + "\r\ny\r"},
        {"raw.bin", "1\n2\r\n3\r"},
    };
    return files;
}

TEST_P(FtpUploadPeerTest, AutomaticTypeKeepsEveryByteOfTextFilesBothWays)
{
    // Line-end conversion is not asked for: text files go as they are, to
    // the server's disk and back to the local one.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : MixedFiles()) {
        WriteLocal(name, bytes);
        names.push_back(name);
    }
    ASSERT_TRUE(Upload(names, kTypeAuto)) << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    // The sizes in the download list are read from the server's disk, so this step needs the
    // upload to have finished.
    ASSERT_TRUE(DownloadInto("back", names, kTypeAuto)) << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    for (const auto& [name, bytes] : MixedFiles()) {
        EXPECT_TRUE(Remote(name) == bytes) << "server's " << name;
        EXPECT_TRUE(ReadTextFile(Local("back/" + name)) == bytes) << "local " << name;
    }
    // In ASCII mode some of these servers rewrite line ends, so the whole session must do without
    // it.
    EXPECT_EQ(f.TraceText().find("TYPE A"), std::string::npos) << f.TraceText();
}

TEST_P(FtpUploadPeerTest, AskedForConversionTextFilesComeBackAsTheyWent)
{
    // With conversion asked for, text files travel with CR LF and come back
    // with the local LF; other files are left alone.
    provider.convertLineEnds = true;
    // Only LF is used, because a CR LF or lone CR would come back as LF and the round trip would
    // not be exact. The text also has an empty line and no line end after the last word.
    const std::string lines = std::string(16383, 'x') + "\nsecond\n\nlast";
    WriteLocal("lines.txt", lines);
    // Holds all three kinds of line end under an extension that is not text, so a conversion by
    // mistake would show.
    WriteLocal("raw.bin", "1\n2\r\n3\r");
    ASSERT_TRUE(Upload({"lines.txt", "raw.bin"}, kTypeAuto)) << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    // proftpd and pure-ftpd store the local form again; vsftpd what was sent.
    const bool serverStripsCr = GetParam() != FtpPeerKind::Vsftpd;
    EXPECT_TRUE(Remote("lines.txt") == (serverStripsCr ? lines : WithCrLf(lines)));
    EXPECT_EQ(Remote("raw.bin"), "1\n2\r\n3\r");

    ASSERT_TRUE(DownloadInto("back", {"lines.txt", "raw.bin"}, kTypeAuto)) << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_TRUE(ReadTextFile(Local("back/lines.txt")) == lines);
    EXPECT_EQ(ReadTextFile(Local("back/raw.bin")), "1\n2\r\n3\r");
}

TEST_P(FtpUploadPeerTest, EachAnswerToAnExistingFile)
{
    const std::string full = Pattern(50000, 11);
    // The server's copy is a true beginning of the local file, so a resume that appends the
    // missing 30000 bytes gives the full content.
    const std::string prefix = full.substr(0, 20000);
    WriteLocal("f.dat", full);

    struct Case {
        uint32_t answer;
        std::string newName;
        std::string expectF; // the server's f.dat afterwards
        std::string expectG; // the server's g.dat afterwards ("" none)
        bool resumed;
        EFtpErrors error;
    };
    // Skip and cancel leave the short file, and rename leaves it too but puts the full file beside
    // it. Cancel alone ends with an error.
    const std::vector<Case> cases = {
        {WENX_ANSWER_REPLACE, "", full, "", false, FtpNoErr},
        {WENX_ANSWER_REPLACE_ALL, "", full, "", false, FtpNoErr},
        {WENX_ANSWER_SKIP, "", prefix, "", false, FtpNoErr},
        {WENX_ANSWER_SKIP_ALL, "", prefix, "", false, FtpNoErr},
        {WENX_ANSWER_RENAME, "g.dat", prefix, full, false, FtpNoErr},
        {WENX_ANSWER_RESUME, "", full, "", true, FtpNoErr},
        {WENX_ANSWER_RESUME_ALL, "", full, "", true, FtpNoErr},
        {WENX_ANSWER_CANCEL, "", prefix, "", false, FtpAbortErr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("answer " + std::to_string(k.answer));
        // An answer for all from the case before would otherwise settle this one without a
        // question.
        CUserAnswers::Shared().ClearAll();
        ASSERT_TRUE(peer().WriteFile("up/f.dat", prefix));
        // The rename case creates g.dat, and the cases after it expect that there is none.
        unlink((peer().RootDir() + "/up/g.dat").c_str());
        existsAnswer = {k.answer, k.newName};
        // The trace grows over the whole test, so the search for REST must start after the earlier
        // cases.
        const size_t traceBefore = f.TraceText().size();

        ASSERT_TRUE(Upload({"f.dat"}, kTypeBinary)) << f.TraceText();
        EXPECT_EQ(c().iLastError, k.error) << f.TraceText();
        // Asserted, not just expected, because the first recorded question is read next.
        ASSERT_EQ(AskedCount(FtpFileExistErr), 1);
        // The shorter file on the server can be resumed.
        EXPECT_NE(asked[0].buttons & 0xC0, 0u);
        EXPECT_TRUE(Remote("f.dat") == k.expectF) << Remote("f.dat").size();
        if (k.expectG.empty())
            EXPECT_FALSE(RemoteExists("g.dat"));
        else
            EXPECT_TRUE(Remote("g.dat") == k.expectG);
        const std::string trace = f.TraceText().substr(traceBefore);
        // The offset is the size of the server's file. The check works both ways: answers other
        // than resume must not send it.
        EXPECT_EQ(trace.find("REST 20000") != std::string::npos, k.resumed) << trace;
    }
}

TEST_P(FtpUploadPeerTest, AnswersForAllAreAskedOnce)
{
    WriteLocal("one.dat", "one-local");
    WriteLocal("two.dat", "two-local");
    struct Case {
        uint32_t answer;
        std::string expectOne, expectTwo;
    };
    // "one" and "two" begin their local contents, so resuming adds "-local" and ends with the same
    // text as replacing.
    const std::vector<Case> cases = {
        {WENX_ANSWER_REPLACE_ALL, "one-local", "two-local"},
        {WENX_ANSWER_SKIP_ALL, "one", "two"},
        {WENX_ANSWER_RESUME_ALL, "one-local", "two-local"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("answer " + std::to_string(k.answer));
        CUserAnswers::Shared().ClearAll();
        ASSERT_TRUE(peer().WriteFile("up/one.dat", "one"));
        ASSERT_TRUE(peer().WriteFile("up/two.dat", "two"));
        existsAnswer = {k.answer, ""};
        ASSERT_TRUE(Upload({"one.dat", "two.dat"}, kTypeBinary)) << f.TraceText();
        EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
        // Two files exist already but one question is asked: the first answer has to cover the
        // second file.
        EXPECT_EQ(AskedCount(FtpFileExistErr), 1);
        EXPECT_EQ(Remote("one.dat"), k.expectOne);
        EXPECT_EQ(Remote("two.dat"), k.expectTwo);
    }
}

TEST_P(FtpUploadPeerTest, ExistingFolderIsMergedAndEachExistingFileAskedAbout)
{
    MakeLocalDir("box");
    WriteLocal("box/in.dat", "new content");
    WriteLocal("box/fresh.dat", "fresh");
    ASSERT_TRUE(peer().MakeDir("up/box"));
    struct Case {
        uint32_t fileAnswer;
        std::string expect;
    };
    for (const Case& k : std::vector<Case>{{WENX_ANSWER_REPLACE, "new content"}, {WENX_ANSWER_SKIP, "old"}}) {
        SCOPED_TRACE("answer " + std::to_string(k.fileAnswer));
        CUserAnswers::Shared().ClearAll();
        asked.clear();
        ASSERT_TRUE(peer().WriteFile("up/box/in.dat", "old"));
        // Left from the first round, fresh.dat would exist in the second and raise a question of
        // its own.
        unlink((peer().RootDir() + "/up/box/fresh.dat").c_str());
        existsAnswer = {WENX_ANSWER_REPLACE, ""};
        // The folder is answered with replace in both rounds, so the file's answer alone decides
        // the outcome. "old" surviving a skip shows that replacing a folder does not empty it.
        fileExistsAnswer = ClientAnswer{k.fileAnswer, ""};

        ASSERT_TRUE(Upload({"box"}, kTypeBinary)) << f.TraceText();
        EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
        EXPECT_EQ(AskedCount(FtpDirExistErr), 1);
        EXPECT_EQ(AskedCount(FtpFileExistErr), 1);
        EXPECT_EQ(Remote("box/in.dat"), k.expect);
        EXPECT_EQ(Remote("box/fresh.dat"), "fresh");
    }
}

TEST_P(FtpUploadPeerTest, MoveListsOnlyItemsThatWentOverCompletely)
{
    WriteLocal("m1.dat", "first");
    MakeLocalDir("mdir");
    WriteLocal("mdir/a.dat", "a");
    WriteLocal("mdir/b.dat", "b");
    // The server has folders where these files would go: their uploads fail.
    WriteLocal("bad.dat", "refused");
    // A folder of the same name makes the server refuse to store the file.
    ASSERT_TRUE(peer().MakeDir("up/bad.dat"));
    MakeLocalDir("mdir2");
    WriteLocal("mdir2/ok.dat", "ok");
    WriteLocal("mdir2/clash.dat", "clash");
    ASSERT_TRUE(peer().MakeDir("up/mdir2"));
    ASSERT_TRUE(peer().MakeDir("up/mdir2/clash.dat"));
    existsAnswer = {WENX_ANSWER_REPLACE, ""};
    failureAnswer = {WENX_ANSWER_REPLACE, ""}; // go on with the next item

    ASSERT_TRUE(Upload({"m1.dat", "bad.dat", "mdir", "mdir2"}, kTypeBinary, WENX_LIST_MOVE)) << f.TraceText();
    // The failures were answered with going on, so the transfer as a whole ends without an error.
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    // One failure comes from bad.dat and one from mdir2/clash.dat.
    EXPECT_GE(AskedCount(FtpReplyErr), 2) << f.TraceText();

    // mdir2 is missing although ok.dat arrived: a folder counts as moved only as a whole. Local
    // names are listed, and folders stand for their content.
    std::vector<std::string> expected = {Local("m1.dat"), Local("mdir")};
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, expected);
    // When the removal was asked for, the moved items were on the server.
    EXPECT_EQ(removedWhileServerHad["m1.dat"], "first");
    EXPECT_EQ(removedWhileServerHad["mdir/a.dat"], "a");
    EXPECT_EQ(removedWhileServerHad["mdir/b.dat"], "b");
    EXPECT_EQ(removedWhileServerHad["mdir2/ok.dat"], "ok");
    // The engine itself removes nothing.
    EXPECT_TRUE(access(Local("m1.dat").c_str(), F_OK) == 0);
}

TEST_P(FtpUploadPeerTest, LocalReadErrorIsAFailureAndKeepsTheSource)
{
    // Reading this file fails with EIO at its first byte.
    WriteLocal("ok.dat", "fine");
    failureAnswer = {WENX_ANSWER_REPLACE, ""};
    // The failing item comes first, so the arrival of ok.dat also shows that the transfer
    // continues after a read error.
    ASSERT_TRUE(UploadPaths({{"/proc/self/mem", "mem.dat"}, {Local("ok.dat"), "ok.dat"}}, kTypeBinary,
                            WENX_LIST_MOVE))
        << f.TraceText();
    EXPECT_EQ(AskedCount(FtpFileReadErr), 1) << f.TraceText();
    EXPECT_EQ(Remote("ok.dat"), "fine");
    // The unreadable item must not be offered for removal, since its content did not reach the
    // server.
    EXPECT_EQ(removed, std::vector<std::string>{Local("ok.dat")});
}

TEST_P(FtpUploadPeerTest, NameWithLineBreakIsNeverSent)
{
    WriteLocal("bad\nname.dat", "x");
    MakeLocalDir("bad\ndir");
    WriteLocal("bad\ndir/in.dat", "in");
    WriteLocal("good.dat", "good");
    failureAnswer = {WENX_ANSWER_REPLACE, ""};
    ASSERT_TRUE(Upload({"bad\nname.dat", "bad\ndir", "good.dat"}, kTypeBinary)) << f.TraceText();
    // One question for the file and one for the folder. in.dat raises none, because its folder is
    // given up as a whole.
    EXPECT_EQ(asked.size(), 2u) << f.TraceText();
    EXPECT_EQ(AskedCount(FtpCdMakeErr), 1);
    EXPECT_EQ(Remote("good.dat"), "good");
    const auto files = ServerFiles("up");
    // Just good.dat may arrive. A name cut at the line break would show up as an extra file here.
    EXPECT_EQ(files.size(), 1u);
    EXPECT_FALSE(RemoteExists("bad\ndir"));
    EXPECT_FALSE(RemoteExists("bad\nname.dat"));
    // The bad names are refused without costing the connection.
    EXPECT_TRUE(c().iLoggedIn.Get());
}

TEST_P(FtpUploadPeerTest, UploadPermissionsAreSetOnEachFile)
{
    WriteLocal("p.dat", "p");
    MakeLocalDir("pd");
    WriteLocal("pd/q.dat", "q");
    // 0604 differs from usual defaults such as 0644 and 0600, so finding it shows that the client
    // set it.
    c().SetUploadPermissions(0604);
    ASSERT_TRUE(Upload({"p.dat", "pd"}, kTypeBinary)) << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    auto mode = [&](const std::string& rel) {
        struct stat st {};
        stat((peer().RootDir() + "/up/" + rel).c_str(), &st);
        // Masks out the file type and special bits, which would spoil the comparison.
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode("p.dat"), 0604u);
    EXPECT_EQ(mode("pd/q.dat"), 0604u);

    const size_t before = f.TraceText().size();
    // A value of -1 turns the setting off. The search begins at the old end of the trace, as the
    // first upload set permissions in this same session.
    c().SetUploadPermissions(-1);
    WriteLocal("r.dat", "r");
    ASSERT_TRUE(Upload({"r.dat"}, kTypeBinary)) << f.TraceText();
    EXPECT_EQ(f.TraceText().substr(before).find("SITE CHMOD"), std::string::npos);
}

TEST_P(FtpUploadPeerTest, LocalLinksToFoldersNeverLoop)
{
    MakeLocalDir("lt");
    WriteLocal("lt/f.dat", "f");
    MakeLocalDir("elsewhere");
    WriteLocal("elsewhere/g.dat", "g");
    // The first two links, one relative and one absolute, lead back to lt itself; the third leads
    // to a folder outside it.
    ASSERT_EQ(symlink(".", Local("lt/self").c_str()), 0);
    ASSERT_EQ(symlink(Local("lt").c_str(), Local("lt/again").c_str()), 0);
    ASSERT_EQ(symlink(Local("elsewhere").c_str(), Local("lt/other").c_str()), 0);

    // Links not resolved: links to folders are passed over, and a move
    // keeps the folder whose tree did not go over completely.
    provider.localLinks = false;
    ASSERT_TRUE(Upload({"lt"}, kTypeBinary, WENX_LIST_MOVE)) << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    auto files = ServerFiles("up");
    // Only the real file goes over: none of the three links leaves a file on the server.
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(files["lt/f.dat"], "f");
    // The links were left out, so lt is not complete and is not offered for removal.
    EXPECT_TRUE(removed.empty());

    // Resolved: a link into another folder is uploaded as that folder; links
    // back into the walk are passed over.
    RemoveTree(peer().RootDir() + "/up/lt");
    // The second round uploads the same folder again and must not inherit answers from the first.
    CUserAnswers::Shared().ClearAll();
    provider.localLinks = true;
    ASSERT_TRUE(Upload({"lt"}, kTypeBinary)) << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    files = ServerFiles("up");
    // Following self or again even once would add further copies of f.dat and raise this count.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files["lt/f.dat"], "f");
    // The folder arrives under the name of the link's target, elsewhere, and not under the link's
    // own name, other.
    EXPECT_EQ(files["lt/elsewhere/g.dat"], "g");
}

TARVO_PEER_TEST_SUITE(FtpUploadPeerTest);

} // namespace
} // namespace tarvo::test
