/*
 * Checks property values and their binary and XML forms by writing a sample tree, parsing it back
 * and comparing the two. Parse gets only the bytes, so it has to find out the format itself.
 * Further tests cover malformed input, deep copies, typed readers and the mode of written files.
 */
#include "PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

using tarvo::foundation::PropertyValue;
namespace PL = tarvo::foundation::PropertyList;

namespace {

// Builds a fresh tree on each call, with values that are easy to damage: 4294967295 does not fit a
// signed 32-bit integer, <&> must be escaped in XML, and the data holds the bytes 0 and 255. The
// real 0.25 is exact in binary, so comparing for equality is sound.
PropertyValue Sample()
{
    PropertyValue inner = PropertyValue::MakeDictionary();
    inner.Set("neg", PropertyValue::Integer(-5));
    inner.Set("big", PropertyValue::UInteger(4294967295ull));
    PropertyValue root = PropertyValue::MakeDictionary();
    root.Set("b", PropertyValue::Bool(true));
    root.Set("f", PropertyValue::Bool(false));
    root.Set("i", PropertyValue::Integer(42));
    root.Set("r", PropertyValue::Real(0.25));
    root.Set("s", PropertyValue::String("h\xC3\xA9llo <&>"));
    root.Set("d", PropertyValue::Data({0, 1, 2, 255}));
    root.Set("date", PropertyValue::Date(700000000));
    root.Set("a", PropertyValue::MakeArray({PropertyValue::Integer(1), PropertyValue::String("x")}));
    root.Set("inner", inner);
    return root;
}

} // namespace

TEST(PropertyList, RoundTripsEveryTypeInBothFormats)
{
    for (auto format : {PL::Format::Binary, PL::Format::Xml}) {
        std::string bytes;
        ASSERT_TRUE(PL::Serialize(Sample(), format, bytes));
        PropertyValue back;
        ASSERT_TRUE(PL::Parse(bytes, back));
        EXPECT_EQ(back, Sample());
        EXPECT_EQ(back.Find("inner")->Find("neg")->AsInt64(), -5);
        EXPECT_EQ(back.Find("inner")->Find("big")->AsUInt64(), 4294967295ull);
    }
}

TEST(PropertyList, BinaryDatesKeepFractionsXmlDatesWholeSeconds)
{
    PropertyValue root = PropertyValue::MakeArray({PropertyValue::Date(700000000.5)});
    std::string bytes;
    PropertyValue back;
    ASSERT_TRUE(PL::Serialize(root, PL::Format::Binary, bytes));
    ASSERT_TRUE(PL::Parse(bytes, back));
    // A half is exact in a double, so the fraction can be compared without a tolerance.
    EXPECT_EQ(back.AsArray().at(0).AsDate(), 700000000.5);
    ASSERT_TRUE(PL::Serialize(root, PL::Format::Xml, bytes));
    // Dates count seconds from the start of 2001 in UTC: 700000000 is 8101 days and 73600 seconds,
    // which gives 8 March 2023, 20:26:40. The half second is lost in this form.
    EXPECT_NE(bytes.find("2023-03-08T20:26:40Z"), std::string::npos);
    ASSERT_TRUE(PL::Parse(bytes, back));
    EXPECT_EQ(back.AsArray().at(0).AsDate(), 700000000.0);
}

TEST(PropertyList, RejectsMalformedInputAndNull)
{
    PropertyValue v;
    // The right signature alone is not enough; the body after it must parse as well.
    EXPECT_FALSE(PL::Parse(std::string("bplist00garbage"), v));
    EXPECT_FALSE(PL::Parse(std::string("<plist><dict><key>a</key>"), v));
    EXPECT_FALSE(PL::Parse(std::string(), v));
    std::string out;
    // A default-constructed value is null, and a null root cannot be serialized.
    EXPECT_FALSE(PL::Serialize(PropertyValue(), PL::Format::Binary, out));
}

TEST(PropertyValue, CopiesAreIndependent)
{
    PropertyValue a = Sample();
    PropertyValue b = a;
    b.Set("i", PropertyValue::Integer(7));
    // Changes an array nested inside b. If copies shared their children, the array in a would grow
    // to three items.
    b.MutableDictionary()["a"].MutableArray().push_back(PropertyValue::Bool(true));
    EXPECT_EQ(a.Find("i")->AsInt64(), 42);
    EXPECT_EQ(a.Find("a")->AsArray().size(), 2u);
    EXPECT_NE(a, b);
}

TEST(PropertyValue, TypedReadersDoNotMistakeTypes)
{
    PropertyValue s = PropertyValue::String("12");
    EXPECT_FALSE(s.IsNumber());
    // The text 12 is not parsed as a number; a reader of the wrong type gives its empty value,
    // here 0.
    EXPECT_EQ(s.AsInt64(), 0);
    EXPECT_EQ(PropertyValue::Integer(3).AsString(), "");
    EXPECT_EQ(PropertyValue().Find("x"), nullptr);
}

TEST(PropertyList, WriteFileIsPrivateAndReadable)
{
    char tmpl[] = "/tmp/tarvo-plist-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/a.plist";
    ASSERT_TRUE(PL::WriteFile(path, Sample(), PL::Format::Xml));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. Under a common umask of 022 a plainly created file would
    // be 0644, so the writer has to restrict the mode itself.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    PropertyValue back;
    ASSERT_TRUE(PL::ReadFile(path, back));
    EXPECT_EQ(back, Sample());
    EXPECT_FALSE(PL::ReadFile(std::string(tmpl) + "/missing.plist", back));
    std::string cmd = std::string("rm -rf '") + tmpl + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}
