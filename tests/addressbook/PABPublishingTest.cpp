// Publishing the address book to other computers and reading a peer's,
// over 127.0.0.1: what goes on the wire, the frame reader's bounds, and the
// publisher's behaviour with readers that stall.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <QByteArray>

#include "PString.h"
#include "PasswordScrambler.h"
#include "addressbook/NPABPublisher.h"
#include "addressbook/NPABReader.h"
#include "addressbook/NRdvText.h"

namespace PL = tarvo::foundation;
using PL::PropertyValue;

namespace {

CServerInfo Record(const std::string& name, const std::string& addr)
{
    CServerInfo r;
    r.iName = PStringCreateWithUTF8(std::string_view(name));
    r.iAddr = addr.c_str();
    r.iUser = "alice";
    r.iPass = "S3cretPassw0rd";
    r.iAcct = "S3cretAccount";
    r.SetProxy("proxy.test", "puser", "S3cretProxyPw");
    r.SetFirewall(3, 0);
    r.iHttpUrl = "http://web:S3cretHttpPw@www.test/base";
    r.iPassive = false;
    r.iUnicode = 0x08000100;
    r.iProtocol = 1;
    return r;
}

// Every byte a connection to 127.0.0.1:port gives until the peer closes.
std::string ReadAll(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string all;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = recv(s, buf, sizeof buf, 0)) > 0)
            all.append(buf, static_cast<size_t>(n));
    }
    close(s);
    return all;
}

std::string Frame(const PropertyValue& dict)
{
    std::string plist;
    PL::PropertyList::Serialize(dict, PL::PropertyList::Format::Binary, plist);
    const uint32_t n = htonl(static_cast<uint32_t>(plist.size()));
    return std::string(reinterpret_cast<const char*>(&n), 4) + plist;
}

PropertyValue Named(const std::string& name, size_t padding = 0)
{
    PropertyValue d = PropertyValue::MakeDictionary();
    d.Set("name", PropertyValue::String(name));
    d.Set("addr", PropertyValue::Data(PropertyValue::Bytes{'h', 'o', 's', 't'}));
    if (padding) d.Set("remote", PropertyValue::String(std::string(padding, 'x')));
    return d;
}

// A frame whose property list is exactly length bytes long.
std::string SizedFrame(const std::string& name, size_t length)
{
    for (size_t pad = 1; pad < 2 * length; ++pad) {
        std::string f = Frame(Named(name, pad));
        if (f.size() - 4 == length) return f;
    }
    return {};
}

// A peer on 127.0.0.1 that accepts one connection and runs a script on it.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::function<void(int)> script)
    {
        iListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(iListener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(iListener, reinterpret_cast<sockaddr*>(&a), &len);
        listen(iListener, 1);
        iPort = ntohs(a.sin_port);
        iThread = std::thread([this, script] {
            const int c = accept(iListener, nullptr, nullptr);
            if (c < 0) return;
            script(c);
            close(c);
        });
    }
    ~ScriptedPeer()
    {
        shutdown(iListener, SHUT_RDWR);
        iThread.join();
        close(iListener);
    }
    int Port() const { return iPort; }

private:
    int iListener = -1;
    int iPort = 0;
    std::thread iThread;
};

std::vector<std::string> Names(const std::vector<PropertyValue>& records)
{
    std::vector<std::string> names;
    for (const PropertyValue& r : records)
        names.push_back(NPABReader::ServerNodeWithPABValues(r, 0).name);
    return names;
}

} // namespace

