#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "XString.h"

namespace {

// A value whose Value is null (assignment from a null C string).
XString NullString()
{
    XString s;
    s = static_cast<const char*>(nullptr);
    return s;
}

std::string Text(const XString& s)
{
    return s.Value ? std::string(s.Value) : std::string("<null>");
}

// Printable form of a test text for test names and messages.
std::string Escaped(const char* s)
{
    if (!s) return "<null>";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p > 32 && *p < 127 && *p != '\\') {
            out.push_back((char)*p);
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", *p);
            out += buf;
        }
    }
    return out.empty() ? "<empty>" : out;
}

} // namespace

// --- null and empty ----------------------------------------------------------

TEST(XStringNullTest, ConstructorsGiveEmptyTextButAssignmentStoresNull)
{
    XString fromNull(static_cast<const char*>(nullptr));
    ASSERT_NE(fromNull.Value, nullptr);
    EXPECT_STREQ(fromNull.Value, "");

    XString assigned("x");
    assigned = static_cast<const char*>(nullptr);
    EXPECT_EQ(assigned.Value, nullptr);

    // A copy of a null value stays null; other constructors make empty text.
    XString copy(assigned);
    EXPECT_EQ(copy.Value, nullptr);
    XString fromChar('a', static_cast<const char*>(nullptr));
    EXPECT_STREQ(fromChar.Value, "a");
    XString fromData(PData{});
    EXPECT_STREQ(fromData.Value, "");

    XString other("y");
    other = assigned;
    EXPECT_EQ(other.Value, nullptr);
}

TEST(XStringNullTest, NullAndEmptyCompareEqualOnBothSides)
{
    XString null = NullString();
    XString empty("");
    EXPECT_TRUE(null == "");
    EXPECT_TRUE(null == nullptr);
    EXPECT_TRUE(empty == nullptr);
    EXPECT_TRUE(empty == "");
    EXPECT_FALSE(null != "");
    EXPECT_FALSE(null == "a");
    EXPECT_TRUE(null != "a");
    EXPECT_TRUE(XString("abc") == "abc");
    EXPECT_FALSE(XString("abc") == "abd");
    EXPECT_FALSE(XString("abc") == "ab");
    EXPECT_FALSE(XString("abc") == nullptr);
}

TEST(XStringNullTest, ReadingOperationsTreatNullAsEmpty)
{
    XString null = NullString();
    EXPECT_EQ(null.GetLength(), 0);
    EXPECT_EQ(null.GetAt(0), 0);
    EXPECT_EQ(null.Find("a"), -1);
    EXPECT_EQ(null.Find('a'), -1);
    EXPECT_EQ(null.ReverseFind('a'), -1);
    EXPECT_FALSE(null.HasTrailingSlash());
    EXPECT_TRUE(null.CreateCFData().empty());
    EXPECT_EQ(null.GuessPathType(), WENX_PATH_GUESS);
    EXPECT_FALSE(null.IsAbsolutePath(WENX_PATH_UNIX));
    EXPECT_STREQ((null + "a").Value, "a");
    EXPECT_STREQ(XString::Prepended("a", null).Value, "a");
    EXPECT_STREQ(XString::Abbreviated(null).Value, "");
    EXPECT_STREQ(null.Left(3).Value, "");

    // Editing operations that leave null alone.
    null.SetAt(0, 'x');
    null.Trim();
    null.RemoveTrailingSlash(WENX_PATH_UNIX);
    null.AppendSeparator('/');
    null.AppendVmsComponent("x", false);
    EXPECT_EQ(null.Value, nullptr);

    // += and AppendPathComponent count null as empty.
    XString appended = NullString();
    appended += "ab";
    EXPECT_STREQ(appended.Value, "ab");
    XString component = NullString();
    component.AppendPathComponent("b", WENX_PATH_UNIX, false);
    EXPECT_STREQ(component.Value, "b");
}

// --- construction and slicing ------------------------------------------------

struct SliceCase {
    int start;
    int count;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const SliceCase& c)
{
    return os << c.start << "," << c.count;
}

