// The enabling rules of the window's actions for a pane and its rows.
#include <gtest/gtest.h>

#include "EServerProtocol.h"
#include "document/EnablingRules.h"
#include "FileInfoClass.h"

namespace {

// A null path picks the constructor that leaves the path out, which is enough for rows judged by
// name and attributes alone. Rows whose path matters, such as those compared or probed as volumes,
// must pass one.
FileInfoClass Entry(const char* name, uint32_t attributes, const char* path = nullptr)
{
    if (path != nullptr) return FileInfoClass(path, name, 0, attributes, UTCDateTime{}, nullptr, 0);
    return FileInfoClass(name, 0, attributes, UTCDateTime{}, nullptr, nullptr, nullptr);
}

// Default-built facts stand for an idle local pane; tests that need another state take a copy and
// change one field.
SPaneFacts Local()
{
    return SPaneFacts{};
}

// Type 1 is what makes the rules treat the pane as a server's. The defaults give an idle pane with
// protocol 0, so a case names only what differs.
SPaneFacts Remote(int32_t protocol = 0, bool busy = false)
{
    SPaneFacts facts;
    facts.type = 1;
    facts.protocol = protocol;
    facts.busy = busy;
    return facts;
}

// The rule table and the selections hold plain pointers to these rows, so they have to live as
// long as the program's tests do. They stand above the table because they are also built in this
// order.
const FileInfoClass kFile = Entry("a.txt", 0, "/tmp/a.txt");
const FileInfoClass kFile2 = Entry("b.txt", 0, "/tmp/b.txt");
const FileInfoClass kFolder = Entry("docs", WENX_ATTR_FOLDER, "/tmp/docs");
const FileInfoClass kFolder2 = Entry("more", WENX_ATTR_FOLDER, "/tmp/more");
const FileInfoClass kUp = Entry("..", WENX_ATTR_FOLDER);
const FileInfoClass kHidden = Entry(".h", WENX_ATTR_HIDDEN);
const FileInfoClass kLink = Entry("l", WENX_ATTR_LINK);
// Carries the hidden bit as well, so the file test has to accept both attributes on one row.
const FileInfoClass kArchive = Entry("z.zip", WENX_ATTR_ZIPTYPE | WENX_ATTR_HIDDEN);
// Has the packed attribute and a path that runs through the archive, so having a path is not
// enough to make it an ordinary local file.
const FileInfoClass kMember = Entry("m", WENX_ATTR_PACKED, "/tmp/z.zip/m");
const FileInfoClass kBucket = Entry("bucket", WENX_ATTR_BUCKET);

// Pins how the two selection helpers treat the up row, null entries and empty lists, which the
// callers' rules can meet.
TEST(EnablingRulesTest, SelectionOtherThanUpAndOnlyFiles)
{
    EXPECT_FALSE(AnyFileSelectedOtherThenUpDir({}));
    EXPECT_FALSE(AnyFileSelectedOtherThenUpDir({&kUp}));
    EXPECT_TRUE(AnyFileSelectedOtherThenUpDir({&kFile}));
    EXPECT_TRUE(AnyFileSelectedOtherThenUpDir({&kUp, &kFile}));
    // A null entry is not the up row, so it counts as a selection here; the view rule further down
    // refuses the same list.
    EXPECT_TRUE(AnyFileSelectedOtherThenUpDir({nullptr}));
    // An archive and a hidden file count as plain files, a link does not.
    EXPECT_TRUE(OnlyFilesSelected({&kFile, &kArchive, &kHidden}));
    EXPECT_FALSE(OnlyFilesSelected({&kFile, &kLink}));
    EXPECT_FALSE(OnlyFilesSelected({&kFolder}));
    // An empty list answers false although no row in it breaks the rule.
    EXPECT_FALSE(OnlyFilesSelected({}));
}

// One table row: the pane, the chosen rows and the five expected answers. The rows are filled by
// position, so reordering the bool fields would still compile and silently swap expectations.
struct RuleCase {
    const char* name;
    SPaneFacts pane;
    // Not owned; the pointers refer to the constants above.
    std::vector<const FileInfoClass*> chosen;
    bool rename; // with the selection test
    bool calc;
    bool alias;
    bool view; // an action other than the text viewer
    bool newFolder;
};

// By name: printed as raw bytes, the padding would be read uninitialised.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaneRuleTest : public testing::TestWithParam<RuleCase> {};

// Uses EXPECT throughout, so one table row reports every rule that answers wrongly, each labelled
// with the case name.
TEST_P(PaneRuleTest, RulesAnswerForThePaneAndItsRows)
{
    const RuleCase& c = GetParam();
    EXPECT_EQ(DetermineRenameFunctionFor(&c.pane, true, c.chosen), c.rename) << c.name;
    EXPECT_EQ(DetermineCalcFunctionFor(&c.pane, c.chosen), c.calc) << c.name;
    EXPECT_EQ(DetermineAliasFunctionFor(&c.pane, c.chosen), c.alias) << c.name;
    // The false before the rows is what refuses a folder here; with true in that place the same
    // folder is accepted, as the next test shows.
    EXPECT_EQ(DetermineViewFunctionFor(&c.pane, true, false, c.chosen), c.view) << c.name;
    EXPECT_EQ(DetermineNewFolderFunctionFor(&c.pane), c.newFolder) << c.name;
}

// Neighbouring rows are meant to be read against each other. "local file" and "remote file" choose
// the same row, and only alias turns from true to false. Adding the up row to a file keeps rename
// but loses view, while the up row alone loses rename too. The busy pane refuses all five.
INSTANTIATE_TEST_SUITE_P(
    Table, PaneRuleTest,
    testing::Values(
        RuleCase{"local file", Local(), {&kFile}, true, false, true, true, true},
        RuleCase{"local folder", Local(), {&kFolder}, true, true, true, false, true},
        RuleCase{"up row alone", Local(), {&kUp}, false, false, false, false, true},
        RuleCase{"several with up", Local(), {&kUp, &kFile}, true, false, true, false, true},
        RuleCase{"nothing chosen", Local(), {}, false, false, false, false, true},
        RuleCase{"link", Local(), {&kLink}, true, true, false, true, true},
        RuleCase{"archive member", Local(), {&kMember}, true, false, false, true, true},
        RuleCase{"remote file", Remote(), {&kFile}, true, false, false, true, true},
        RuleCase{"busy remote", Remote(0, true), {&kFile}, false, false, false, false, false},
        RuleCase{"S3 bucket", Remote(PROTOCOL_S3), {&kBucket}, true, true, true, false, true},
        RuleCase{"video service", Remote(PROTOCOL_YOUTUBE), {&kFile}, true, false, false, true, false}));

// Covers the arguments and pane states the table leaves out, each changing one thing against a
// case that is allowed.
TEST(EnablingRulesTest, RenameWithoutSelectionTestAndViewOfBuckets)
{
    const SPaneFacts local = Local();
    // Without the selection test an empty selection no longer blocks renaming, but a null pane
    // still does.
    EXPECT_TRUE(DetermineRenameFunctionFor(&local, false, {}));
    EXPECT_FALSE(DetermineRenameFunctionFor(nullptr, false, {}));
    EXPECT_TRUE(DetermineViewFunctionFor(&local, true, true, {&kFolder}));
    EXPECT_FALSE(DetermineViewFunctionFor(&local, true, true, {&kBucket}));
    EXPECT_FALSE(DetermineViewFunctionFor(&local, true, false, {nullptr}));
    SPaneFacts counting = Local();
    // One entry in the counter list is enough to refuse a folder that the table lets an idle local
    // pane calculate.
    counting.counterListSize = 1;
    EXPECT_FALSE(DetermineCalcFunctionFor(&counting, {&kFolder}));
    SPaneFacts volumes = Local();
    // New folder ignores the selection, so this flag alone turns the local pane's answer to false.
    volumes.showsVolumeList = true;
    EXPECT_FALSE(DetermineNewFolderFunctionFor(&volumes));
    SPaneFacts archive = Local();
    archive.showsArchive = true;
    EXPECT_FALSE(CanSendLinkBeEnabled(&archive, {&kFile}));
    EXPECT_TRUE(CanSendLinkBeEnabled(&local, {&kFile}));
}

// Pins the result codes: 0 without a pane, 1 for ordinary rows, 2 for volumes that can be ejected.
// Refusals differ by pane, 0xF2 for the local one and 0xF1 for the remote one.
TEST(EnablingRulesTest, DeleteFunction)
{
    // The probe answers from fixed paths, so the result does not depend on what is mounted. Both
    // /media/ rows are volumes, but only /media/stick is ejectable.
    SVolumeProbe probe;
    probe.isVolume = [](const std::string& path) { return path.rfind("/media/", 0) == 0; };
    probe.isEjectable = [](const std::string& path) { return path == "/media/stick"; };
    const FileInfoClass stick = Entry("stick", WENX_ATTR_FOLDER | WENX_ATTR_VOLUME, "/media/stick");
    const FileInfoClass disk = Entry("disk", WENX_ATTR_FOLDER | WENX_ATTR_VOLUME, "/media/disk");
    const SPaneFacts local = Local();
    EXPECT_EQ(DetermineDeleteFunctionFor(nullptr, {}, probe), 0);
    EXPECT_EQ(DetermineDeleteFunctionFor(&local, {}, probe), 0xF2);
    EXPECT_EQ(DetermineDeleteFunctionFor(&local, {&kFile, &kFolder}, probe), 1);
    // A volume mixed with a file: shown but not possible.
    EXPECT_EQ(DetermineDeleteFunctionFor(&local, {&stick, &kFile}, probe), 0xF2);
    // One ejectable volume among several is enough for 2; the disk alone gives 0xF2.
    EXPECT_EQ(DetermineDeleteFunctionFor(&local, {&stick, &disk}, probe), 2);
    EXPECT_EQ(DetermineDeleteFunctionFor(&local, {&disk}, probe), 0xF2);
    const SPaneFacts remote = Remote();
    const SPaneFacts busy = Remote(0, true);
    EXPECT_EQ(DetermineDeleteFunctionFor(&remote, {&kFile}, probe), 1);
    EXPECT_EQ(DetermineDeleteFunctionFor(&remote, {&kUp}, probe), 0xF1);
    EXPECT_EQ(DetermineDeleteFunctionFor(&remote, {}, probe), 0xF1);
    EXPECT_EQ(DetermineDeleteFunctionFor(&busy, {&kFile}, probe), 0xF1);
}

// Covers choices within one pane and across two. The last argument is true in the calls whose
// paths or folder flag are read back; the others check only whether comparing is possible.
TEST(EnablingRulesTest, CompareFunction)
{
    const SPaneFacts local = Local();
    const SPaneFacts remote = Remote();
    // A folder and a file cannot be compared; two files can.
    EXPECT_FALSE(CompareFunctionFor(local, {&kFolder, &kFile}, nullptr, {}, false).possible);
    SCompareResult two = CompareFunctionFor(local, {&kFile, &kFile2}, nullptr, {}, true);
    EXPECT_TRUE(two.possible);
    EXPECT_EQ(two.left, "/tmp/a.txt");
    EXPECT_EQ(two.right, "/tmp/b.txt");
    EXPECT_FALSE(two.folder);
    // Three files cannot be compared.
    EXPECT_FALSE(CompareFunctionFor(local, {&kFile, &kFile2, &kFile}, &local, {}, false).possible);
    // One folder in each pane can.
    SCompareResult across = CompareFunctionFor(local, {&kFolder}, &local, {&kFolder2}, true);
    EXPECT_TRUE(across.possible);
    EXPECT_TRUE(across.folder);
    EXPECT_EQ(across.right, "/tmp/more");
    // Both files may come from the second pane while the first has nothing chosen.
    EXPECT_TRUE(CompareFunctionFor(local, {}, &local, {&kFile, &kFile2}, false).possible);
    EXPECT_FALSE(CompareFunctionFor(local, {&kFile}, &remote, {&kFile2}, false).possible);
    EXPECT_FALSE(CompareFunctionFor(remote, {&kFile, &kFile2}, nullptr, {}, false).possible);
    // Two rows in a local pane are still refused when one lies inside an archive.
    EXPECT_FALSE(CompareFunctionFor(local, {&kMember, &kFile}, nullptr, {}, false).possible);
}

// Kinds go by the extension of the last path component, in either case. "pdf" has no dot and so no
// extension, and the ".mov" of a parent folder does not make the file in it a movie.
TEST(EnablingRulesTest, FileKinds)
{
    EXPECT_TRUE(IsRTFFile("/x/Letter.RTF"));
    EXPECT_TRUE(IsSoundFile("song.Mp3"));
    EXPECT_TRUE(IsMovieFile("clip.m4v"));
    EXPECT_TRUE(IsPDFFile("book.PDF"));
    EXPECT_FALSE(IsPDFFile("pdf"));
    EXPECT_FALSE(IsMovieFile("folder.mov/file"));
    EXPECT_TRUE(IsGraphicsFile("picture.png"));
    EXPECT_FALSE(IsGraphicsFile("notes.txt"));
}

} // namespace
