// Copy Path and Copy URL in a real window: the links of the chosen rows of a
// pane connected to a loopback vsftpd, sshd, Apache WebDAV or S3 server, or
// of a local pane, as the clipboard receives them. Names beyond ASCII and
// names with a space, "#" and "?" must give links that fetch the file.
// Duplicates of S3 objects from the window take free " copy" names.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <filesystem>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "MotoPeer.h"
#include "NPrefs.h"
#include "SshPeer.h"
#include "UserDefaults.h"
#include "WebDavPeer.h"
#include "browser/NBrowserModel.h"
#include "browser/NTypeHeadOutline.h"
#include "document/NDocument.h"
#include "document/NExpire.h"
#include "document/NFileBrowserPane.h"
#include "tests/window/WindowTestSupport.h"
#include "viewers/NTrace.h"
#include "window/NWindowCommands.h"

namespace fs = std::filesystem;

namespace tarvo::test {
namespace {

enum class Peer { Vsftpd, Sshd, WebDav, S3 };

// The odd name: a space, "#", "?" and letters beyond ASCII.
const QString kOdd = QStringLiteral("Grüße a#b?.txt");
const char* const kOddEncoded = "Gr%C3%BC%C3%9Fe%20a%23b%3F.txt";

size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One request with curl; the HTTP or FTP reply code (0 when the transfer failed).
long Fetch(const std::string& url, const std::string& user, const std::string& password, std::string* body,
           const char* method = nullptr, const std::string& upload = {})
{
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    if (method != nullptr) {
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, upload.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(upload.size()));
    }
    long code = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return code;
}

// What botocore's signer says of a signed S3 link of the key and secret:
// "accepted" when it makes the same signature for the same request,
// "refused" otherwise; empty without python3 and botocore. (Moto's own
// checks cannot verify a link: they read the Authorization header only.)
std::string SignerVerdict(const std::string& url, const std::string& key, const std::string& secret)
{
    const std::string python = FindProgram("python3");
    std::string out;
    int code = -1;
    if (python.empty() ||
        !RunProgram({python, TARVO_SOURCE_DIR "/tests/peers/s3_link_check.py", url, key, secret}, "", &out,
                    &code) ||
        code != 0)
        return {};
    return QString::fromStdString(out).trimmed().toStdString();
}

QString Clipboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr ? data->text() : QString();
}

QList<QUrl> ClipboardUrls()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr ? data->urls() : QList<QUrl>();
}

class CopyLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        iDefaults = std::make_unique<foundation::UserDefaults>(iHome.File("UserDefaults.plist"));
        NPrefs::Initialize(*iDefaults);
        iPrefs = std::make_unique<NPrefs>(*iDefaults, NPrefs::Options{});
        iLocal = iLocalDir.File("Lokal Ärger");
        fs::create_directories(iLocal + "/Bücher");
        ASSERT_TRUE(WriteTextFile(iLocal + "/" + kOdd.toStdString(), "odd"));
        ASSERT_TRUE(WriteTextFile(iLocal + "/Bücher/a.txt", "a"));
    }
    void TearDown() override { iPrefs.reset(); }

    // The peer with a folder "Bücher" holding a.txt ("inner") and the odd
    // file ("odd content"); a new window's remote pane connects to it.
    void Open(Peer kind)
    {
        std::string why;
        CServerInfo server;
        server.iName = CString("loopback", kPStringEncodingUTF8);
        if (kind == Peer::Vsftpd || kind == Peer::Sshd) {
            if (kind == Peer::Vsftpd) {
                if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
                ASSERT_TRUE(iFtp.Start()) << iFtp.Error();
                iRoot = iFtp.RootDir();
                iHost = iFtp.Host() + ":" + std::to_string(iFtp.Port());
                iUser = iFtp.User();
                iPassword = iFtp.Password();
                server.iProtocol = PROTOCOL_FTP;
                server.iPassive = true;
            } else {
                if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
                ASSERT_TRUE(iSsh.Start()) << iSsh.Error();
                iSupport.KnowHost(iSsh.Port(), iSsh.HostPublicKey());
                iRoot = iSsh.RootDir();
                iHost = iSsh.Host() + ":" + std::to_string(iSsh.Port());
                iUser = iSsh.User();
                iPassword = iSsh.Password();
                server.iProtocol = PROTOCOL_SFTP;
            }
            fs::create_directories(iRoot + "/Bücher");
            ASSERT_TRUE(WriteTextFile(iRoot + "/Bücher/a.txt", "inner"));
            ASSERT_TRUE(WriteTextFile(iRoot + "/" + kOdd.toStdString(), "odd content"));
            struct stat st {};
            ASSERT_EQ(stat(iRoot.c_str(), &st), 0);
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(iRoot))
                (void)lchown(e.path().c_str(), st.st_uid, st.st_gid);
            server.iAddr = iHost.c_str();
        } else if (kind == Peer::WebDav) {
            if (!WebDavPeer::Available(WebDavPeerKind::Apache, &why)) GTEST_SKIP() << why;
            WebDavPeerOptions options;
            options.auth = WebDavAuth::Digest;
            ASSERT_TRUE(iDav.Start(options)) << iDav.Error();
            ASSERT_TRUE(iDav.MakeDir("Bücher"));
            ASSERT_TRUE(iDav.WriteFile("Bücher/a.txt", "inner"));
            ASSERT_TRUE(iDav.WriteFile(kOdd.toStdString(), "odd content"));
            iHost = "127.0.0.1:" + std::to_string(iDav.Port());
            iUser = iDav.User();
            iPassword = iDav.Password();
            server.iAddr = iDav.Url().c_str();
            server.iProtocol = PROTOCOL_WEBDAV;
        } else {
            if (!iMoto.Available()) GTEST_SKIP() << "moto_server is not installed";
            // Moto's request authentication reads only the Authorization
            // header and fails every query-signed request: the links are
            // fetched from a moto that takes any signature, and botocore's
            // signer checks their signatures.
            ASSERT_TRUE(iMoto.Start(false)) << iMoto.Error();
            iHost = iMoto.HostPort();
            ASSERT_EQ(Fetch(iMoto.Endpoint() + "/tarvo-links", "", "", nullptr, "PUT"), 200);
            ASSERT_EQ(Fetch(iMoto.Endpoint() + "/tarvo-links/" + kOddEncoded, "", "", nullptr, "PUT",
                            "odd content"),
                      200);
            ASSERT_EQ(Fetch(iMoto.Endpoint() + "/tarvo-links/plain.txt", "", "", nullptr, "PUT", "plain"),
                      200);
            iUser = iMoto.KeyId();
            iPassword = iMoto.Secret();
            server.iAddr = iMoto.Endpoint().c_str();
            server.iProtocol = PROTOCOL_S3;
        }
        server.iUser = iUser.c_str();
        server.iPass = iPassword.c_str();
        iWindow = NWindowDocument::MakeConnection(server, true);
        ASSERT_NE(iWindow, nullptr);
        const QString first = kind == Peer::S3 ? QStringLiteral("tarvo-links") : kOdd;
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Remote()->GetRowNamed(first) != nullptr; }))
            << "the pane never listed the server: " << Side()->iStatus.toStdString() << "\n"
            << ReadTextFile(Side()->Trace().TracePath());
        ASSERT_TRUE(Idle());
        if (kind == Peer::S3) {
            iWindow->Document()->SwitchToVisitedRemoteFolder("/tarvo-links", Side());
            ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Remote()->GetRowNamed(kOdd) != nullptr; }));
            ASSERT_TRUE(Idle());
        }
        NFileBrowser* local = Local();
        ASSERT_NE(local, nullptr);
        ASSERT_TRUE(local->Delegate()->FillFileListFromDir(local, iLocal));
        iWindow->Document()->iPopupMessage = [this](const char* key) { iPopups.push_back(key); };
        Select(Remote());
    }

    WndController* WC() const { return iWindow->WC(); }
    NFileBrowser* Remote() const { return WC()->iLTab()->SelectedTab()->FBrowser(); }
    NFileBrowser* Local() const
    {
        return WC()->iRTab()->SelectedTab() ? WC()->iRTab()->SelectedTab()->FBrowser() : nullptr;
    }
    NFileBrowserPane* Side() const
    {
        for (NDocumentPane* p : {iWindow->Document()->iLBrws, iWindow->Document()->iRBrws})
            if (auto* real = dynamic_cast<NFileBrowserPane*>(p); real && real->View() == Remote())
                return real;
        return nullptr;
    }
    void Select(NFileBrowser* pane)
    {
        if (pane == Remote())
            WC()->SetActiveBrowser(WC()->iLTab()->SelectedTab(), 1);
        else
            WC()->SetActiveBrowser(WC()->iRTab()->SelectedTab(), 2);
    }
    bool Idle()
    {
        return WindowTestSupport::PumpUntil([&] { return Side() == nullptr || Side()->iAsyncCommand == 0; });
    }
    // Copy Path as the menu item of the tag runs it; the clipboard's text
    // (a marker when nothing was copied).
    QString CopyPath(int tag, bool option)
    {
        auto* data = new QMimeData;
        data->setText("untouched");
        QGuiApplication::clipboard()->setMimeData(data);
        iWindow->CopyPath(tag, option);
        return Clipboard();
    }
    // The expiry window that opens next is confirmed with a date seconds
    // ahead, or closed (0).
    void AnswerExpiry(int64_t seconds)
    {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, seconds] {
            auto* window = qobject_cast<NExpire*>(QApplication::activeModalWidget());
            if (window == nullptr) return;
            timer->deleteLater();
            if (seconds == 0) {
                window->reject();
                return;
            }
            window->SetDate(static_cast<int64_t>(QDateTime::currentSecsSinceEpoch()) + seconds);
            window->iOK->click();
        });
        timer->start(20);
    }
    std::string Base(const char* scheme) const { return std::string(scheme) + iHost + "/"; }

    TempDir iHome{"tarvo-links"};
    TempDir iLocalDir{"tarvo-links-local"};
    std::string iLocal;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    FtpPeer iFtp{FtpPeerKind::Vsftpd};
    SshPeer iSsh;
    WebDavPeer iDav{WebDavPeerKind::Apache};
    MotoPeer iMoto;
    std::string iRoot, iHost, iUser, iPassword;
    WindowTestSupport iSupport;
    NWindowDocument* iWindow = nullptr;
    std::vector<std::string> iPopups;
};