TEST(PABPublishing, WireCarriesNoSecretAndReadsBackAsEntries)
{
    NPABPublisher pub({"127.0.0.1"});
    pub.SetRecords({Record("one", "ftp.one.test"), Record("two", "ftp.two.test:2121")});
    const int port = pub.Start(0);
    ASSERT_GT(port, 0);

    const std::string wire = ReadAll(port);
    for (const char* secret : {"S3cretPassw0rd", "S3cretAccount", "S3cretProxyPw", "S3cretHttpPw", "puser"})
        EXPECT_EQ(wire.find(secret), std::string::npos) << secret;
    NPABFrames frames;
    for (size_t at = 0; at < wire.size(); at += frames.Room())
        ASSERT_TRUE(frames.Add(wire.data() + at, std::min(frames.Room(), wire.size() - at)));
    ASSERT_EQ(frames.Records().size(), 2u);
    for (const PropertyValue& d : frames.Records())
        for (const char* key : {"pass", "acc", "proxy", "fire", "remember", "listla", "favorid"})
            EXPECT_EQ(d.Find(key), nullptr) << key;

    auto read = NPABReader::GetABFromServer("127.0.0.1", port);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 2u);
    std::string pass = "unset";
    NServerNode two = NPABReader::ServerNodeWithPABValues((*read)[1], 7, &pass);
    EXPECT_EQ(two.name, "two");
    EXPECT_EQ(two.address, "ftp.two.test:2121");
    EXPECT_EQ(two.user, "alice");
    EXPECT_EQ(two.http, "http://www.test/base");
    EXPECT_EQ(two.parent, 7);
    EXPECT_FALSE(two.passive);
    EXPECT_EQ(two.protocol, 1);
    EXPECT_EQ(two.proxy, 0);
    EXPECT_TRUE(two.proxyVal.empty());
    EXPECT_EQ(pass, "unset"); // no "pass" came
    EXPECT_TRUE(two.password.empty());
}

// Every form in which a secret could travel: as it stands, percent-encoded,
// in base64, and in the stored-password scrambler's forms.
std::vector<std::string> FormsOf(const std::string& secret)
{
    XString scrambled(secret.c_str());
    ScramblePassword(scrambled);
    const std::string stored = scrambled.Value;
    const QByteArray bytes = QByteArray::fromStdString(secret);
    return {secret,
            bytes.toPercentEncoding().toStdString(),
            bytes.toBase64().toStdString(),
            stored,
            stored.substr(1),
            QByteArray::fromBase64(QByteArray::fromStdString(stored.substr(1))).toStdString()};
}

TEST(PABPublishing, NoSecretLeavesInAnyFieldOrForm)
{
    // Each secret holds the characters that end a URL's parts.
    const std::string pass = "Pw/1?#@:x", account = "Ac/2?#@", proxy = "Px/3?#", rawDav = "Ad/4?#x",
                      codedDav = "Ad/5?#", rawWeb = "Ht/6?#", codedWeb = "Ht/7?#", ftp = "Ft/8?#",
                      webUser = "webuser9";
    const auto coded = [](const std::string& s) {
        return QByteArray::fromStdString(s).toPercentEncoding().toStdString();
    };
    struct Case {
        std::string addr, http, publishedAddr, publishedHttp;
    } cases[] = {
        {"https://alice:" + rawDav + "@dav.test/dav/", "http://" + webUser + ":" + rawWeb + "@www.test/base",
         "https://dav.test/dav/", "http://www.test/base"},
        {"https://alice:" + coded(codedDav) + "@dav.test:8443/files/alice@example.test/",
         "https://" + webUser + ":" + coded(codedWeb) + "@www.test/?q=1#top",
         "https://dav.test:8443/files/alice@example.test/", "https://www.test/?q=1#top"},
        {"alice:" + ftp + "@ftp.test:21", "", "ftp.test:21", ""},
    };
    std::vector<CServerInfo> records;
    for (const Case& c : cases) {
        CServerInfo r = Record("dav", c.addr);
        r.iPass = pass.c_str();
        r.iAcct = account.c_str();
        r.SetProxy("proxy.test", "puser", proxy.c_str());
        r.iHttpUrl = c.http.c_str();
        records.push_back(r);
    }
    NPABPublisher pub({"127.0.0.1"});
    pub.SetRecords(records);
    const int port = pub.Start(0);
    ASSERT_GT(port, 0);
    const std::string wire = ReadAll(port);
    ASSERT_FALSE(wire.empty());
    for (const std::string& secret : {pass, account, proxy, rawDav, codedDav, rawWeb, codedWeb, ftp, webUser})
        for (const std::string& form : FormsOf(secret))
            EXPECT_EQ(wire.find(form), std::string::npos) << secret << " as " << form;

    // What does go out is each address, whole, without its user information.
    NPABFrames frames;
    for (size_t at = 0; at < wire.size(); at += frames.Room())
        ASSERT_TRUE(frames.Add(wire.data() + at, std::min(frames.Room(), wire.size() - at)));
    ASSERT_EQ(frames.Records().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const NServerNode node = NPABReader::ServerNodeWithPABValues(frames.Records()[i], 0);
        EXPECT_EQ(node.address, cases[i].publishedAddr);
        EXPECT_EQ(node.http, cases[i].publishedHttp);
        EXPECT_EQ(node.user, "alice");
    }
}