class XStringSliceTest : public ::testing::TestWithParam<SliceCase> {};

TEST_P(XStringSliceTest, CopiesTheClampedRange)
{
    const SliceCase& c = GetParam();
    XString s("abcdef", c.start, c.count);
    EXPECT_STREQ(s.Value, c.expected) << "start " << c.start << " count " << c.count;
}

INSTANTIATE_TEST_SUITE_P(Ranges, XStringSliceTest,
                         ::testing::Values(SliceCase{-1, -1, "abcdef"}, SliceCase{0, 3, "abc"},
                                           SliceCase{2, 100, "cdef"}, SliceCase{10, 2, ""},
                                           SliceCase{6, -1, ""}, SliceCase{-1, 2, "ab"}, SliceCase{2, 0, ""},
                                           SliceCase{5, -1, "f"}));

TEST(XStringTest, LeftRightMid)
{
    XString s("abcdef");
    EXPECT_STREQ(s.Left(2).Value, "ab");
    EXPECT_STREQ(s.Left(10).Value, "abcdef");
    EXPECT_STREQ(s.Right(2).Value, "ef");
    EXPECT_STREQ(s.Right(10).Value, "abcdef");
    EXPECT_STREQ(s.Right(0).Value, "");
    EXPECT_STREQ(s.Mid(1, 2).Value, "bc");
    EXPECT_STREQ(s.Mid(4).Value, "ef");
}

TEST(XStringTest, ConcatenationAndAppend)
{
    XString a("ab");
    EXPECT_STREQ((a + XString("cd")).Value, "abcd");
    EXPECT_STREQ((a + static_cast<const char*>(nullptr)).Value, "ab");
    EXPECT_STREQ(XString::Prepended("x", a).Value, "xab");
    EXPECT_STREQ(XString('/', a).Value, "/ab");
    a += nullptr;
    EXPECT_STREQ(a.Value, "ab");
    a += a.Value; // appending itself
    EXPECT_STREQ(a.Value, "abab");
    a = a.Value + 2; // assigning a part of itself
    EXPECT_STREQ(a.Value, "ab");
}

TEST(XStringTest, DataRoundTripStopsAtEmbeddedNul)
{
    PData data{'a', 'b', 0, 'c'};
    XString s(data);
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_EQ(memcmp(s.Value, "ab\0c", 5), 0); // all bytes kept, terminator added
    EXPECT_EQ(XString("xyz").CreateCFData(), (PData{'x', 'y', 'z'}));
}

TEST(XStringTest, PlatformStringAssignment)
{
    XString s("old");
    s = PStringCreate(u"gr\u00FC\u00DF \U0001F600");
    EXPECT_STREQ(s.Value, "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80");
    s = PStringRef();
    ASSERT_NE(s.Value, nullptr);
    EXPECT_STREQ(s.Value, "");
}

TEST(XStringTest, ByteAccessAndSearch)
{
    XString s("a/b/c");
    EXPECT_EQ(s.GetAt(1), '/');
    EXPECT_EQ(s.GetAt(5), 0);
    EXPECT_EQ(s.GetAt(-1), 0);
    s.SetAt(0, 'x');
    s.SetAt(5, 'y'); // at the terminator: ignored
    EXPECT_STREQ(s.Value, "x/b/c");
    EXPECT_EQ(s.Find('/'), 1);
    EXPECT_EQ(s.ReverseFind('/'), 3);
    EXPECT_EQ(s.Find("b/"), 2);
    EXPECT_EQ(s.Find("zz"), -1);
    EXPECT_TRUE(XString("a/").HasTrailingSlash());
    EXPECT_FALSE(XString("").HasTrailingSlash());
}

// --- Trim -------------------------------------------------------------------

struct TrimCase {
    const char* in;
    const char* out;
};

std::ostream& operator<<(std::ostream& os, const TrimCase& c)
{
    return os << '"' << Escaped(c.in) << '"';
}

class XStringTrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(XStringTrimTest, RemovesAsciiBlanksAndControlsOnly)
{
    XString s(GetParam().in);
    s.Trim();
    EXPECT_STREQ(s.Value, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, XStringTrimTest,
                         ::testing::Values(TrimCase{"  \t host \r\n", "host"}, TrimCase{"host", "host"},
                                           TrimCase{" \x01\x1F\x7F ", ""}, TrimCase{"", ""},
                                           TrimCase{"a b", "a b"},
                                           // UTF-8 characters at either end stay whole
                                           TrimCase{" caf\xC3\xA9 ", "caf\xC3\xA9"},
                                           TrimCase{"\xC3\xA9t\xC3\xA9\n", "\xC3\xA9t\xC3\xA9"},
                                           TrimCase{"\xE2\x80\x83", "\xE2\x80\x83"}));

// --- Abbreviated --------------------------------------------------------------

TEST(XStringTest, AbbreviatedKeepsHeadAndTail)
{
    std::string t49(49, 'x');
    EXPECT_EQ(Text(XString::Abbreviated(t49.c_str())), t49);
    std::string t50 = std::string(25, 'a') + std::string(25, 'b');
    XString a = XString::Abbreviated(t50.c_str());
    EXPECT_EQ(a.GetLength(), 55);
    EXPECT_EQ(Text(a), std::string(25, 'a') + " ... " + std::string(25, 'b'));
    std::string t100 = std::string(30, 'a') + std::string(40, 'm') + std::string(30, 'z');
    EXPECT_EQ(Text(XString::Abbreviated(XString(t100.c_str()))),
              std::string(25, 'a') + " ... " + std::string(25, 'z'));
}

// --- path types -------------------------------------------------------------

struct GuessCase {
    const char* path;
    int type;
};

std::ostream& operator<<(std::ostream& os, const GuessCase& c)
{
    return os << Escaped(c.path);
}

class XStringGuessTest : public ::testing::TestWithParam<GuessCase> {};

TEST_P(XStringGuessTest, GuessesFromTheText)
{
    EXPECT_EQ(XString(GetParam().path).GuessPathType(), GetParam().type) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Cases, XStringGuessTest,
                         ::testing::Values(GuessCase{"/a/b", 1}, GuessCase{"a\\b", 2}, GuessCase{"C:\\", 2},
                                           GuessCase{"a\\b/c", 1}, GuessCase{"[A.B]x", 3},
                                           GuessCase{"DISK:[A]", 3}, GuessCase{"]a[", 0}, GuessCase{"[a", 0},
                                           GuessCase{"name", 0}, GuessCase{"", 0}));

struct RemoveSlashCase {
    const char* in;
    int type;
    const char* out;
};

std::ostream& operator<<(std::ostream& os, const RemoveSlashCase& c)
{
    return os << Escaped(c.in) << " type " << c.type;
}

class XStringRemoveTrailingSlashTest : public ::testing::TestWithParam<RemoveSlashCase> {};

TEST_P(XStringRemoveTrailingSlashTest, DropsOneSeparator)
{
    const RemoveSlashCase& c = GetParam();
    XString s(c.in);
    s.RemoveTrailingSlash(c.type);
    EXPECT_STREQ(s.Value, c.out) << Escaped(c.in) << " type " << c.type;
}

INSTANTIATE_TEST_SUITE_P(AllTypes, XStringRemoveTrailingSlashTest,
                         ::testing::Values(
                             // guess: slash first, then backslash
                             RemoveSlashCase{"/", 0, "/"}, RemoveSlashCase{"a/", 0, "a"},
                             RemoveSlashCase{"/a//", 0, "/a/"}, RemoveSlashCase{"C:\\dir\\", 0, "C:\\dir"},
                             RemoveSlashCase{"C:\\", 0, "C:\\"}, RemoveSlashCase{"[A.B]", 0, "[A.B]"},
                             // unix
                             RemoveSlashCase{"/", 1, "/"}, RemoveSlashCase{"a/", 1, "a"},
                             RemoveSlashCase{"C:\\dir\\", 1, "C:\\dir\\"}, RemoveSlashCase{"", 1, ""},
                             // windows
                             RemoveSlashCase{"C:\\dir\\", 2, "C:\\dir"}, RemoveSlashCase{"C:\\", 2, "C:\\"},
                             RemoveSlashCase{"ab\\", 2, "ab\\"}, RemoveSlashCase{"abc\\", 2, "abc"},
                             RemoveSlashCase{"a/", 2, "a/"},
                             // vms never changes
                             RemoveSlashCase{"a/", 3, "a/"}, RemoveSlashCase{"C:\\dir\\", 3, "C:\\dir\\"},
                             RemoveSlashCase{"[A]", 3, "[A]"},
                             // 4 behaves as unix
                             RemoveSlashCase{"a/", 4, "a"}, RemoveSlashCase{"/", 4, "/"},
                             RemoveSlashCase{"abc\\", 4, "abc\\"}));

struct SeparatorCase {
    const char* in;
    char sep;
    const char* out;
};

std::ostream& operator<<(std::ostream& os, const SeparatorCase& c)
{
    return os << Escaped(c.in) << " sep " << Escaped(std::string(1, c.sep).c_str());
}

class XStringAppendSeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(XStringAppendSeparatorTest, TestsTheSeparatorTheTextUses)
{
    const SeparatorCase& c = GetParam();
    XString s(c.in);
    s.AppendSeparator(c.sep);
    EXPECT_STREQ(s.Value, c.out) << Escaped(c.in);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XStringAppendSeparatorTest,
    ::testing::Values(SeparatorCase{"a/b", '\\', "a/b\\"}, SeparatorCase{"a/b/", '\\', "a/b/"},
                      SeparatorCase{"a", '/', "a/"}, SeparatorCase{"a/", '/', "a/"},
                      SeparatorCase{"C:\\x", '\\', "C:\\x\\"}, SeparatorCase{"C:\\x\\", '\\', "C:\\x\\"},
                      SeparatorCase{"C:\\x\\", '/', "C:\\x\\"}, SeparatorCase{"", '/', ""}));

struct AppendCase {
    const char* in;
    const char* name;
    int type;
    bool isFile;
    const char* out;
};

std::ostream& operator<<(std::ostream& os, const AppendCase& c)
{
    return os << Escaped(c.in) << " + " << Escaped(c.name) << " type " << c.type
              << (c.isFile ? " file" : " folder");
}

class XStringAppendPathComponentTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(XStringAppendPathComponentTest, JoinsByThePathType)
{
    const AppendCase& c = GetParam();
    XString s(c.in);
    s.AppendPathComponent(c.name, c.type, c.isFile);
    EXPECT_STREQ(s.Value, c.out) << "'" << Escaped(c.in) << "' + '" << Escaped(c.name) << "' type " << c.type;
}

INSTANTIATE_TEST_SUITE_P(
    AllTypes, XStringAppendPathComponentTest,
    ::testing::Values(
        // guess
        AppendCase{"", "b", 0, false, "b"}, AppendCase{"a", "b", 0, false, "a/b"},
        AppendCase{"[x]", "b", 0, false, "[x.b]"}, AppendCase{"[x]", "b", 0, true, "[x]b"},
        AppendCase{"/a/", "b", 0, false, "/a/b"}, AppendCase{"C:\\d", "b", 0, true, "C:\\d\\b"},
        // unix
        AppendCase{"/", "b", 1, false, "/b"}, AppendCase{"/a", "b", 1, true, "/a/b"},
        AppendCase{"", "b", 1, false, "b"}, AppendCase{"[x]", "b", 1, false, "[x]/b"},
        // windows
        AppendCase{"C:\\", "b", 2, false, "C:\\b"}, AppendCase{"C:\\d", "b", 2, false, "C:\\d\\b"},
        AppendCase{"", "b", 2, false, "b"}, AppendCase{"a/c", "b", 2, false, "a/c\\b"},
        // vms
        AppendCase{"[A.B]", "x", 3, false, "[A.B.x]"}, AppendCase{"[A.B]", "x", 3, true, "[A.B]x"},
        AppendCase{"DISK", "x", 3, false, "DISK.x"}, AppendCase{"", "x", 3, true, "x"},
        AppendCase{"/a", "x", 3, false, "/a/x"}, AppendCase{"/", "x", 3, false, "/x"},
        AppendCase{"[A]", "", 3, false, "[A]"},
        // 4 behaves as unix
        AppendCase{"/a", "b", 4, false, "/a/b"}, AppendCase{"[x]", "b", 4, false, "[x]/b"},
        AppendCase{"", "b", 4, false, "b"}));

TEST(XStringTest, AppendVmsComponentEdgeCases)
{
    XString s("[A]");
    s.AppendVmsComponent(static_cast<const char*>(nullptr), false);
    EXPECT_STREQ(s.Value, "[A]");
    s.AppendVmsComponent(XString("B"), false);
    EXPECT_STREQ(s.Value, "[A.B]");
    s.AppendVmsComponent("F.TXT", true);
    EXPECT_STREQ(s.Value, "[A.B]F.TXT");
    s.AppendVmsComponent("X", true); // no closing bracket at the end
    EXPECT_STREQ(s.Value, "[A.B]F.TXT.X");
}

struct AbsoluteCase {
    const char* path;
    int type;
    bool absolute;
};

std::ostream& operator<<(std::ostream& os, const AbsoluteCase& c)
{
    return os << Escaped(c.path) << " type " << c.type;
}

class XStringIsAbsolutePathTest : public ::testing::TestWithParam<AbsoluteCase> {};

TEST_P(XStringIsAbsolutePathTest, ByThePathType)
{
    const AbsoluteCase& c = GetParam();
    EXPECT_EQ(XString(c.path).IsAbsolutePath(c.type), c.absolute) << Escaped(c.path) << " type " << c.type;
}

INSTANTIATE_TEST_SUITE_P(
    AllTypes, XStringIsAbsolutePathTest,
    ::testing::Values(
        // guess
        AbsoluteCase{"/a", 0, true}, AbsoluteCase{"a/b", 0, false}, AbsoluteCase{"C:\\a", 0, true},
        AbsoluteCase{"a\\b", 0, false}, AbsoluteCase{"[A]x", 0, true}, AbsoluteCase{"[.A]x", 0, false},
        AbsoluteCase{"name", 0, false}, AbsoluteCase{"", 0, false},
        // unix
        AbsoluteCase{"/", 1, true}, AbsoluteCase{"a", 1, false}, AbsoluteCase{"\\a", 1, false},
        AbsoluteCase{"", 1, false},
        // windows
        AbsoluteCase{"\\a", 2, true}, AbsoluteCase{"C:\\", 2, true}, AbsoluteCase{"C:", 2, false},
        AbsoluteCase{"C:/", 2, false}, AbsoluteCase{"/a", 2, false}, AbsoluteCase{"a\\b", 2, false},
        // vms
        AbsoluteCase{"DISK:[A.B]F", 3, true}, AbsoluteCase{"[A]", 3, true}, AbsoluteCase{"[.A]", 3, false},
        AbsoluteCase{"[A", 3, false}, AbsoluteCase{"A]", 3, false}, AbsoluteCase{"/usr", 3, true},
        AbsoluteCase{"usr/", 3, false},
        // 4 behaves as unix
        AbsoluteCase{"/a", 4, true}, AbsoluteCase{"[A]", 4, false}, AbsoluteCase{"C:\\", 4, false}));

struct SubPathCase {
    const char* path;
    const char* base;
    int result;
    const char* rest; // null: rest left untouched
};

std::ostream& operator<<(std::ostream& os, const SubPathCase& c)
{
    return os << Escaped(c.path) << " in " << Escaped(c.base);
}

class XStringIsSubPathOfTest : public ::testing::TestWithParam<SubPathCase> {};

TEST_P(XStringIsSubPathOfTest, ComparesWithTheBase)
{
    const SubPathCase& c = GetParam();
    XString rest("untouched");
    EXPECT_EQ(XString(c.path).IsSubPathOf(c.base, &rest), c.result) << Escaped(c.path) << " in " << c.base;
    EXPECT_STREQ(rest.Value, c.rest ? c.rest : "untouched");
    EXPECT_EQ(XString(c.path).IsSubPathOf(c.base), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, XStringIsSubPathOfTest,
                         ::testing::Values(SubPathCase{"/x/y", "/", 2, "x/y"},
                                           SubPathCase{"/a/b", "/a/", 0, ""}, SubPathCase{"/ab", "/a", 0, ""},
                                           SubPathCase{"/a/b/c", "/a", 2, "b/c"},
                                           SubPathCase{"/a", "/a", 1, ""}, SubPathCase{"/a", "/b", 0, ""},
                                           SubPathCase{"/a", "/a/b", 0, ""}, SubPathCase{"/a/", "/a", 2, ""},
                                           SubPathCase{"", "/", 0, nullptr},
                                           SubPathCase{"/a", "", 0, nullptr},
                                           SubPathCase{"/a", nullptr, 0, nullptr}));

TEST(XStringTest, IsSubPathOfMayWriteTheRestOverItsOwnPath)
{
    XString path("/a/b");
    EXPECT_EQ(path.IsSubPathOf("/a", &path), 2);
    EXPECT_STREQ(path.Value, "b");
    XString base("/a");
    XString inside("/a/c");
    EXPECT_EQ(inside.IsSubPathOf(base, &base), 2);
    EXPECT_STREQ(base.Value, "c");
}

// --- names and parents ------------------------------------------------------

struct NameCase {
    const char* path;
    const char* fileName;
    const char* lastComponent;
    const char* parent;
};

std::ostream& operator<<(std::ostream& os, const NameCase& c)
{
    return os << Escaped(c.path);
}

class XStringNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(XStringNameTest, SplitsTheRemotePath)
{
    const NameCase& c = GetParam();
    EXPECT_STREQ(XString::FileNameOf(XString(c.path)).Value, c.fileName) << Escaped(c.path);
    EXPECT_STREQ(XString::LastComponentOf(XString(c.path)).Value, c.lastComponent) << Escaped(c.path);
    EXPECT_STREQ(XString::ParentPathOf(XString(c.path)).Value, c.parent) << Escaped(c.path);
}

INSTANTIATE_TEST_SUITE_P(Cases, XStringNameTest,
                         ::testing::Values(NameCase{"/", "", "/", "/"}, NameCase{"/a/b/", "b", "b", "/a"},
                                           NameCase{"/a/b", "b", "b", "/a"}, NameCase{"/a", "a", "a", "/"},
                                           NameCase{"ab", "ab", "ab", "ab"}, NameCase{"a", "a", "a", "a"},
                                           NameCase{"", "", "", ""}, NameCase{"a/b", "b", "b", "a"},
                                           NameCase{"C:\\dir\\", "C:\\dir", "C:\\dir", "C:\\dir"}));

TEST(XStringTest, NameHelpersDropTheTrailingSeparatorOfTheSource)
{
    XString path("/a/b/");
    EXPECT_STREQ(XString::FileNameOf(path).Value, "b");
    EXPECT_STREQ(path.Value, "/a/b");
    XString parent("/x/");
    EXPECT_STREQ(XString::ParentPathOf(parent).Value, "/");
    EXPECT_STREQ(parent.Value, "/x");
    XString shortPath("/");
    EXPECT_STREQ(XString::LastComponentOf(shortPath).Value, "/");
    EXPECT_STREQ(shortPath.Value, "/");
    XString null = NullString();
    XString nullParent = XString::ParentPathOf(null);
    ASSERT_NE(nullParent.Value, nullptr);
    EXPECT_STREQ(nullParent.Value, "");
    XString nullLast = XString::LastComponentOf(null);
    EXPECT_EQ(nullLast.Value, nullptr); // a copy of null
}