// ---- protocol links ----

TEST_F(CopyLinks, ProtocolLinksNameTheServerItsPortAndTheEscapedPath)
{
    struct Case {
        const char* name;
        Peer peer;
        const char* scheme;
    };
    for (const Case& c : {Case{"ftp", Peer::Vsftpd, "ftp://"}, Case{"sftp", Peer::Sshd, "sftp://"},
                          Case{"webdav", Peer::WebDav, "webdav://"}}) {
        SCOPED_TRACE(c.name);
        if (iWindow) WC()->close();
        WindowTestSupport::PumpFor(100);
        iWindow = nullptr;
        Open(c.peer);
        if (IsSkipped() || HasFatalFailure()) return;
        // The folder's path as a link carries it: "/" alone gives a second
        // slash after the host.
        std::string path =
            QString::fromLatin1(QUrl::toPercentEncoding(Side()->iRemotePath, "/")).toStdString();
        if (path.back() != '/') path += '/';
        const std::string base = Base(c.scheme);

        WindowTestSupport::SelectOnly(Remote(), {kOdd});
        const std::string odd = base + path + kOddEncoded;
        EXPECT_EQ(CopyPath(0, false).toStdString(), odd);
        EXPECT_EQ(ClipboardUrls(), QList<QUrl>{QUrl(QString::fromStdString(odd))});
        // Alt: the user name, never the password.
        const QString withUser = CopyPath(0, true);
        EXPECT_EQ(withUser.toStdString(),
                  std::string(c.scheme) + iUser + "@" + iHost + "/" + path + kOddEncoded);
        EXPECT_FALSE(withUser.contains(QString::fromStdString(iPassword)));
        EXPECT_TRUE(iPopups.empty()) << "protocol links show no message";

        // A folder ends with "/"; several rows give a line each.
        WindowTestSupport::SelectOnly(Remote(), {"Bücher", kOdd});
        const QStringList lines = CopyPath(0, false).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.contains(QString::fromStdString(base + path + "B%C3%BCcher/")));
        EXPECT_TRUE(lines.contains(QString::fromStdString(odd)));
        EXPECT_FALSE(Clipboard().startsWith('\n'));
        EXPECT_FALSE(Clipboard().endsWith('\n'));
        EXPECT_TRUE(ClipboardUrls().isEmpty());

        // ".." alone gives an empty text, and nothing is copied.
        const SPaneItems upDir = {
            {"..", FileInfoClass("..", 0, WENX_ATTR_FOLDER, static_cast<const SListingDate*>(nullptr),
                                 nullptr, nullptr, nullptr)}};
        EXPECT_EQ(iWindow->Document()->GetLinksOfSelectedItemsAsHTTP(false, nullptr, false, Side(), upDir),
                  std::optional<QString>(QString()));
        EXPECT_EQ(iWindow->Document()->GetLinksOfSelectedItemsAsHTTP(false, nullptr, false, Side(), {}),
                  std::nullopt);

        // The link reaches the file (WebDAV's through its http form).
        std::string body;
        if (c.peer == Peer::Vsftpd) {
            EXPECT_EQ(Fetch(odd, iUser, iPassword, &body), 226);
            EXPECT_EQ(body, "odd content");
        } else if (c.peer == Peer::WebDav) {
            EXPECT_EQ(Fetch("http://" + odd.substr(strlen("webdav://")), iUser, iPassword, &body), 200);
            EXPECT_EQ(body, "odd content");
        }
    }
}

