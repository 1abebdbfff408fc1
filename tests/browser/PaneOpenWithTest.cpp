// Opening a pane's rows with the desktop's applications, in the web browser
// and by mail, on the offscreen platform. The applications are desktop
// entries the tests write into their own data folders; each runs a small
// script that records the arguments it was given.
#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <cstdlib>
#include <fstream>
#include <map>

#include "EServerProtocol.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NOpenWithMenu.h"
#include "browser/NTypeHeadOutline.h"
#include "tests/browser/PaneTestDocument.h"
#include "tests/platformui/UiTestEnvironment.h"

namespace {

// The applications of the tests, set up once per program (GIO reads its
// folders on first use).
class TestDesktop {
public:
    // The constructor runs on the first call and sets the environment, so that call must come
    // before anything makes GIO read its folders. The object lives until the program ends, and the
    // temporary folder with it.
    static TestDesktop& Shared()
    {
        static TestDesktop desktop;
        return desktop;
    }
    // The arguments the application with that marker was last given, one a
    // line; empty when it has not run within 20 seconds.
    std::string WaitForRun(const QString& marker)
    {
        const QString path = Out(marker);
        // qWait runs the event loop between looks, so a start that needs events can proceed. The
        // file's existence is enough to go by, because the scripts rename it into place when it is
        // complete.
        for (int i = 0; i < 400 && !QFile::exists(path); ++i)
            QTest::qWait(50);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QString lines = QString::fromUtf8(file.readAll()).trimmed();
        file.close();
        // Removed once read, so a second wait for the same marker can only be met by a new run.
        QFile::remove(path);
        return lines.toStdString();
    }
    void Forget(const QString& marker) { QFile::remove(Out(marker)); }
    // Looks once without waiting, so it tells something only after another run has been waited
    // for.
    bool HasRun(const QString& marker) const { return QFile::exists(Out(marker)); }

private:
    // Works in the order the parts depend on each other: folders and environment, then the
    // scripts, then the entries that name the scripts, then the index and the defaults that name
    // the entries.
    TestDesktop()
    {
        const QString root = iDir.path();
        // Both variables must be set before the first use of this class, since the user's entries
        // and defaults are written below these folders.
        const QString home = QString::fromLocal8Bit(getenv("XDG_DATA_HOME"));
        const QString config = QString::fromLocal8Bit(getenv("XDG_CONFIG_HOME"));
        const QString system = root + "/system";
        const QString extra = root + "/extra";
        for (const QString& dir : {home + "/applications", system + "/applications", extra + "/applications",
                                   config, root + "/out"})
            QDir().mkpath(dir);
        // The shared MIME database stays; the system's applications do not.
        QFile::link("/usr/share/mime", system + "/mime");
        // The order is the precedence: an entry in system hides one with the same id in extra, and
        // the user's data folder comes before both.
        setenv("XDG_DATA_DIRS", (system + ":" + extra).toLocal8Bit().constData(), 1);
        // These could lead the desktop's tools to a particular desktop's helper or to a program
        // named in the environment, past the entries written here.
        for (const char* name : {"MAILER", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION", "BROWSER"})
            unsetenv(name);
        // The desktop's tools open addresses only in a graphical session.
        if (!getenv("DISPLAY")) setenv("WAYLAND_DISPLAY", "tarvo-test", 0);

        const QString recorder = root + "/record";
        // The first argument is the file to write, the others go into it one a line. Writing to a
        // .part file and renaming it keeps a waiting test from reading half a record.
        Write(recorder,
              "#!/bin/sh\nout=\"$1\"; shift\nprintf '%s\\n' \"$@\" > \"$out.part\" && mv \"$out.part\" "
              "\"$out\"\n");
        // A terminal records the folder it runs in.
        const QString terminal = root + "/terminal";
        Write(terminal, "#!/bin/sh\npwd > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
        // A file written through QFile is not executable by itself, and the entries could not
        // start the scripts without this.
        for (const QString& script : {recorder, terminal})
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Each folder's desktop entries and the types they open; the type
        // index is what the desktop's database tool would write.
        std::map<QString, std::map<QString, QString>> index;
        // Writes one desktop entry and notes its types for the index. The marker names the record
        // file, so two entries with the same id can still be told apart by which file appears.
        auto entry = [&](const QString& dir, const char* id, const char* name, const char* marker,
                         const char* code, const QString& types, const char* more = "",
                         const QString& program = QString()) {
            // The viewer's Exec line becomes the recorder, the path of out/viewer-home and %F. The
            // launcher replaces %F with the chosen files, so the record holds just those.
            Write(dir + "/applications/" + id,
                  QString("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %3 %4\nMimeType=%5\n%6")
                      .arg(name, program.isEmpty() ? recorder : program, Out(marker), code, types, more));
            // Types end with a semicolon, so empty parts are skipped: "text/plain;" gives one
            // type, and a terminal's empty list gives none and stays out of the index.
            for (const QString& type : types.split(';', Qt::SkipEmptyParts))
                index[dir][type] += QString(id) + ";";
        };
        // One application in two places: the user's copy comes first.
        entry(home, "tarvo-viewer.desktop", "Tarvo Viewer", "viewer-home", "%F", "text/plain;");
        // Same id and name as the user's copy but another marker: a record under viewer-system
        // would show that the wrong copy ran.
        entry(system, "tarvo-viewer.desktop", "Tarvo Viewer", "viewer-system", "%F", "text/plain;");
        entry(extra, "tarvo-editor.desktop", "Another Editor", "editor", "%F", "text/plain;");
        entry(extra, "tarvo-hidden.desktop", "Hidden Helper", "hidden", "%F", "text/plain;",
              "NoDisplay=true\n");
        entry(system, "tarvo-files.desktop", "Tarvo Files", "files", "%F", "inode/directory;");
        // Terminals take no files: they open in the folder.
        entry(system, "tarvo-term.desktop", "Tarvo Terminal", "term", "", "",
              "Categories=System;TerminalEmulator;\n", terminal);
        // Its name sorts after "Tarvo Terminal", which settles which of the two terminals the
        // folder menu should keep.
        entry(extra, "tarvo-term2.desktop", "Zz Terminal", "term2", "", "",
              "Categories=System;TerminalEmulator;\n", terminal);
        entry(system, "tarvo-web.desktop", "Tarvo Web", "web", "%U",
              "x-scheme-handler/http;x-scheme-handler/https;");
        entry(system, "tarvo-mail.desktop", "Tarvo Mail", "mail", "%u", "x-scheme-handler/mailto;");
        // Each folder gets its own index. The one in extra reads
        // text/plain=tarvo-editor.desktop;tarvo-hidden.desktop; so the hidden helper is found
        // there and must be left out by its NoDisplay key.
        for (const auto& [dir, types] : index) {
            QString cache = "[MIME Cache]\n";
            for (const auto& [type, ids] : types)
                cache += type + "=" + ids + "\n";
            Write(dir + "/applications/mimeinfo.cache", cache);
        }
        // Names the defaults outright, so the default item does not depend on the order in which
        // applications are found.
        Write(config + "/mimeapps.list", "[Default Applications]\ntext/plain=tarvo-viewer.desktop\n"
                                         "x-scheme-handler/https=tarvo-web.desktop\n"
                                         "x-scheme-handler/http=tarvo-web.desktop\n"
                                         "x-scheme-handler/mailto=tarvo-mail.desktop\n");
    }
    QString Out(const QString& marker) const { return iDir.path() + "/out/" + marker; }
    static void Write(const QString& path, const QString& text)
    {
        QFile file(path);
        // A fatal assertion leaves only this function. It needs one that returns void, so the
        // constructor could not use it directly.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    QTemporaryDir iDir;
};

// The stand-in document: opening applies unless told otherwise; links and
// remote openings are recorded.
class OpenWithDocument : public PaneTestDocument {
public:
    bool canOpen = true;
    std::string links;
    std::vector<std::vector<NFileBrowserRow*>> opened;
    // One value for each request, whatever the answer, so its size also counts how often links
    // were asked for.
    std::vector<bool> linkUserPass;

    bool DetermineOpenFile(NFileBrowser*, const std::vector<NFileBrowserRow*>& rows) override
    {
        return canOpen && !rows.empty();
    }
    void OpenFile(NFileBrowser*, const std::vector<NFileBrowserRow*>& rows) override
    {
        opened.push_back(rows);
    }
    std::string LinksOfSelectedItems(NFileBrowser*, bool http, bool userpass, bool) override
    {
        linkUserPass.push_back(userpass);
        return http ? links : std::string();
    }
};

class PaneOpenWith : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the view is built, so that the environment is in place before the pane can
        // look for applications.
        TestDesktop::Shared();
        ASSERT_TRUE(iDir.isValid());
        iRoot = iDir.path();
        QDir(iRoot).mkpath("Ordner ä");
        // The umlauts and the ß test that names survive the way through menu, launcher and script
        // unchanged.
        for (const char* name : {"Grüße.txt", "start.desktop"})
            std::ofstream((iRoot + "/" + QString::fromUtf8(name)).toStdString()) << "x\n";
        iView = std::make_unique<NBrowserView>(1, &iDoc);
        iDoc.left = Pane();
        Pane()->SetType(BT_LOCAL);
        iView->resize(600, 400);
        iView->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iView.get()));
        ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot.toStdString()));
    }
    NFileBrowser* Pane() { return iView->FBrowser(); }
    // The pointers belong to the pane's present listing; a test that fills the pane again selects
    // again before it uses rows.
    std::vector<NFileBrowserRow*> Select(const QString& name)
    {
        Pane()->SelectName(name);
        return Pane()->ContextRows();
    }
    // The submenu's items: titles, "-" for a separator.
    static std::string Titles(const QMenu& menu)
    {
        QStringList titles;
        for (const QAction* item : menu.actions())
            titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return titles.join(" | ").toStdString();
    }
    static QAction* Item(const QMenu& menu, const QString& title)
    {
        for (QAction* item : menu.actions())
            if (item->text() == title) return item;
        return nullptr;
    }

    QTemporaryDir iDir;
    QString iRoot;
    OpenWithDocument iDoc;
    std::unique_ptr<NBrowserView> iView;
};

