/*
 * Drives the one shared document controller with fake documents and checks which document and
 * window result from opening, displaying and listing. The fixture installs a Qt dispatcher,
 * empties the recent list and sets a maker that turns a path into a fake document or an error, so
 * no real document is parsed. Because the controller outlives each test, whatever a test leaves
 * open has to be deleted in TearDown. Files are made in a temporary home, and results come back
 * through callbacks or are awaited with UiTestApp::WaitFor.
 */
#include "MyDocumentController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileDialog>
#include <QMainWindow>

#include <fstream>
#include <thread>

#include "UiTestApp.h"
#include "TestHome.h"
#include "UserDefaults.h"
#include "platform/ui/PQtDispatcher.h"

using tarvo::foundation::MainDispatcher;
using tarvo::foundation::UserDefaults;

namespace {

// A data document whose two flags decide whether the controller may replace it. The flags are
// public so that a test can set them up or read what the controller did to them.
class FakeHexDocument : public MyDocument {
public:
    bool IsDataDocument() const override { return true; }
    // Both conditions count: transient and unchanged gives true, transient but changed gives
    // false, and so does a document that was not transient to begin with.
    bool isTransientAndCanBeReplaced() const override { return iTransient && !iChanged; }
    void setTransient(bool t) override { iTransient = t; }
    void makeWindowControllers() override
    {
        // The guard keeps a repeated call from adding a second window.
        if (!Window()) addWindowController(new QMainWindow);
    }
    // Records its arguments and moves nothing, so a window found on this document afterwards was
    // put there by the caller's side, not by this override.
    void adoptWindowController(QWidget* wc, MyDocument* from) override
    {
        iAdopted = wc;
        iAdoptedFrom = from;
    }
    bool iTransient = false;
    bool iChanged = false;
    QWidget* iAdopted = nullptr;
    MyDocument* iAdoptedFrom = nullptr;
};

// Differs from a plain MyDocument in this one answer, so its replaceability is whatever the base
// class says.
class FakeConnection : public MyDocument {
public:
    bool IsConnectionDocument() const override { return true; }
};

class MyDocumentControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainDispatcher::Install(&iDispatcher);
        // The recent list belongs to the shared controller and would otherwise carry entries over
        // from an earlier test. The temporary home is already in place here, as iHome is built
        // before SetUp runs.
        controller().ClearRecentDocuments();
        controller().SetFileDocumentMaker([](const QString& path, QString* error) -> MyDocument* {
            // The suffix alone decides the outcome and the disk is not consulted:
            // "/nowhere/x.missing" gives null and "cannot read", while "a.bin" gives a new fake.
            if (path.endsWith(".missing")) {
                *error = "cannot read";
                return nullptr;
            }
            return new FakeHexDocument;
        });
    }
    void TearDown() override
    {
        // Deleting a document also takes it off the controller's list, so the next test starts
        // with none.
        for (MyDocument* d : controller().documents())
            delete d;
        // Must happen before iDispatcher is destroyed with the fixture, or the installed pointer
        // would dangle.
        MainDispatcher::Install(nullptr);
    }
    static MyDocumentController& controller() { return MyDocumentController::Shared(); }
    std::string File(const std::string& name)
    {
        const std::string path = iHome.Root() + "/" + name;
        // The temporary stream is closed at the end of this statement, so the data is written
        // before the path is returned.
        std::ofstream(path) << "data";
        return path;
    }

    TestHome iHome;
    PQtDispatcher iDispatcher;
};

TEST_F(MyDocumentControllerTest, UnchangedUntitledHexDocumentIsReplacedByTheNextFile)
{
    // The fakes start with iTransient false, so the true expected below can only come from the
    // controller calling setTransient.
    controller().SetUntitledDocumentMaker([] { return new FakeHexDocument; });
    auto* untitled = static_cast<FakeHexDocument*>(controller().openUntitledDocumentAndDisplay(true));
    ASSERT_NE(untitled, nullptr);
    EXPECT_TRUE(untitled->iTransient);
    QWidget* window = untitled->Window();
    ASSERT_NE(window, nullptr);
    // Tells when the document is destroyed, which the raw pointer cannot.
    QPointer<MyDocument> watch(untitled);

    MyDocument* opened = nullptr;
    // The callback has to run before this call returns, because `opened` is read right after it
    // without waiting.
    controller().openDocumentWithContentsOfURL(QString::fromStdString(File("a.bin")), true,
                                               [&](MyDocument* d, bool already, const QString& error) {
                                                   opened = d;
                                                   EXPECT_FALSE(already);
                                                   EXPECT_TRUE(error.isEmpty());
                                               });
    auto* hex = static_cast<FakeHexDocument*>(opened);
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->Window(), window); // the untitled document's window
    EXPECT_EQ(hex->iAdopted, window);
    // Reads the replaced document, so it has to stay ahead of the wait below, during which that
    // document goes away.
    EXPECT_FALSE(untitled->iTransient);
    EXPECT_EQ(controller().documents(), QList<MyDocument*>{hex});
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return watch.isNull(); })); // closed
}