// ---- web addresses ----

TEST_F(CopyLinks, WebAddressesComeFromTheServersDetail)
{
    Open(Peer::WebDav);
    if (IsSkipped() || HasFatalFailure()) return;
    NFileBrowserPane* side = Side();
    iWindow->Document()->SwitchToVisitedRemoteFolder("/Bücher", side);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Remote()->GetRowNamed("a.txt") != nullptr; }));
    ASSERT_TRUE(Idle());
    WindowTestSupport::SelectOnly(Remote(), {"a.txt"});

    struct Case {
        const char* detail;
        std::string link;
    };
    const std::string web = "127.0.0.1:" + std::to_string(iDav.Port());
    const Case cases[] = {
        // The scheme and host of the detail, the path as the server names it.
        {"https://web.test", "https://web.test/B%C3%BCcher/a.txt"},
        // Without a scheme: http.
        {"web.test", "http://web.test/B%C3%BCcher/a.txt"},
        // A folder prefix is cut from the paths below it, not from others.
        {"http://web.test/Bücher", "http://web.test/a.txt"},
        {"http://web.test/elsewhere", "http://web.test/B%C3%BCcher/a.txt"},
        // Without a detail: the message instead of links.
        {"", NDocument::NoURLSet()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        side->iConnectInfo.iHttpUrl = c.detail;
        iPopups.clear();
        EXPECT_EQ(CopyPath(1, false).toStdString(), c.link);
        EXPECT_EQ(iPopups, std::vector<std::string>(*c.detail ? 1 : 0, "itemLinksCopied"));
    }
    // The server itself as its web address: the link fetches the file.
    side->iConnectInfo.iHttpUrl = ("http://" + web).c_str();
    const std::string link = CopyPath(1, true).toStdString();
    EXPECT_EQ(link, "http://" + web + "/B%C3%BCcher/a.txt");
    std::string body;
    EXPECT_EQ(Fetch(link, iUser, iPassword, &body), 200);
    EXPECT_EQ(body, "inner");

    // The context menu's item acts on the clicked row.
    iWindow->Document()->SwitchToVisitedRemoteFolder("/", side);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Remote()->GetRowNamed(kOdd) != nullptr; }));
    ASSERT_TRUE(Idle());
    WindowTestSupport::SelectOnly(Remote(), {"Bücher"});
    Remote()->Browser()->SetClickedRow(Remote()->GetRowNamed(kOdd));
    EXPECT_EQ(CopyPath(19, false).toStdString(), "http://" + web + "/" + kOddEncoded);
    body.clear();
    EXPECT_EQ(Fetch(Clipboard().toStdString(), iUser, iPassword, &body), 200);
    EXPECT_EQ(body, "odd content");
}

// ---- local links ----

