// The multistatus parser and the text helpers of the WebDAV client, on
// fixed documents: namespaces, missing properties, the three date forms,
// names that need unescaping, documents that must be refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UTCDateTime.h"
#include "webdav/DavMultistatusParser.h"
#include "webdav/WebDavText.h"

namespace {

constexpr int64_t kNov1994 = 784111777; // Sun, 06 Nov 1994 08:49:37 GMT

std::string Response(const std::string& href, const std::string& props, const std::string& ns = "D:")
{
    return "<" + ns + "response><" + ns + "href>" + href + "</" + ns + "href><" + ns + "propstat><" + ns +
           "prop>" + props + "</" + ns + "prop><" + ns + "status>HTTP/1.1 200 OK</" + ns + "status></" + ns +
           "propstat></" + ns + "response>";
}

std::string Multistatus(const std::vector<std::string>& responses,
                        const std::string& ns = "D:", const std::string& decl = "xmlns:D=\"DAV:\"")
{
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + ns + "multistatus " + decl + ">\n";
    for (const auto& r : responses)
        body += r + "\n";
    return body + "</" + ns + "multistatus>\n";
}

const std::string kFolder = "<D:resourcetype><D:collection/></D:resourcetype>";
std::string Size(const std::string& n)
{
    return "<D:getcontentlength>" + n + "</D:getcontentlength>";
}
std::string Date(const std::string& d)
{
    return "<D:getlastmodified>" + d + "</D:getlastmodified>";
}

struct Parsed {
    bool ok = false;
    std::vector<FileInfoClass> entries;
    const FileInfoClass* Find(const std::string& name) const
    {
        for (const auto& e : entries)
            if (std::string(e.iName.Value != nullptr ? e.iName.Value : "") == name) return &e;
        return nullptr;
    }
};

Parsed Parse(const std::string& body, const std::string& collection = "/", const std::string& base = "")
{
    DavMultistatusParser parser;
    parser.iCollectionPath = collection;
    parser.iBasePath = base;
    CFileInfoList list;
    Parsed out;
    out.ok = parser.Parse(body, list);
    FileInfoClass* e = nullptr;
    for (int32_t i = 0; list.GetNext(&e, &i);)
        out.entries.push_back(*e);
    return out;
}

int64_t UnixSeconds(const FileInfoClass& e)
{
    return static_cast<int64_t>(e.iTime.highSeconds) * 4294967296LL + e.iTime.lowSeconds -
           kUTCDateTimeUnixOffset;
}

TEST(WebdavParserTest, RootAndSubfolderListings)
{
    const std::string root =
        Multistatus({Response("/", kFolder), Response("/a.txt", Size("5")), Response("/sub/", kFolder)});
    Parsed p = Parse(root);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.entries.size(), 2u) << "the root's own answer is not shown";
    ASSERT_NE(p.Find("a.txt"), nullptr);
    EXPECT_EQ(p.Find("a.txt")->iSize, 5u);
    ASSERT_NE(p.Find("sub"), nullptr) << "a folder is named after its last component";
    EXPECT_EQ(p.Find("sub")->iAttrib, WENX_ATTR_FOLDER);

    const std::string sub = Multistatus(
        {Response("/sub/", kFolder), Response("/sub/sub", Size("1")), Response("/sub/x%20y.txt", Size("2"))});
    p = Parse(sub, "/sub/");
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(std::string(p.entries[0].iName.Value), "..");
    EXPECT_NE(p.Find("sub"), nullptr) << "a member named like its folder keeps its name";
    EXPECT_NE(p.Find("x y.txt"), nullptr);

    // Behind a prefix (a probe or a redirect) and with absolute addresses.
    const std::string prefixed = Multistatus(
        {Response("http://h:8080/dav/", kFolder), Response("http://h:8080/dav/f%C3%BC.txt", Size("3"))});
    p = Parse(prefixed, "/", "/dav");
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_STREQ(p.entries[0].iName.Value, "f\xC3\xBC.txt");
}

TEST(WebdavParserTest, NamesSizesAndMissingProperties)
{
    struct Case {
        std::string href;
        std::string props;
        std::string name;
        uint64_t size;
        uint32_t attrib;
        bool timed;
    } cases[] = {
        {"/big.iso", Size("5000000000"), "big.iso", 5000000000ull, 0, false},
        {"/folder%20two/", kFolder, "folder two", 0, WENX_ATTR_FOLDER, false},
        {"/a%2Fb", Size("1"), "a/b", 1, 0, false}, // one segment, the local side refuses the name
        {"/100%25", "", "100%", 0, 0, false},
        {"/neg", Size("-4"), "neg", 0, 0, false},
        {"/dated", Date("Sun, 06 Nov 1994 08:49:37 GMT"), "dated", 0, 0, true},
        {"/junkdate", Date("yesterday"), "junkdate", 0, 0, false},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(Multistatus({Response("/", kFolder), Response(c.href, c.props)}));
        ASSERT_TRUE(p.ok) << c.href;
        ASSERT_EQ(p.entries.size(), 1u) << c.href;
        EXPECT_EQ(std::string(p.entries[0].iName.Value), c.name) << c.href;
        EXPECT_EQ(p.entries[0].iSize, c.size) << c.href;
        EXPECT_EQ(p.entries[0].iAttrib, c.attrib) << c.href;
        EXPECT_EQ(!p.entries[0].iTime.IsZero(), c.timed) << c.href;
    }
    // Without an href the display name names the entry.
    const Parsed p = Parse(Multistatus({"<D:response><D:propstat><D:prop><D:displayname>shown</D:displayname>"
                                        "</D:prop></D:propstat></D:response>"}),
                           "/x/");
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_STREQ(p.entries[0].iName.Value, "shown");
}