TEST_F(MyDocumentControllerTest, OthersAreOpenedBesideTheOnlyDocument)
{
    struct Case {
        // A function and not a pointer, so that each document is built in its own turn of the
        // loop.
        std::function<MyDocument*()> only;
    };
    const Case cases[] = {
        {[] { return new FakeConnection; }},
        {[] {
            auto* changed = new FakeHexDocument;
            changed->iTransient = true;
            changed->iChanged = true;
            return changed;
        }},
    };
    for (const Case& c : cases) {
        MyDocument* first = c.only();
        controller().addDocument(first);
        controller().openDocumentWithContentsOfURL(QString::fromStdString(File("b.bin")), false, {});
        // Two in both turns: the file's document joined the first one instead of replacing it. The
        // second turn reaches two again only because the deletions below emptied the list.
        EXPECT_EQ(controller().documents().size(), 2);
        EXPECT_TRUE(controller().documents().contains(first));
        for (MyDocument* d : controller().documents())
            delete d;
    }
}

TEST_F(MyDocumentControllerTest, OpeningTwiceAnswersTheOpenDocumentAndFailuresAnswerTheError)
{
    const QString path = QString::fromStdString(File("c.bin"));
    MyDocument* first = nullptr;
    controller().openDocumentWithContentsOfURL(path, false,
                                               [&](MyDocument* d, bool, const QString&) { first = d; });
    bool again = false;
    MyDocument* second = nullptr;
    // The same path a second time: the callback gets the document already open, with the flag set,
    // and the maker's new document would fail the comparison with `first`.
    controller().openDocumentWithContentsOfURL(path, false, [&](MyDocument* d, bool already, const QString&) {
        second = d;
        again = already;
    });
    EXPECT_EQ(second, first);
    EXPECT_TRUE(again);
    QString error;
    controller().openDocumentWithContentsOfURL("/nowhere/x.missing", false,
                                               [&](MyDocument* d, bool, const QString& e) {
                                                   EXPECT_EQ(d, nullptr);
                                                   error = e;
                                               });
    EXPECT_EQ(error, "cannot read");
}

TEST_F(MyDocumentControllerTest, OnlyRegularFilesAndFoldersBecomeRecent)
{
    const std::string file = File("recent.txt");
    const std::string folder = iHome.Root() + "/folder";
    const std::string pipe = iHome.Root() + "/pipe";
    const std::string link = iHome.Root() + "/link";
    mkdir(folder.c_str(), 0700);
    // A named pipe exists and its status can be read, yet it is neither a file nor a folder, which
    // makes it the one entry to be refused.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    for (const std::string& p : {file, folder, pipe, link, iHome.Root() + "/gone"})
        controller().noteNewRecentDocumentURL(QString::fromStdString(p));
    const QStringList recent = controller().RecentDocumentURLs();
    EXPECT_TRUE(recent.contains(QString::fromStdString(file)));
    EXPECT_TRUE(recent.contains(QString::fromStdString(folder)));
    // The link is kept under its own path and not replaced by the path of the file it points to.
    EXPECT_TRUE(recent.contains(QString::fromStdString(link)));
    EXPECT_TRUE(recent.contains(QString::fromStdString(iHome.Root() + "/gone"))); // status unreadable
    EXPECT_FALSE(recent.contains(QString::fromStdString(pipe)));
}

TEST_F(MyDocumentControllerTest, DisplayFromAWorkerRunsOnTheMainThread)
{
    auto* doc = new FakeHexDocument;
    controller().addDocument(doc);
    bool returned = false;
    std::thread worker([&] {
        controller().displayDocument(doc);
        returned = true;
    });
    // The wait comes before join() because a main thread blocked in join() could not run the call
    // handed over by the worker.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return returned; }));
    worker.join();
    ASSERT_NE(doc->Window(), nullptr);
    // A QObject belongs to the thread that created it, so this shows that makeWindowControllers
    // ran on the main thread and not in the worker.
    EXPECT_EQ(doc->Window()->thread(), QThread::currentThread());
    EXPECT_TRUE(doc->Window()->isVisible());
}

TEST_F(MyDocumentControllerTest, OpenPanelShowsHiddenFilesAndResolvesLinksOnlyWhenAsked)
{
    for (bool resolve : {false, true}) {
        UserDefaults d(iHome.Root() + "/case.plist");
        d.SetBool("ResolveAliases", resolve);
        QFileDialog panel;
        MyDocumentController::ConfigureOpenPanel(panel, d);
        EXPECT_TRUE(panel.filter() & QDir::Hidden);
        // The Qt option is worded the other way round: ResolveAliases true must leave
        // DontResolveSymlinks off, and false must set it.
        EXPECT_EQ(panel.testOption(QFileDialog::DontResolveSymlinks), !resolve);
    }
}

} // namespace