TEST_F(PaneOpenWith, AFileOffersEachApplicationOnceAndOpensWithTheChosenCopy)
{
    const QString file = iRoot + "/Grüße.txt";
    QMenu menu;
    NOpenWithMenu::FillOpenWith(&menu, Pane(), Select("Grüße.txt"));
    // Two copies of the viewer give one entry; the hidden helper is left out.
    EXPECT_EQ(Titles(menu), "Default Application | - | Another Editor | Tarvo Viewer");
    EXPECT_EQ(Item(menu, "Tarvo Viewer")->data().toString(), "tarvo-viewer.desktop");

    TestDesktop& desktop = TestDesktop::Shared();
    // A record left by an earlier test would make the last check of this test fail.
    desktop.Forget("viewer-system");
    Item(menu, "Tarvo Viewer")->trigger();
    EXPECT_EQ(desktop.WaitForRun("viewer-home"), file.toStdString())
        << "the user's copy of the application runs";
    Item(menu, "Another Editor")->trigger();
    EXPECT_EQ(desktop.WaitForRun("editor"), file.toStdString());
    // The default item opens with the type's default application.
    Item(menu, "Default Application")->trigger();
    // The first viewer run's record was removed when it was read, so this one comes from the
    // default item.
    EXPECT_EQ(desktop.WaitForRun("viewer-home"), file.toStdString());
    EXPECT_FALSE(desktop.HasRun("viewer-system"));
}

