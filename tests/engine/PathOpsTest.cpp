/*
 * Checks path handling for remote servers in three notations, together with helpers for strings,
 * URLs, array look-up and symbolic links. A style number picks the notation: 1 is UNIX, 2 is DOS,
 * 3 is VMS, and 0 leaves it to the text of the path. Inputs are built with P, and T turns most
 * results into plain strings for comparison. The link tests work on real files in a temporary
 * folder, and the extension test changes a global switch that it has to put back.
 */
#include "GDriveExtension.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

PStringRef P(const char16_t* s)
{
    return PStringCreate(s);
}

std::u16string T(const PStringRef& s)
{
    // A null result becomes visible text, so it is not mistaken for an empty string and does not
    // crash the comparison.
    return s ? *s : u"<null>";
}

TEST(PathOpsGuess, StylesFromTheText)
{
    EXPECT_EQ(GDriveExtension::GuessPathType(P(u"C:\\dir\\file")), 2);
    EXPECT_EQ(GDriveExtension::GuessPathType(P(u"DISK:[USER.DATA]FILE.TXT")), 3);
    EXPECT_EQ(GDriveExtension::GuessPathType(P(u"word")), 0);
    // The leading slash decides; the backslash further on is part of a name.
    EXPECT_EQ(GDriveExtension::GuessPathType(P(u"/pub/a\\b")), 1);
    // Brackets are enough for VMS even in the wrong order.
    EXPECT_EQ(GDriveExtension::GuessPathType(P(u"]x[")), 3);
    EXPECT_EQ(GDriveExtension::GuessPathType(nullptr), 0);
}

