/*
 * Checks the text classes: CString, which holds UTF-16 text or none at all, CStringPath, which
 * adds the byte form that file calls need, and the way both work with XString and localised texts.
 * The difference between absent and empty text runs through all the tests, and the T helpers make
 * it visible. Most tests run a table of inputs and expected results through one method. The
 * localisation tests load a folder of texts in SetUp and must undo that in TearDown, because the
 * loaded texts are not tied to one test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "CString.h"
#include "CStringPath.h"
#include "Localization.h"

namespace {

PStringRef P(const char16_t* s)
{
    return PStringCreate(s);
}

// Absent text gets a marker of its own, so a test that expects an empty string fails when there is
// no string at all.
std::u16string T(const CString& s)
{
    return s.HasString() ? s.Text() : u"<none>";
}

// The same marker for a bare reference, so results of operators on references can be checked in
// the same way.
std::u16string T(const PStringRef& s)
{
    return s ? *s : u"<none>";
}

} // namespace

// --- construction, absent strings and conversions ----------------------------

TEST(CStringTest, DecodesCStringsInTheGivenEncoding)
{
    // One word in three encodings: the accented letter is C3 A9 in UTF-8, E9 in ISO Latin 1 and 8E
    // in Mac Roman. Bytes that do not fit the named encoding make the whole string absent and are
    // not replaced by other characters.
    EXPECT_EQ(T(CString("caf\xC3\xA9", kPStringEncodingUTF8)), u"caf\u00E9");
    EXPECT_EQ(T(CString("caf\xE9", kPStringEncodingISOLatin1)), u"caf\u00E9");
    EXPECT_EQ(T(CString("caf\x8E", kPStringEncodingMacRoman)), u"caf\u00E9");
    EXPECT_EQ(T(CString("\x80", kPStringEncodingWindowsLatin1)), u"\u20AC");
    EXPECT_FALSE(CString("caf\xE9", kPStringEncodingUTF8).HasString()); // not UTF-8
    EXPECT_FALSE(CString("caf\xC3\xA9", kPStringEncodingASCII).HasString());
    EXPECT_FALSE(CString(nullptr, kPStringEncodingUTF8).HasString());
    EXPECT_TRUE(CString("", kPStringEncodingUTF8).HasString());
}

TEST(CStringTest, AssigningACStringAcceptsOnlyAscii)
{
    CString s;
    s = "plain";
    EXPECT_EQ(T(s), u"plain");
    // A plain assignment names no encoding, so bytes outside ASCII are refused. The former text
    // "plain" is dropped as well and not kept.
    s = "caf\xC3\xA9";
    EXPECT_FALSE(s.HasString());
    s = "x";
    s = static_cast<const char*>(nullptr);
    EXPECT_FALSE(s.HasString());
}

TEST(CStringTest, CopiesAreDeep)
{
    PStringRef source = P(u"abc");
    CString a(source);
    EXPECT_NE(a.Get().get(), source.get()); // the reference is not shared
    CString b(a);
    EXPECT_NE(b.Get().get(), a.Get().get());
    CString c;
    c = a;
    EXPECT_NE(c.Get().get(), a.Get().get());
    EXPECT_EQ(c, a);
    // Keeps a second reference to the text, so its address can be compared after the assignment.
    // Assigning any other string above made a copy with a new address.
    PStringRef held = a.Get();
    a = held; // the string it already holds: nothing happens
    EXPECT_EQ(a.Get().get(), held.get());
    a = a;
    EXPECT_EQ(T(a), u"abc");
}

TEST(CStringTest, CountedUtf16Name)
{
    PUniName255 name;
    name.length = 3;
    name.unicode[0] = u'a';
    name.unicode[1] = 0x00E9;
    // Half of a surrogate pair alone. It must survive unchanged, since the name is taken as code
    // units and not decoded.
    name.unicode[2] = 0xD83D; // code units are copied as they are
    CString s(name);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.GetAt(1), 0x00E9);
    EXPECT_EQ(s.GetAt(2), 0xD83D);
    // Only the length is checked after this, because the test has set just the first three units.
    name.length = 1000; // a count beyond the array is held to the array
    s = name;
    EXPECT_EQ(s.GetLength(), 255);
}

TEST(CStringTest, LengthAndIndexesCountUtf16CodeUnits)
{
    // The literal is split because a hex escape takes every hex digit after it, and "b" is one.
    // The character in the middle is 4 bytes in UTF-8 but 2 units in UTF-16, so the length is 1 +
    // 2 + 1 = 4.
    CString s("a\xF0\x9F\x98\x80"
              "b",
              kPStringEncodingUTF8); // a, U+1F600, b
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_EQ(s.GetAt(0), u'a');
    EXPECT_EQ(s.GetAt(1), 0xD83D);
    EXPECT_EQ(s.GetAt(2), 0xDE00);
    EXPECT_EQ(s.GetAt(3), u'b');
    // An index outside the text gives 0 and is not an error, so callers cannot tell it from a
    // stored zero unit.
    EXPECT_EQ(s.GetAt(4), 0);
    EXPECT_EQ(s.GetAt(-1), 0);
    EXPECT_EQ(s.Find(P(u"b")), 3);
    // Exactly as large as the text. GetCharacters adds no terminator, so the comparison has to
    // pass the length.
    char16_t buffer[4];
    ASSERT_TRUE(s.GetCharacters(buffer));
    EXPECT_EQ(std::u16string(buffer, 4), s.Text());
    EXPECT_FALSE(CString().GetCharacters(buffer));
    EXPECT_STREQ(s.GetXString().Value, "a\xF0\x9F\x98\x80"
                                       "b");
}

TEST(CStringTest, AbsentAndEmptyStrings)
{
    CString none;
    CString empty(P(u""));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(none.GetLength(), 0);
    ASSERT_NE(none.GetXString().Value, nullptr);
    EXPECT_STREQ(none.GetXString().Value, "");
    // Two absent strings are equal, but an absent one differs from an empty one, although IsEmpty
    // is true for both.
    EXPECT_TRUE(none == CString());
    EXPECT_TRUE(none == PStringRef());
    EXPECT_FALSE(none == empty);
    EXPECT_TRUE(none != empty);
    EXPECT_TRUE(CString(P(u"Ab")) != P(u"ab")); // case-sensitive
    EXPECT_TRUE(CString(P(u"ab")) == P(u"ab"));
    EXPECT_EQ(none.Find(P(u"a")), -1);
    // Searching for an empty text finds nothing here, whereas find in the standard library would
    // give 0.
    EXPECT_EQ(CString(P(u"abc")).Find(P(u"")), -1);
    EXPECT_EQ(CString(P(u"abc")).Find(PStringRef()), -1);
    // "ab" occurs at 0 and at 2, and the search from the back reports where the later one starts.
    EXPECT_EQ(CString(P(u"abab")).FindBackwards(P(u"ab")), 2);
    EXPECT_EQ(CString(P(u"abab")).FindBackwards(P(u"x")), -1);
}

TEST(CStringTest, ConcatenationSkipsAbsentSides)
{
    CString abc(P(u"abc"));
    CString none;
    EXPECT_EQ(T(abc + none), u"abc");
    EXPECT_EQ(T(none + abc), u"abc");
    // Two absent sides stay absent and do not turn into an empty string.
    EXPECT_FALSE((none + none).HasString());
    EXPECT_EQ(T(abc + P(u"d")), u"abcd");
    EXPECT_EQ(T(none + PStringRef()), u"<none>");

    // An XString assigned a null pointer counts as an absent side. Any other XString is decoded as
    // UTF-8 before it is joined.
    XString nullText;
    nullText = static_cast<const char*>(nullptr);
    EXPECT_EQ(T(abc.Get() + nullText), u"abc");
    EXPECT_EQ(T(abc.Get() + XString("\xC3\xA9")), u"abc\u00E9");
    EXPECT_EQ(T(PStringRef() + XString("x")), u"x");
    EXPECT_FALSE((PStringRef() + nullText).HasString());

    CString s;
    // Appending nothing to an absent string must not create an empty one. Appending real text then
    // makes it present.
    s += PStringRef();
    EXPECT_FALSE(s.HasString());
    s += abc;
    EXPECT_EQ(T(s), u"abc");
    s += P(u"!");
    EXPECT_EQ(T(s), u"abc!");
    s += none;
    EXPECT_EQ(T(s), u"abc!");
    EXPECT_EQ(T(abc), u"abc"); // the operands stay as they were
}

// --- formatting -------------------------------------------------------------

TEST(CStringTest, FormatPlacesTheArguments)
{
    CString s(P(u"Copy %@ to %@"));
    ASSERT_TRUE(s.Format2(P(u"a.txt"), P(u"/tmp")));
    EXPECT_EQ(T(s), u"Copy a.txt to /tmp");

    // An absent argument is shown as "?" and the call still succeeds. The doubled percent sign
    // comes out as one.
    CString one(P(u"File %@ (100%%)"));
    ASSERT_TRUE(one.Format1(PStringRef()));
    EXPECT_EQ(T(one), u"File ? (100%)");

    // The number before the dollar sign selects the argument, so 3, 1, 2 gives c, a, b. Without
    // numbers the arguments are used in order.
    CString three(P(u"%3$@-%1$@-%2$@"));
    ASSERT_TRUE(three.Format3(P(u"a"), P(u"b"), P(u"c")));
    EXPECT_EQ(T(three), u"c-a-b");

    // Two places but one argument: the call fails before anything is replaced, so no half-filled
    // text is left.
    CString tooMany(P(u"%@ %@"));
    EXPECT_FALSE(tooMany.Format1(P(u"a")));
    EXPECT_EQ(T(tooMany), u"%@ %@"); // unchanged
    CString none;
    EXPECT_FALSE(none.Format1(P(u"a")));
    EXPECT_FALSE(none.HasString());
}

TEST(CStringTest, FormatWithText)
{
    struct Case {
        const char16_t* format;
        const char* text;
        bool ok;
        const char16_t* result;
    };
    // In these cases the call succeeds just when the format has a single place, either %s or %@. A
    // null text still succeeds and shows "?", and a failure leaves the format as it was.
    const Case cases[] = {
        {u"Name: %s", "x", true, u"Name: x"},
        {u"Name: %@ and %@", "x", false, u"Name: %@ and %@"}, // the second place has no argument
        {u"Name: %@", "x", true, u"Name: x"},
        {u"%s uses %@", "x", false, u"%s uses %@"}, // "%s" present: the format stays as it is
        {u"No place", "x", false, u"No place"},
        {u"Name: %s", nullptr, true, u"Name: ?"},
        {u"Name: %s", "caf\xC3\xA9", true, u"Name: caf\u00E9"},
    };
    for (const Case& c : cases) {
        CString s(P(c.format));
        EXPECT_EQ(s.FormatWithText(c.text), c.ok) << std::string(s.GetXString().Value);
        EXPECT_EQ(T(s), c.result);
    }
    CString none;
    EXPECT_FALSE(none.FormatWithText("x"));
}

// --- editing ----------------------------------------------------------------

TEST(CStringTest, CutLinkTarget)
{
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    // The first arrow decides, so "x->y->z" gives "x". In "name -> target" the blank before the
    // arrow goes too, and in "a b --> c" also the extra dash. A ">" without a dash is left alone
    // inside "a>b", but at the very start it empties the text.
    const Case cases[] = {
        {u"name -> target", u"name"}, {u"a>b", u"a>b"},  {u">b", u""},           {u" ->x", u" "},
        {u"plain", u"plain"},         {u"ab->c", u"ab"}, {u"a b --> c", u"a b"}, {u"x->y->z", u"x"},
    };
    for (const Case& c : cases) {
        CString s(P(c.in));
        s.CutLinkTarget();
        EXPECT_EQ(T(s), c.out) << std::string(CString(P(c.in)).GetXString().Value);
    }
    CString none;
    none.CutLinkTarget();
    EXPECT_FALSE(none.HasString());
}

TEST(CStringTest, RemoveSuffix)
{
    CString s(P(u"file.txt.part"));
    s.RemoveSuffix(P(u".zip"));
    EXPECT_EQ(T(s), u"file.txt.part");
    s.RemoveSuffix(P(u".part"));
    EXPECT_EQ(T(s), u"file.txt");
    // The suffix is the whole text here. What remains is an empty string, not an absent one.
    s.RemoveSuffix(P(u"file.txt"));
    EXPECT_EQ(T(s), u"");
}

TEST(CStringTest, RemoveTrailingSlashByPathType)
{
    struct Case {
        const char16_t* in;
        int type;
        const char16_t* out;
    };
    // Types 0, 1 and 4 drop a final "/", types 0 and 2 a final backslash, and type 3 leaves both.
    // A lone "/" stays because it is the root. A three-character text ending in a backslash stays
    // too, which keeps the root of a drive but also applies to the "ab" case of type 2.
    const Case cases[] = {
        {u"/", 0, u"/"},   {u"a/", 0, u"a"},        {u"C:\\dir\\", 0, u"C:\\dir"}, {u"C:\\", 0, u"C:\\"},
        {u"a/", 1, u"a"},  {u"abc\\", 1, u"abc\\"}, {u"C:\\dir\\", 2, u"C:\\dir"}, {u"ab\\", 2, u"ab\\"},
        {u"a/", 2, u"a/"}, {u"a/", 3, u"a/"},       {u"abc\\", 3, u"abc\\"},       {u"a/", 4, u"a"},
    };
    for (const Case& c : cases) {
        CString s(P(c.in));
        s.RemoveTrailingSlash(c.type);
        EXPECT_EQ(T(s), c.out) << "type " << c.type;
    }
}

TEST(CStringTest, LocalPathComponents)
{
    struct Case {
        const char16_t* path;
        const char16_t* last;
        const char16_t* deleting;
    };
    // Trailing slashes do not count as an empty last part, so "a/b//" splits into "b" and "a". A
    // bare name has an empty parent, and the root gives itself for both.
    const Case cases[] = {
        {u"/tmp/a.txt", u"a.txt", u"/tmp"},
        {u"/tmp/", u"tmp", u"/"},
        {u"/", u"/", u"/"},
        {u"a.txt", u"a.txt", u""},
        {u"/tmp", u"tmp", u"/"},
        {u"a/b//", u"b", u"a"},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(T(CString::LastPathComponentOf(P(c.path))), c.last);
        EXPECT_EQ(T(CString::DeletingLastPathComponentOf(P(c.path))), c.deleting);
        // The method of the path class must give the same answer as the static function, so both
        // are held to one table.
        EXPECT_EQ(T(CStringPath(P(c.path)).LastPathComponent()), c.last);
    }
    EXPECT_FALSE(CString::LastPathComponentOf(PStringRef()).HasString());
}

// --- localised texts --------------------------------------------------------

class CStringLocalizedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/cstring-l10n-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        iDir = tmpl;
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before LoadFolder reads it.
        std::ofstream(iDir + "/test.strings") << "\"Greeting\" = \"Hello %@\";\n"
                                              << "\"Unicode\" = \"caf\xC3\xA9\";\n";
        ASSERT_TRUE(PLocalization::LoadFolder(iDir));
    }
    void TearDown() override
    {
        // The file goes first, since rmdir removes only an empty folder. Reload comes last, when
        // the test's texts can no longer be found, so that later tests do not get them.
        unlink((iDir + "/test.strings").c_str());
        rmdir(iDir.c_str());
        PLocalization::Reload();
    }
    std::string iDir;
};

TEST_F(CStringLocalizedTest, LoadsTheTextOrTheKey)
{
    CString s;
    ASSERT_TRUE(s.LoadLocalized("Greeting"));
    EXPECT_EQ(T(s), u"Hello %@");
    ASSERT_TRUE(s.Format1(P(u"you")));
    EXPECT_EQ(T(s), u"Hello you");
    // An unknown key is not a failure: the key itself becomes the text. Only an absent key makes
    // the call return false.
    ASSERT_TRUE(s.LoadLocalized(P(u"NoSuchKey")));
    EXPECT_EQ(T(s), u"NoSuchKey");
    EXPECT_FALSE(s.LoadLocalized(PStringRef()));

    XString x;
    // The XString form returns no result to check here. The text arrives as UTF-8, and a missing
    // key falls back in the same way.
    XString::LoadLocalized(x, "Unicode");
    EXPECT_STREQ(x.Value, "caf\xC3\xA9");
    XString::LoadLocalized(x, P(u"Missing"));
    EXPECT_STREQ(x.Value, "Missing");
}

// --- local paths ------------------------------------------------------------

TEST(CStringPathTest, FileSystemRepresentation)
{
    CStringPath path("/tmp/caf\xC3\xA9");
    EXPECT_EQ(T(path.Get()), u"/tmp/caf\u00E9");
    EXPECT_STREQ(path.GetFSPath(), "/tmp/caf\xC3\xA9");

    // With no path there is no file-system form, so the result is null and not an empty string.
    // Callers have to test for it.
    EXPECT_EQ(CStringPath(static_cast<const char*>(nullptr)).GetFSPath(), nullptr);
    EXPECT_EQ(CStringPath(PStringRef()).GetFSPath(), nullptr);

    // 4095 bytes fit with the terminator; 4096 do not.
    std::u16string fits(4095, u'a');
    EXPECT_NE(CStringPath(P(fits.c_str())).GetFSPath(), nullptr);
    std::u16string tooLong(4096, u'a');
    EXPECT_EQ(CStringPath(P(tooLong.c_str())).GetFSPath(), nullptr);
    // multi-byte characters count in bytes
    std::u16string wide(2048, 0x00E9);
    // 2048 letters of 2 bytes each make 4096 bytes, one more than fits, although the text has only
    // 2048 units.
    EXPECT_EQ(CStringPath(P(wide.c_str())).GetFSPath(), nullptr);

    // a lone surrogate has no file-system form
    std::u16string lone = u"/tmp/x";
    lone += char16_t(0xD800);
    EXPECT_EQ(CStringPath(PStringCreate(lone)).GetFSPath(), nullptr);
}

TEST(CStringPathTest, CopiesKeepTheirOwnBuffer)
{
    CStringPath a("/a");
    // Points into the buffer of "a". It must still read "/a" after the copy has been given another
    // path, which would fail if the two objects shared one buffer.
    const char* fa = a.GetFSPath();
    CStringPath b(a);
    b = CStringPath(CString(P(u"/b")));
    EXPECT_STREQ(b.GetFSPath(), "/b");
    EXPECT_STREQ(fa, "/a");
}

TEST(CStringPathTest, AppendingComponents)
{
    struct Case {
        const char16_t* path;
        const char16_t* name;
        const char16_t* joined;
    };
    // Exactly one slash ends up between the parts, whether it came from the path, from the name or
    // from neither. An empty path gives the name alone, so a relative name does not become an
    // absolute one.
    const Case cases[] = {
        {u"/tmp", u"a", u"/tmp/a"}, {u"/tmp/", u"a", u"/tmp/a"}, {u"/", u"a", u"/a"},
        {u"", u"a", u"a"},          {u"/tmp", u"/a", u"/tmp/a"}, {u"rel", u"a b", u"rel/a b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(T(CStringPath(P(c.path)).ByAppendingComponent(P(c.name))), c.joined);
    // An absent path behaves like the empty one, and the result is present because the name is.
    EXPECT_EQ(T(CStringPath(PStringRef()).ByAppendingComponent(P(u"a"))), u"a");
    // This form takes the name as UTF-8 bytes and decodes them before joining.
    EXPECT_EQ(T(CStringPath(P(u"/tmp")).ByAppendingUTF8Component("caf\xC3\xA9")), u"/tmp/caf\u00E9");
}
