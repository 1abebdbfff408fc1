/*
 * Checks how a CDir splits a name mask at its stars and matches names or extensions with it, and
 * how file paths with and without VMS brackets split into a last part and a parent. SetPattern
 * comes first in the mask tests: it replaces the stored pieces and star flags, which the match
 * calls then read. The path tests pass one flag by pointer that selects the VMS rules on the way
 * in and tells folder from file on the way out. Tables of cases drive the two parameterized
 * suites, and separate tests cover stored pieces, list ownership and an absent flag.
 */
#include "CDir.h"
#include "VmsPathParts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the match table: the mask and prefixMatch go to SetPattern, the name to
// MatchesPattern.
struct MaskCase {
    const char* mask;
    bool prefixMatch;
    const char* name;
    bool matches;
};

class MaskPattern : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskPattern, Matches)
{
    const MaskCase& c = GetParam();
    CDir dir;
    // SetPattern must also report success for the masks that yield no pieces, so its result does
    // not tell whether a mask restricts anything.
    EXPECT_TRUE(dir.SetPattern(c.mask, c.prefixMatch));
    EXPECT_EQ(dir.MatchesPattern(c.name), c.matches) << "mask " << c.mask << " name " << c.name;
}

// Trace of the overlap case: for "ab*bc" on "abc" the first piece is found at 0, the next search
// starts at 1 and finds "bc" there, which ends the name. With "a*a" on "a" the second search
// starts at 1, where nothing is left, so it fails.
INSTANTIATE_TEST_SUITE_P(Mask, MaskPattern,
                         ::testing::Values(
                             // Find masks (prefix matching): a mask without stars matches the start.
                             MaskCase{"abc", true, "ABCDEF.TXT", true}, MaskCase{"abc", true, "XABC", false},
                             MaskCase{"*abc", true, "ABCDEF.TXT", true}, MaskCase{"*abc", true, "XABC", true},
                             MaskCase{"*abc", true, "XAB", false},
                             // Without prefix matching the name must end with the last piece.
                             MaskCase{"*.txt", false, "notes.TXT", true},
                             MaskCase{"*.txt", false, "notes.txt.gz", false},
                             MaskCase{"a*c", false, "abc", true}, MaskCase{"a*c", false, "ac", true},
                             MaskCase{"a*c", false, "abcd", false}, MaskCase{"a*c", false, "bac", false},
                             MaskCase{"a*c*", false, "abcd", true},
                             // Each piece is searched from one past the start of the previous match,
                             // so pieces may overlap in the name.
                             MaskCase{"ab*bc", false, "abc", true}, MaskCase{"a*a", false, "a", false},
                             // Case is ignored on both sides.
                             MaskCase{"ReadMe*", false, "README.md", true},
                             // An empty mask or one of stars only has no pieces and matches all.
                             MaskCase{"", false, "anything", true}, MaskCase{"**", false, "x", true},
                             // Only the first 15 pieces count: p and q are ignored, o must end it.
                             MaskCase{"a*b*c*d*e*f*g*h*i*j*k*l*m*n*o*p*q", false, "abcdefghijklmno", true},
                             MaskCase{"a*b*c*d*e*f*g*h*i*j*k*l*m*n*o*p*q", false, "abcdefghijklmnX", false}));

TEST(MaskPieces, SeventeenPartsKeepFifteenPieces)
{
    CDir dir;
    dir.SetPattern("a*b*c*d*e*f*g*h*i*j*k*l*m*n*o*p*q", false);
    ASSERT_EQ(dir.PieceCount(), 15);
    // Pieces are stored in upper case although the mask was given in lower case.
    EXPECT_EQ(dir.Piece(0), "A");
    EXPECT_EQ(dir.Piece(14), "O");
    EXPECT_FALSE(dir.LeadingStar());
    EXPECT_FALSE(dir.TrailingStar());

    // The empty part between the two adjacent stars is dropped, leaving X and Y, while the outer
    // stars survive as flags.
    dir.SetPattern("*x**y*", false);
    EXPECT_EQ(dir.PieceCount(), 2);
    EXPECT_TRUE(dir.LeadingStar());
    EXPECT_TRUE(dir.TrailingStar());

    // Prefix matching is kept as the trailing star flag, so "plain" with true ends up with the
    // same flag as a mask written "plain*".
    dir.SetPattern("plain", true); // replaces the mask and its flags
    EXPECT_EQ(dir.PieceCount(), 1);
    EXPECT_FALSE(dir.LeadingStar());
    EXPECT_TRUE(dir.TrailingStar());
}