TEST_F(PaneOpenWith, AFolderOffersTheDefaultAndOneTerminal)
{
    QMenu menu;
    NOpenWithMenu::FillOpenWith(&menu, Pane(), Select("Ordner ä"));
    // The folder's file manager goes; of the terminals the first by name stays.
    EXPECT_EQ(Titles(menu), "Default Application | - | Tarvo Terminal");
    Item(menu, "Tarvo Terminal")->trigger();
    // The terminal's entry passes no file, so the folder can reach it only as its working folder,
    // which the script records.
    EXPECT_EQ(TestDesktop::Shared().WaitForRun("term"), (iRoot + "/Ordner ä").toStdString());
}

TEST_F(PaneOpenWith, TheNumberOfItemsFollowsThePaneAndTheRow)
{
    struct Case {
        const char* what;
        const char* row;
        int32_t kind;
        bool canOpen;
        int items;
    };
    const Case cases[] = {
        {"a launcher opens itself", "start.desktop", BT_LOCAL, true, 1},
        {"opening does not apply", "Grüße.txt", BT_LOCAL, false, 0},
        {"a remote pane has the default item alone", "Grüße.txt", BT_REMOTE, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<NFileBrowserRow*> rows = Select(QString::fromUtf8(c.row));
        ASSERT_EQ(rows.size(), 1u);
        iDoc.canOpen = c.canOpen;
        NFileBrowser* pane = Pane();
        // The type changes after the selection, so the rows still come from the local listing
        // while the pane counts items as the case's kind.
        pane->SetType(c.kind);
        EXPECT_EQ(pane->NumberOfItemsInOpenWithMenu(rows), c.items);
        if (c.items == 1) {
            EXPECT_TRUE(pane->iFileOpeners.empty());
        }
        // The next case selects by name, so the pane is made local and listed again first.
        pane->SetType(BT_LOCAL);
        ASSERT_TRUE(iDoc.FillFileListFromDir(pane, iRoot.toStdString()));
    }
}

TEST_F(PaneOpenWith, RemoteRowsGoToTheDocumentAndYouTubeCannotOpen)
{
    NFileBrowser* pane = Pane();
    const std::vector<NFileBrowserRow*> rows = Select("Grüße.txt");
    pane->SetType(BT_REMOTE);
    CServerInfo server;
    server.iProtocol = PROTOCOL_YOUTUBE;
    pane->SetConnectInfo(server);
    QMenu menu;
    NOpenWithMenu::FillOpenWith(&menu, pane, rows);
    ASSERT_EQ(Titles(menu), "Default Application");
    EXPECT_FALSE(menu.actions().front()->isEnabled());
    server.iProtocol = PROTOCOL_FTP;
    pane->SetConnectInfo(server);
    // Filling the same menu again must replace its items: the checks look at the first one, which
    // was disabled a moment ago.
    NOpenWithMenu::FillOpenWith(&menu, pane, rows);
    ASSERT_TRUE(menu.actions().front()->isEnabled());
    menu.actions().front()->trigger();
    ASSERT_EQ(iDoc.opened.size(), 1u);
    ASSERT_EQ(iDoc.opened.front().size(), 1u);
    EXPECT_EQ(iDoc.opened.front().front()->iName, "Grüße.txt");
}

TEST_F(PaneOpenWith, LocalFilesOpenWithTheWebBrowser)
{
    Select("Grüße.txt");
    EXPECT_EQ(Pane()->GetSelectedFile(), (iRoot + "/Grüße.txt").toStdString());
    Pane()->OpenInBrowser(false);
    // The handler gets the file (GIO gives a local path, or its file URL).
    const QString given = QString::fromStdString(TestDesktop::Shared().WaitForRun("web"));
    const QString file = given.startsWith("file:") ? QUrl(given).toLocalFile() : given;
    EXPECT_EQ(file.toStdString(), (iRoot + "/Grüße.txt").toStdString());
}

// Records what the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Qt finds this slot by the name given to setUrlHandler, so it must stay a slot called Open
    // that takes a QUrl.
    void Open(const QUrl& url) { urls << url; }
};