TEST(PathOpsCommon, CommonSuperPath)
{
    // With parts on both sides, the result is joined from the leading components that match, so
    // doubled slashes vanish and no match gives an empty string. If one side is empty, the other
    // comes back unchanged, with its leading slash.
    struct {
        const char16_t* a;
        const char16_t* b;
        const char16_t* common;
    } cases[] = {
        {u"/a/b/c", u"/A/b/d", u"a/b"}, // case ignored, receiver's spelling, no leading "/"
        {u"/x", u"/y", u""},
        {u"", u"/q/r", u"/q/r"},
        {u"/q/r", u"", u"/q/r"},
        {u"/a//b/c", u"/a//b", u"a/b"},
        {u"/a/b", u"/a/b/c/d", u"a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(T(GDriveExtension::CommonSuperPath(P(c.a), P(c.b))), c.common);
}

// One path, the style to read it in, and what the three functions tested below must return for it.
struct StyleCase {
    const char16_t* path;
    int style;
    const char16_t* last;
    const char16_t* super;
    bool absolute;
};

class PathOpsStyles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(PathOpsStyles, LastSuperAndAbsolute)
{
    const StyleCase& c = GetParam();
    EXPECT_EQ(T(GDriveExtension::LastRemotePathComponent(P(c.path), c.style)), c.last);
    EXPECT_EQ(T(GDriveExtension::SuperRemotePathComponent(P(c.path), c.style)), c.super);
    EXPECT_EQ(GDriveExtension::IsAbsolutePath(P(c.path), c.style), c.absolute);
}

INSTANTIATE_TEST_SUITE_P(
    PathOps, PathOpsStyles,
    ::testing::Values(
        // UNIX
        StyleCase{u"/pub/file", 1, u"file", u"/pub", true}, StyleCase{u"/pub/dir/", 1, u"dir", u"/pub", true},
        StyleCase{u"/file", 1, u"file", u"/", true}, StyleCase{u"/", 1, u"/", u"/", true},
        StyleCase{u"rel/x", 0, u"x", u"rel", false},
        // DOS
        StyleCase{u"C:\\", 2, u"C:\\", u"C:\\", true}, StyleCase{u"C:", 2, u"C:", u"C:", false},
        StyleCase{u"C:\\dir\\file.txt", 2, u"file.txt", u"C:\\dir", true},
        StyleCase{u"C:\\dir\\", 2, u"dir", u"C:\\", true}, StyleCase{u"C:\\file", 0, u"file", u"C:\\", true},
        StyleCase{u"\\x", 2, u"x", u"\\", true},
        // VMS
        StyleCase{u"[USER.DATA]FILE.TXT;1", 3, u"FILE.TXT;1", u"[USER.DATA]", false}, // only folders
        StyleCase{u"[USER.DATA]", 3, u"DATA", u"[USER]", true},
        StyleCase{u"[a.b.c]", 3, u"c", u"[a.b]", true}, StyleCase{u"DISK:[A.B]", 0, u"B", u"DISK:[A]", true},
        StyleCase{u"[.sub]", 3, u"sub", u"[]", false},
        StyleCase{u"/unix/style", 3, u"style", u"/unix", true}));

TEST(PathOpsAppend, ComponentsPerStyle)
{
    using G = GDriveExtension;
    // A VMS folder is added inside the brackets. Without brackets, as in the next cases, a slash
    // is used even though the style says VMS.
    EXPECT_EQ(T(G::StringByAppendingRemotePathComponent(P(u"[a.b]"), P(u"c"), 3)), u"[a.b.c]");
    EXPECT_EQ(T(G::StringByAppendingRemotePathComponent(P(u"[a.b]"), P(u"c"), 0)), u"[a.b.c]");
    EXPECT_EQ(T(G::StringByAppendingRemotePathComponent(P(u"/vms/root"), P(u"c"), 3)), u"/vms/root/c");
    EXPECT_EQ(T(G::StringByAppendingRemotePathComponent(P(u"LOGIN"), P(u"c"), 3)), u"LOGIN/c");
    EXPECT_EQ(T(G::StringByAppendingRemotePathComponent(P(u"C:\\dir"), P(u"f"), 2)), u"C:\\dir\\f");
    // A base that already ends in its separator does not get a second one.
    EXPECT_EQ(T(G::StringByAppendingRemotePathComponent(P(u"C:\\"), P(u"f"), 2)), u"C:\\f");
    EXPECT_EQ(T(G::StringByAppendingRemotePathComponent(P(u"/pub/"), P(u"f"), 1)), u"/pub/f");
    EXPECT_EQ(T(G::StringByAppendingRemotePathComponent(P(u"/"), P(u"f"), 1)), u"/f");
    // An empty base adds no slash, so the result stays relative.
    EXPECT_EQ(T(G::StringByAppendingRemotePathComponent(P(u""), P(u"f"), 1)), u"f");
    // The flag says that the component is a file, which goes behind the closing bracket; with
    // false it becomes a folder inside.
    EXPECT_EQ(T(G::StringByAppendingRemotePathComponentVmsFile(P(u"[a.b]"), P(u"f.txt"), true)),
              u"[a.b]f.txt");
    EXPECT_EQ(T(G::StringByAppendingRemotePathComponentVmsFile(P(u"[a.b]"), P(u"c"), false)), u"[a.b.c]");
}

TEST(PathOpsAppend, FinishedSlash)
{
    using G = GDriveExtension;
    // Empty stays empty, since a slash would turn it into the root.
    EXPECT_EQ(T(G::StringByAddingFinishedSlash(P(u""))), u"");
    EXPECT_EQ(T(G::StringByAddingFinishedSlash(P(u"/pub"))), u"/pub/");
    EXPECT_EQ(T(G::StringByAddingFinishedSlash(P(u"/pub/"))), u"/pub/");
    EXPECT_EQ(T(G::StringByAddingFinishedSlash(P(u"C:\\dir"))), u"C:\\dir\\");
    // A bracketed folder is already complete.
    EXPECT_EQ(T(G::StringByAddingFinishedSlash(P(u"[a.b]"))), u"[a.b]");
    EXPECT_EQ(T(G::StringByAddingFinishedSlash(P(u"word"))), u"word/");
    // A given style wins over the guess: the same word gets a slash, a backslash or nothing.
    EXPECT_EQ(T(G::StringByAddingFinishedSlash(P(u"word"), 2)), u"word\\");
    EXPECT_EQ(T(G::StringByAddingFinishedSlash(P(u"word"), 3)), u"word");
    EXPECT_EQ(T(G::StringByAddingFinishedSlash(P(u"C:\\x"), 0)), u"C:\\x\\");
}

TEST(PathOpsExtension, SwitchAndDisplayName)
{
    using G = GDriveExtension;
    bool before = G::ShowExtension();
    // This result is not checked because the setting at the start is unknown. From here on it is
    // false, so the next call changes it and returns true, and the repeated call changes nothing
    // and returns false.
    G::SetSetExtension(false);
    EXPECT_TRUE(G::SetSetExtension(true));
    EXPECT_FALSE(G::SetSetExtension(true));
    EXPECT_TRUE(G::ShowExtension());
    EXPECT_EQ(T(G::DisplayName(P(u"/home/u/report.pdf"), 1)), u"report.pdf");
    EXPECT_EQ(T(G::DisplayName(P(u"/home/u/dir/"), 0)), u"dir");
    G::SetSetExtension(before);
}

TEST(PathOpsStrings, FromBytes)
{
    using G = GDriveExtension;
    // The length counts bytes, not characters: h, two bytes for the accented letter and three more
    // make 6, so the text ends before the space.
    EXPECT_EQ(T(G::StringWithCString("h\xC3\xA9llo world", 6)), u"h\u00E9llo");
    // Null bytes give an empty string, whereas a null path further down gives null.
    EXPECT_EQ(T(G::StringWithCString(nullptr, 0)), u"");
    EXPECT_EQ(G::StringWithCString("\xC3", 1), nullptr) << "a cut character is not UTF-8";
    std::u16string mutableCopy = u"old";
    // The target is overwritten, not added to, and takes only the first 2 of the 3 bytes.
    EXPECT_TRUE(ZEMBString::StringWithCString("abc", 2, mutableCopy));
    EXPECT_EQ(mutableCopy, u"ab");
    EXPECT_EQ(T(G::StringWithPath("/tmp/x")), u"/tmp/x");
    EXPECT_EQ(G::StringWithPath(nullptr), nullptr);
}

TEST(PathOpsUrl, ComparesLastComponents)
{
    // The folders would sort the other way round, z after a, so only the last components can give
    // this result.
    EXPECT_LT(NURLPath::PathNameCompare(P(u"file:///z/apple"), P(u"file:///a/banana")), 0);
    EXPECT_EQ(NURLPath::PathNameCompare(P(u"file:///x/same"), P(u"file:///y/same")), 0);
    EXPECT_GT(NURLPath::PathNameCompare(P(u"file:///x/b"), P(u"file:///x/B")), 0) << "case-sensitive";
}

// An object whose own equality test is one-sided: it knows a wildcard
// matches everything, while the other objects only know exact matches.
struct Item {
    explicit Item(std::string n) : name(std::move(n)) {}
    virtual ~Item() = default;
    virtual bool IsEqual(const Item& other) const { return name == other.name; }
    std::string name;
};

struct Wildcard : Item {
    Wildcard() : Item("*") {}
    bool IsEqual(const Item&) const override { return true; }
};

TEST(PathOpsArrays, LookupTestsEqualityBothWays)
{
    std::vector<std::shared_ptr<Item>> items = {std::make_shared<Item>("a"), std::make_shared<Item>("b")};
    auto wildcard = std::make_shared<Wildcard>();
    // Item("a").IsEqual(wildcard) is false, but the wildcard's own test says
    // equal, so it is found at the first element.
    EXPECT_EQ(ZEMBroutline::indexOfObject(items, std::shared_ptr<Item>(wildcard)), 0u);
    EXPECT_EQ(ZEMBroutline::indexOfObject(items, std::make_shared<Item>("b")), 1u);
    EXPECT_EQ(ZEMBroutline::indexOfObject(items, std::make_shared<Item>("c")), ZEMBroutline::NotFound);
    EXPECT_TRUE(ZEMBroutline::containsObject(items, std::make_shared<Item>("a")));
    EXPECT_FALSE(ZEMBroutline::containsObject(items, std::make_shared<Item>("z")));

    std::vector<int> numbers = {3, 5, 7};
    // Plain values without an IsEqual of their own are found as well.
    EXPECT_EQ(ZEMBroutline::indexOfObject(numbers, 7), 2u);

    // The null element must be passed over, and searching for null does not match it. Case is
    // ignored beyond ASCII too, but the whole string has to match.
    std::vector<PStringRef> names = {P(u"Readme.TXT"), nullptr, P(u"\u00C9t\u00E9")};
    EXPECT_TRUE(ZEMBroutline::ContainsInsensitiveString(names, P(u"README.txt")));
    EXPECT_TRUE(ZEMBroutline::ContainsInsensitiveString(names, P(u"\u00E9T\u00C9")));
    EXPECT_FALSE(ZEMBroutline::ContainsInsensitiveString(names, P(u"readme")));
    EXPECT_FALSE(ZEMBroutline::ContainsInsensitiveString(names, nullptr));
}

class PathOpsLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pathops-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        iDir = pattern;
    }
    void TearDown() override
    {
        // The folder comes last because rmdir only removes empty ones. unlink fails on a folder,
        // which leads to rmdir; names that do not exist fail in both without harm.
        for (const char* name : {"/rel", "/abs", "/dangling", "/target", "/sub/file", "/sub"}) {
            std::string p = iDir + name;
            if (unlink(p.c_str()) != 0) rmdir(p.c_str());
        }
        rmdir(iDir.c_str());
    }
    PStringRef Resolve(const std::string& path)
    {
        return GDriveExtension::StringByResolvingSymlinksAndAliases(PStringCreateWithUTF8(path));
    }
    std::u16string U(const std::string& s) { return PUTF8ToUTF16Lossy(s); }

    std::string iDir;
};