TEST(PABPublishing, PublisherKeepsOneSocketAndFallsBackFromATakenPort)
{
    NPABPublisher first({"127.0.0.1"});
    const int port = first.Start(0);
    ASSERT_GT(port, 0);
    EXPECT_EQ(first.Start(port + 1), port); // running: the same socket
    NPABPublisher second({"127.0.0.1"});
    const int other = second.Start(port);
    EXPECT_GT(other, 0);
    EXPECT_NE(other, port);
    first.Stop();
    EXPECT_EQ(first.CurrentPort(), -1);
    EXPECT_EQ(ReadAll(port), ""); // nobody listens any more
}

TEST(PABPublishing, StalledReaderIsCutOffAndStopDoesNotWaitForIt)
{
    NPABPublisher::Options o{"127.0.0.1"};
    o.stallSeconds = 0.3;
    NPABPublisher pub(o);
    std::vector<CServerInfo> many;
    for (int i = 0; i < 4000; ++i)
        many.push_back(Record("server " + std::to_string(i), "ftp" + std::to_string(i) + ".test"));
    pub.SetRecords(many);
    const int port = pub.Start(0);
    ASSERT_GT(port, 0);

    // A reader that never reads fills the socket buffers; the publisher
    // gives up on it and serves the next one whole.
    const int stalled = socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(stalled, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    pub.SetRecords({Record("after", "after.test")});
    // (the stalled connection keeps the snapshot it started with)
    const std::string next = ReadAll(port);
    NPABFrames frames;
    ASSERT_TRUE(frames.Add(next.data(), next.size()));
    EXPECT_EQ(Names(frames.Records()), std::vector<std::string>{"after"});

    // Stop while a reader stalls the send: it returns.
    pub.SetRecords(many);
    const int stalled2 = socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(stalled2, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(connect(stalled2, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pub.Stop();
    EXPECT_FALSE(pub.Started());
    close(stalled);
    close(stalled2);
}

TEST(PABPublishing, ReaderFramesAcrossSegmentsAndItsBounds)
{
    const std::string a = Frame(Named("a")), b = Frame(Named("b")), c = Frame(Named("c"));
    // The largest frame that fits, and one byte more.
    const std::string fits = SizedFrame("fits", NPABFrames::kMaxFrame);
    const std::string over = SizedFrame("over", NPABFrames::kMaxFrame + 1);
    ASSERT_EQ(fits.size() - 4, NPABFrames::kMaxFrame);
    ASSERT_EQ(over.size() - 4, NPABFrames::kMaxFrame + 1);
    const std::string broken = std::string("\0\0\0\5", 4) + "junk!";

    struct Case {
        const char* what;
        std::function<void(int)> script;
        std::vector<std::string> names;
    } cases[] = {
        {"two frames in one segment",
         [&](int s) { send(s, (a + b).data(), a.size() + b.size(), 0); },
         {"a", "b"}},
        {"frames split byte by byte",
         [&](int s) {
             const std::string all = a + b + c;
             for (char ch : all) {
                 send(s, &ch, 1, 0);
                 std::this_thread::sleep_for(std::chrono::microseconds(300));
             }
         },
         {"a", "b", "c"}},
        {"a frame that just fits",
         [&](int s) { send(s, (a + fits).data(), a.size() + fits.size(), 0); },
         {"a", "fits"}},
        {"a 2045-byte frame ends the read",
         [&](int s) {
             const std::string all = a + over + b;
             send(s, all.data(), all.size(), 0);
         },
         {"a"}},
        {"a frame that does not parse is dropped",
         [&](int s) {
             const std::string all = a + broken + b;
             send(s, all.data(), all.size(), 0);
         },
         {"a", "b"}},
        {"a peer that closes within a frame",
         [&](int s) {
             const std::string all = a + b.substr(0, b.size() - 2);
             send(s, all.data(), all.size(), 0);
         },
         {"a"}},
    };
    for (const Case& k : cases) {
        ScriptedPeer peer(k.script);
        auto read = NPABReader::GetABFromServer("127.0.0.1", peer.Port());
        ASSERT_TRUE(read.has_value()) << k.what;
        EXPECT_EQ(Names(*read), k.names) << k.what;
    }
}

TEST(PABPublishing, SilentOrAbsentPeerGivesNothingWithinTheLimits)
{
    std::atomic<bool> done{false};
    ScriptedPeer silent([&](int) {
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    auto read = NPABReader::GetABFromServer("127.0.0.1", silent.Port(), {0.5, 0.5});
    done = true;
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->empty());

    int port = 0;
    const int s = NPABPublisher::CreateSocket(&port, "127.0.0.1");
    close(s); // nothing listens there now
    read = NPABReader::GetABFromServer("127.0.0.1", port, {0.5, 0.5});
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->empty());
    EXPECT_TRUE(NPABReader::GetABFromServer("not an address", port)->empty());
}

TEST(PABPublishing, ReceivedValuesAreReadAtTheirWidths)
{
    PropertyValue d = PropertyValue::MakeDictionary();
    d.Set("unicode", PropertyValue::Data({0x00, 0x01, 0x00, 0x08}));
    d.Set("passive", PropertyValue::Data({0x00}));
    d.Set("keepsec", PropertyValue::Data({0x2c, 0x01, 0xff}));
    d.Set("OSType", PropertyValue::Data({0x00, 0x00}));
    d.Set("permval", PropertyValue::Data({0x01})); // too short: ignored
    d.Set("user", PropertyValue::Data({'b', 'o', 'b', 0, 'x'}));
    d.Set("addr", PropertyValue::String("a string is not text bytes"));
    d.Set("pass", PropertyValue::Data({'p', 'w'}));
    std::string pass;
    NServerNode n = NPABReader::ServerNodeWithPABValues(d, 3, &pass);
    EXPECT_EQ(n.encoding, 0x08000100);
    EXPECT_FALSE(n.passive);
    EXPECT_EQ(n.keepAliveVal, 300);
    EXPECT_EQ(n.osType, 1);
    EXPECT_EQ(n.chmodVal, NServerNode().chmodVal);
    EXPECT_EQ(n.user, "bob");
    EXPECT_TRUE(n.address.empty());
    EXPECT_FALSE(pass.empty()); // kept aside for the secret store, not in the entry
    EXPECT_TRUE(n.password.empty());
}

TEST(PABPublishing, ServiceTextFields)
{
    NRdvText t;
    EXPECT_EQ(t.Text(), "---------------");
    EXPECT_EQ(NRdvText::Get(t.Text(), RDV_PARAM_PAB_PORT), 0);
    EXPECT_TRUE(t.Set(RDV_PARAM_PAB_PORT, 0));
    EXPECT_FALSE(t.Set(RDV_PARAM_PAB_PORT, 0));
    EXPECT_TRUE(t.Set(RDV_PARAM_CTC_PORT, 0));
    EXPECT_EQ(t.Text(), "----    0    0-");
    EXPECT_TRUE(t.Set(RDV_PARAM_AUTH, 1));
    EXPECT_EQ(t.Text(), "----    0    0A");
    EXPECT_FALSE(t.Set(RDV_PARAM_AUTH, 7));
    EXPECT_TRUE(t.Set(RDV_PARAM_PAB_PORT, 40123));
    EXPECT_FALSE(t.Set(RDV_PARAM_CTC_PORT, 0)); // same digits, flag reset
    EXPECT_EQ(t.Text(), "----40123    0-");
    EXPECT_TRUE(t.Set(9, 1));

    const std::tuple<const char*, int, int> reads[] = {
        {"----40123 3822A", RDV_PARAM_PAB_PORT, 40123},
        {"----40123 3822A", RDV_PARAM_CTC_PORT, 3822},
        {"----40123 3822A", RDV_PARAM_AUTH, 1},
        {"----40123 3822 ", RDV_PARAM_AUTH, 0},
        {"----40123 3822", RDV_PARAM_CTC_PORT, 3822}, // 14 characters
        {"----40123 382", RDV_PARAM_PAB_PORT, 0},     // 13: nothing
        {"----40123 3822A", 4, 0},
        {"----99999 3822A", RDV_PARAM_PAB_PORT, 0},
        {"", RDV_PARAM_PAB_PORT, 0},
    };
    for (auto [text, field, value] : reads)
        EXPECT_EQ(NRdvText::Get(text, field), value) << text << " field " << field;
    EXPECT_FALSE(NRdvText::MyRdvName().empty());
}