TEST_F(PaneOpenWith, RemoteLinksOpenOnlyAsWebAddressesOfAServerWithOne)
{
    UrlRecorder recorder;
    // The schemes that must be refused get the recorder as well. An address opened by mistake then
    // shows up in the list instead of reaching the desktop.
    const char* schemes[] = {"http", "https", "ftp", "file", "javascript", "mailto"};
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "Open");
    NFileBrowser pane;
    pane.SetDelegate(&iDoc);
    pane.SetType(BT_REMOTE);
    CServerInfo server;
    server.iHttpUrl = "https://web.example/site";
    pane.SetConnectInfo(server);

    // Of these seven lines two may open. Three have other schemes, one has no host, and the last
    // is on a host other than the server's. The http link passes although the server's address is
    // https, so the host has to match but not the scheme.
    iDoc.links = "https://web.example/site/Gr%C3%BC%C3%9Fe.txt\nftp://host/x\nfile:///etc/passwd\n"
                 "javascript:alert(1)\nhttp://web.example/site/Ordner%20%C3%A4/\nhttps:///no-host\n"
                 "https://elsewhere.example/site/a";
    pane.OpenInBrowser(true);
    EXPECT_EQ(recorder.urls, (QList<QUrl>{QUrl("https://web.example/site/Gr%C3%BC%C3%9Fe.txt"),
                                          QUrl("http://web.example/site/Ordner%20%C3%A4/")}));
    // One request covers all the links; they are not asked for line by line.
    ASSERT_EQ(iDoc.linkUserPass.size(), 1u);
    EXPECT_FALSE(iDoc.linkUserPass.front()) << "no user name without the Alt key";

    recorder.urls.clear();
    iDoc.links = "http:";
    pane.OpenInBrowser(true);
    server.iHttpUrl = "";
    pane.SetConnectInfo(server);
    iDoc.links = "https://web.example/site/a";
    pane.OpenInBrowser(true);
    EXPECT_TRUE(recorder.urls.isEmpty())
        << "a short answer, or a server without a web address, opens nothing";

    // Only Google Drive and Dropbox panes ask for their service's links.
    iDoc.linkUserPass.clear();
    pane.CopyHTTPForGoogleFromCtxMenu(true);
    server.iProtocol = PROTOCOL_DROPBOX;
    pane.SetConnectInfo(server);
    pane.CopyHTTPForGoogleFromCtxMenu(true);
    // The first call, for a server that is neither service, asks for nothing; the second, for
    // Dropbox, adds the one entry.
    EXPECT_EQ(iDoc.linkUserPass.size(), 1u);
    // The handlers are registered for the whole process and point to a local object, so they must
    // go before it does.
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

TEST_F(PaneOpenWith, SharingSendsTheLocalFilesByMail)
{
    QMenu menu;
    NOpenWithMenu::FillShare(&menu, Pane(), Select("Grüße.txt"));
    ASSERT_EQ(Titles(menu), "Email");
    menu.actions().front()->trigger();
    // The real xdg-email hands the mail program an address with the attachment.
    const QString given = QString::fromStdString(TestDesktop::Shared().WaitForRun("mail"));
    const QUrl mailto(given);
    EXPECT_EQ(mailto.scheme().toStdString(), "mailto") << given.toStdString();
    // The path is percent-encoded inside the address; full decoding brings back the umlauts for
    // the comparison.
    EXPECT_EQ(QUrlQuery(mailto).queryItemValue("attach", QUrl::FullyDecoded).toStdString(),
              (iRoot + "/Grüße.txt").toStdString());

    NOpenWithMenu::FillShare(&menu, Pane(), {});
    // The menu still held the Email item, so an empty menu shows that filling clears it even when
    // there are no rows.
    EXPECT_TRUE(menu.actions().isEmpty());
}

} // namespace

#include "PaneOpenWithTest.moc"