TEST_F(PathOpsLinks, ResolvesLinksAndStandardises)
{
    ASSERT_EQ(mkdir((iDir + "/sub").c_str(), 0700), 0);
    FILE* f = fopen((iDir + "/target").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    ASSERT_EQ(symlink("target", (iDir + "/rel").c_str()), 0);
    ASSERT_EQ(symlink((iDir + "/sub").c_str(), (iDir + "/abs").c_str()), 0);
    // The target never exists, and the link must still resolve to its path.
    ASSERT_EQ(symlink("missing", (iDir + "/dangling").c_str()), 0);

    EXPECT_EQ(T(Resolve(iDir + "/rel")), U(iDir + "/target")) << "a relative target joins the link's folder";
    EXPECT_EQ(T(Resolve(iDir + "/abs")), U(iDir + "/sub"));
    EXPECT_EQ(T(Resolve(iDir + "/dangling")), U(iDir + "/missing"));
    EXPECT_EQ(T(Resolve(iDir + "/./sub//")), U(iDir + "/sub")) << "standardised";
    EXPECT_EQ(T(Resolve(iDir + "/sub/../target")), U(iDir + "/target"));
    // A relative path comes back as it was, not joined to the current folder.
    EXPECT_EQ(T(Resolve("relative/path")), u"relative/path");
    EXPECT_EQ(T(Resolve(iDir + "/nothing-here")), U(iDir + "/nothing-here"));
}

} // namespace