TEST_F(CopyLinks, LocalItemsGiveFileUrls)
{
    Open(Peer::Vsftpd);
    if (IsSkipped() || HasFatalFailure()) return;
    Select(Local());
    WindowTestSupport::SelectOnly(Local(), {kOdd, "Bücher"});
    const QStringList lines = CopyPath(1, false).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    QStringList paths;
    for (const QString& line : lines) {
        const QUrl url(line, QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << line.toStdString();
        EXPECT_TRUE(line.startsWith("file:///")) << line.toStdString();
        paths.append(url.toLocalFile());
    }
    EXPECT_TRUE(paths.contains(QString::fromStdString(iLocal + "/") + kOdd));
    EXPECT_TRUE(paths.contains(QString::fromStdString(iLocal + "/Bücher")));
    EXPECT_EQ(iPopups, std::vector<std::string>{"itemLinksCopied"});
}

// ---- signed S3 links ----

TEST_F(CopyLinks, SignedS3LinksFetchTheirObjectsUntilTheChosenExpiry)
{
    Open(Peer::S3);
    if (IsSkipped() || HasFatalFailure()) return;
    WindowTestSupport::SelectOnly(Remote(), {kOdd, "plain.txt"});

    // A closed expiry window copies nothing.
    AnswerExpiry(0);
    EXPECT_EQ(CopyPath(1, false), QString("untouched"));
    EXPECT_TRUE(iPopups.empty());

    AnswerExpiry(3600);
    const QStringList lines = CopyPath(1, false).split('\n');
    ASSERT_EQ(lines.size(), 2) << Clipboard().toStdString();
    std::map<std::string, std::string> bodies;
    for (const QString& line : lines) {
        const QUrl url(line, QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << line.toStdString();
        EXPECT_TRUE(line.startsWith(QString::fromStdString(iMoto.Endpoint() + "/tarvo-links/")));
        const int expires = QUrlQuery(url).queryItemValue("X-Amz-Expires").toInt();
        EXPECT_GE(expires, 3500);
        EXPECT_LE(expires, 3600);
        std::string body;
        EXPECT_EQ(Fetch(line.toStdString(), "", "", &body), 200) << line.toStdString();
        bodies[url.path().toStdString()] = body;
        const std::string verdict = SignerVerdict(line.toStdString(), iUser, iPassword);
        if (verdict.empty()) continue; // no botocore here
        EXPECT_EQ(verdict, "accepted") << line.toStdString();
        // A link changed to another object or a longer life is refused.
        QString other = line;
        other.replace("plain.txt", "plain2.txt").replace(kOddEncoded, "odd.txt");
        EXPECT_EQ(SignerVerdict(other.toStdString(), iUser, iPassword), "refused");
        QString longer = line;
        longer.replace(QStringLiteral("X-Amz-Expires=%1").arg(expires), "X-Amz-Expires=604800");
        EXPECT_EQ(SignerVerdict(longer.toStdString(), iUser, iPassword), "refused");
    }
    const std::map<std::string, std::string> objects = {{"/tarvo-links/" + kOdd.toStdString(), "odd content"},
                                                        {"/tarvo-links/plain.txt", "plain"}};
    EXPECT_EQ(bodies, objects);
    EXPECT_EQ(iPopups, std::vector<std::string>{"itemLinksCopied"});

    // Protocol links of the objects: the record's endpoint and the path.
    WindowTestSupport::SelectOnly(Remote(), {kOdd});
    EXPECT_EQ(CopyPath(0, false).toStdString(), iMoto.Endpoint() + "/tarvo-links/" + kOddEncoded);
}

// ---- duplicates of S3 objects ----

TEST_F(CopyLinks, S3DuplicatesTakeTheNameWithCopyThenCopyTwo)
{
    Open(Peer::S3);
    const auto listed = [&](const char* name) {
        return WindowTestSupport::PumpUntil(
            [&] { return Remote()->GetRowNamed(QString::fromUtf8(name)) != nullptr; }, 10000);
    };
    const auto duplicate = [&] {
        Select(Remote());
        WindowTestSupport::SelectOnly(Remote(), {"plain.txt"});
        PerformWindowCommand(*iWindow, "MakeDuplicate:", 0);
    };
    duplicate();
    ASSERT_TRUE(listed("plain.txt copy")) << ReadTextFile(Side()->Trace().TracePath());
    ASSERT_TRUE(Idle());
    std::string body;
    EXPECT_EQ(iMoto.Request("GET", "/tarvo-links/plain.txt%20copy", iMoto.Secret(), &body), 200);
    EXPECT_EQ(body, "plain");
    // The original stays, on the server and in the list.
    body.clear();
    EXPECT_EQ(iMoto.Request("GET", "/tarvo-links/plain.txt", iMoto.Secret(), &body), 200);
    EXPECT_EQ(body, "plain");
    EXPECT_NE(Remote()->GetRowNamed("plain.txt"), nullptr);

    // With " copy" taken, the next duplicate of plain.txt is " copy 2".
    duplicate();
    ASSERT_TRUE(listed("plain.txt copy 2")) << ReadTextFile(Side()->Trace().TracePath());
    ASSERT_TRUE(Idle());
    body.clear();
    EXPECT_EQ(iMoto.Request("GET", "/tarvo-links/plain.txt%20copy%202", iMoto.Secret(), &body), 200);
    EXPECT_EQ(body, "plain");
    EXPECT_TRUE(Remote()->GetRowNamed("plain.txt copy") != nullptr);
    EXPECT_TRUE(Remote()->GetRowNamed("plain.txt") != nullptr);
}

} // namespace
} // namespace tarvo::test