TEST(WebdavParserTest, AnyNamespacePrefix)
{
    const std::string lp1 =
        "<lp1:getlastmodified xmlns:lp1=\"DAV:\">Sun, 06 Nov 1994 08:49:37 GMT</lp1:getlastmodified>";
    for (const auto& [ns, decl] : std::vector<std::pair<std::string, std::string>>{
             {"D:", "xmlns:D=\"DAV:\""}, {"d:", "xmlns:d=\"DAV:\""}, {"", "xmlns=\"DAV:\""}}) {
        std::string props =
            "<" + ns + "getcontentlength>7</" + ns + "getcontentlength><" + ns + "resourcetype/>" + lp1;
        const Parsed p = Parse(Multistatus({Response("/", "", ns), Response("/f", props, ns)}, ns, decl));
        ASSERT_TRUE(p.ok) << decl;
        ASSERT_EQ(p.entries.size(), 1u) << decl;
        EXPECT_EQ(p.entries[0].iSize, 7u) << decl;
        EXPECT_EQ(UnixSeconds(p.entries[0]), kNov1994) << decl;
    }
}

TEST(WebdavParserTest, RefusesBrokenAndEntityDocuments)
{
    EXPECT_FALSE(Parse("<D:multistatus xmlns:D=\"DAV:\"><D:response>").ok);
    EXPECT_FALSE(Parse("").ok);
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                               "\"&a;&a;&a;&a;&a;&a;&a;\">]>"
                               "<D:multistatus xmlns:D=\"DAV:\">" +
                               Response("/", kFolder) + Response("/&b;", "") + "</D:multistatus>";
    const Parsed p = Parse(laughs);
    EXPECT_FALSE(p.ok) << "entities are never expanded into names";
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE m SYSTEM \"http://127.0.0.1:1/x.dtd\">"
                                 "<D:multistatus xmlns:D=\"DAV:\">" +
                                 Response("/", kFolder) + Response("/plain", "") + "</D:multistatus>";
    const Parsed q = Parse(external);
    ASSERT_TRUE(q.ok) << "an external DTD is not loaded";
    EXPECT_EQ(q.entries.size(), 1u);
}

TEST(WebdavParserTest, HttpDatesInAllThreeForms)
{
    const struct {
        const char* text;
        std::optional<int64_t> seconds;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", kNov1994},     {"Sunday, 06-Nov-94 08:49:37 GMT", kNov1994},
        {"Sun Nov  6 08:49:37 1994", kNov1994},          {"Sun, 06 nov 1994 08:49:37 GMT", kNov1994},
        {"Thu, 01 Jan 2026 00:00:00 GMT", 1767225600},   {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt}, {"", std::nullopt},
        {"1994-11-06T08:49:37Z", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseHttpDate(c.text), c.seconds) << c.text;
}

TEST(WebdavParserTest, AddressesEscapesAndRedirects)
{
    SDavAddress a;
    ASSERT_TRUE(ParseDavAddress("example.test", a));
    EXPECT_EQ(a.Origin(), "https://example.test") << "a bare host means HTTPS";
    ASSERT_TRUE(ParseDavAddress("http://127.0.0.1:8080/dav/files", a));
    EXPECT_EQ(a.Origin(), "http://127.0.0.1:8080") << "the port is kept";
    EXPECT_EQ(a.iPath, "/dav/files");
    ASSERT_TRUE(ParseDavAddress("[::1]:81", a));
    EXPECT_EQ(a.Origin(), "https://[::1]:81");
    for (const char* bad :
         {"", "ftp://h", "http://", "http://h:0", "http://h:99999", "http://h\r\n:1", "http://u@h"})
        EXPECT_FALSE(ParseDavAddress(bad, a)) << bad;

    EXPECT_EQ(EscapeDavPath("/a b/100%/ü?#"), "/a%20b/100%25/%C3%BC%3F%23");
    EXPECT_EQ(EscapeDavPath("/x%25y"), "/x%2525y") << "escaped once, whatever it holds";
    EXPECT_EQ(UnescapeDavText("a%20b%zz%4"), "a b%zz%4");

    SDavAddress from;
    ASSERT_TRUE(ParseDavAddress("http://127.0.0.1:8080/", from));
    SDavAddress to;
    ASSERT_TRUE(ResolveDavLocation(from, "/dav/", to));
    EXPECT_TRUE(to.SameOrigin(from));
    EXPECT_EQ(to.iPath, "/dav/");
    ASSERT_TRUE(ResolveDavLocation(from, "http://127.0.0.1:8080/x", to));
    EXPECT_TRUE(to.SameOrigin(from));
    ASSERT_TRUE(ResolveDavLocation(from, "http://127.0.0.1:8081/x", to));
    EXPECT_FALSE(to.SameOrigin(from)) << "another port is another server";
    ASSERT_TRUE(ResolveDavLocation(from, "https://127.0.0.1:8080/x", to));
    EXPECT_FALSE(to.SameOrigin(from));
    EXPECT_FALSE(ResolveDavLocation(from, "//evil.test/x", to));
    EXPECT_FALSE(ResolveDavLocation(from, "javascript:x", to));
}

} // namespace