TEST(MaskExtension, ComparesTheTextAfterTheLastDot)
{
    CDir dir;
    // The extension test uses a bare mask without star or dot. "archive.tar.txt" yields "txt" from
    // its last dot, while "txt.gz" yields "gz" and fails.
    dir.SetPattern("txt", false);
    EXPECT_TRUE(dir.MatchesExtension("notes.TXT"));
    EXPECT_TRUE(dir.MatchesExtension("archive.tar.txt"));
    EXPECT_FALSE(dir.MatchesExtension("notes"));
    EXPECT_FALSE(dir.MatchesExtension("notes."));
    EXPECT_FALSE(dir.MatchesExtension("txt.gz"));
    EXPECT_FALSE(dir.MatchesExtension(nullptr));

    dir.SetPattern("*.txt", false); // the piece keeps its dot, so it never matches
    EXPECT_FALSE(dir.MatchesExtension("notes.txt"));

    // Having no pieces means the opposite here: MatchesPattern accepts any name then, but
    // MatchesExtension accepts none.
    dir.SetPattern("", false);
    EXPECT_FALSE(dir.MatchesExtension("notes.txt"));
}

TEST(MaskList, FreeingTheListFreesItsMasks)
{
    SDir* list = nullptr;
    // Each node is put in front of the previous ones, so the finished list runs c, html, txt and
    // its head is the "c" mask tested below.
    for (const char* mask : {"txt", "html", "c"}) {
        SDir* node = new SDir;
        node->dir = new CDir;
        node->dir->SetPattern(mask, false);
        node->next = list;
        list = node;
    }
    EXPECT_TRUE(list->dir->MatchesExtension("main.c"));
    FreeDirList(list); // leak-checked runs see every node and mask go
    FreeDirList(nullptr);
}

// Building a std::string from a null pointer is undefined, and the marker keeps a null Value apart
// from an empty one in failure output.
std::string S(const XString& x)
{
    return x.Value != nullptr ? x.Value : "<null>";
}

struct PathCase {
    const char* path;
    bool vms;
    const char* name;
    const char* parent;
    int flagAfter; // VMS only: 1 folder, 0 file
};

class MaskPathParts : public ::testing::TestWithParam<PathCase> {};

TEST_P(MaskPathParts, NameAndParent)
{
    const PathCase& c = GetParam();
    XString path(c.path), name, parent;
    // The flag is both input and output, so the second call needs it set afresh: for
    // "[USER.DATA]FILE.TXT;1" the first call leaves 0, which would switch the VMS rules off for
    // the parent.
    char flag = c.vms ? 1 : 0;
    GetFileNameOfPath(name, path, &flag);
    EXPECT_EQ(S(name), c.name);
    if (c.vms) {
        EXPECT_EQ(flag, c.flagAfter);
    }
    flag = c.vms ? 1 : 0;
    GetParentOfPath(parent, path, &flag);
    EXPECT_EQ(S(parent), c.parent);
    EXPECT_EQ(S(path), c.path) << "the source is left alone";
}

// In "[a.b.c]" the last dot inside the brackets separates the folder "c" from "[a.b]", whose
// bracket is closed again. Without VMS rules the parent keeps its final separator, and a path
// lacking one is returned whole as both parts.
INSTANTIATE_TEST_SUITE_P(
    Mask, MaskPathParts,
    ::testing::Values(PathCase{"[USER.DATA]FILE.TXT;1", true, "FILE.TXT;1", "[USER.DATA]", 0},
                      PathCase{"[a.b.c]", true, "c", "[a.b]", 1},
                      PathCase{"DISK$USER:[A.B]", true, "B", "DISK$USER:[A]", 1},
                      PathCase{"[a]", true, "[a]", "[a]", 1}, // no "." inside: whole path
                      PathCase{"LOGIN.COM", true, "LOGIN.COM", "LOGIN.COM", 1},
                      PathCase{"[a]x.txt", true, "x.txt", "[a]", 0}, PathCase{"/", true, "/", "/", 1},
                      PathCase{"/pub/dir/", false, "dir", "/pub/", 0},
                      PathCase{"/pub/file.txt", false, "file.txt", "/pub/", 0},
                      PathCase{"C:\\dir\\file", false, "file", "C:\\dir\\", 0},
                      PathCase{"file", false, "file", "file", 0}));

TEST(MaskPathParts, AbsentFlagMeansNoVmsRules)
{
    XString name, parent;
    GetFileNameOfPath(name, XString("[a.b]c/d"), nullptr);
    EXPECT_EQ(S(name), "d");
    GetParentOfPath(parent, XString("[a.b]c/d"), nullptr);
    EXPECT_EQ(S(parent), "[a.b]c/");
    // A source whose Value is null gives an empty name, not a null one; S would show "<null>"
    // otherwise.
    XString nullPath;
    nullPath = static_cast<const char*>(nullptr);
    GetFileNameOfPath(name, nullPath, nullptr);
    EXPECT_EQ(S(name), "");
}

} // namespace
