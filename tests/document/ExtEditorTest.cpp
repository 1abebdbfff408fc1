// The external editor against a small editor program of the tests, started
// through a desktop entry or by its path: saves in place and by rename reach
// the action once per burst, a local file is never uploaded, an editor's
// copies go when it ends (after their uploads arrived), a hand-over keeps
// them, and a copy whose last save did not arrive stays and is offered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <sys/stat.h>

#include "FileDataDocument.h"
#include "MyDocumentController.h"
#include "NExtEditor.h"
#include "NUnsentCopies.h"
#include "PeerUtil.h"
#include "TestEditor.h"
#include "tests/platformui/UiTestApp.h"
#include "viewers/hexview/NHexController.h"

using namespace tarvo::test;

namespace {

class ExtEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        UiTestApp::Ensure();
        iEditor.iSaveDelay = 1.0;
        iEditor.iQuitDelay = std::chrono::milliseconds(300);
    }
    std::string Entry(const std::string& mode) const { return iTools.Entry(mode); }
    // A private copy as the pane makes them: "MOKT.x/<folder>/<name>".
    std::string Copy(const std::string& name, const std::string& text)
    {
        const std::string folder = iCopies.File("MOKT.test" + std::to_string(++iCount));
        mkdir(folder.c_str(), 0700);
        mkdir((folder + "/www").c_str(), 0700);
        const std::string path = folder + "/www/" + name;
        EXPECT_TRUE(WriteTextFile(path, text));
        return path;
    }
    std::unique_ptr<BBEditInfo> Remote(const std::string& path)
    {
        CServerInfo server;
        server.iAddr = "127.0.0.1:2121";
        server.iUser = "tarvo";
        return std::make_unique<BBEditInfo>(path, &server, "/www",
                                            QFileInfo(path.c_str()).fileName().toStdString(), 2);
    }
    static bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }
    // The open notice of a copy that was not sent.
    static QMessageBox* Notice()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == "UnsentCopyNotice" && window->isVisible())
                return qobject_cast<QMessageBox*>(window);
        return nullptr;
    }
    static void Choose(QMessageBox* notice, const char* button)
    {
        ASSERT_NE(notice, nullptr);
        auto* pressed = notice->findChild<QPushButton*>(button);
        ASSERT_NE(pressed, nullptr) << button;
        pressed->click();
    }
    void TearDown() override
    {
        while (QMessageBox* open = Notice())
            Choose(open, "Later");
        NExtEditor::RevealHook() = iReveal;
    }

    TestEditor iTools;
    TempDir iCopies{"tarvo-exted-copies"};
    int iCount = 0;
    std::vector<std::string> iUploaded; // the copy's text at each upload
    std::string iFailure;               // how the uploads end ("" arrived)
    // Each upload ends at once, as iFailure says.
    NExtEditor iEditor{[this](NExtEditorData& saved) {
        iUploaded.push_back(ReadTextFile(saved.EditorInfo()->iLocalPath));
        iEditor.UploadEnded(saved.EditorInfo()->iLocalPath, iFailure);
    }};
    std::function<void(const std::string&)> iReveal = NExtEditor::RevealHook();
};

} // namespace

TEST_F(ExtEditor, EverySaveBurstIsUploadedAndTheCopyGoesWithTheEditor)
{
    const std::string path = Copy("index.html", "<p>\n");
    ASSERT_TRUE(iEditor.Edit(Remote(path), Entry("saves")));
    ASSERT_NE(iEditor.RelationFor(path), nullptr);
    EXPECT_EQ(iEditor.RelationFor(path)->EditorInfo()->iRemoteName, "index.html");

    // Two saves within a second: one upload holding both.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !iUploaded.empty(); }, 5000));
    EXPECT_EQ(iUploaded.front(), "<p>\nline one\nline two\n");
    // The save by rename is followed.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return iUploaded.size() == 2; }, 5000));
    EXPECT_EQ(iUploaded.back(), "<p>\nline one\nline two\nby rename\n");
    // The editor ends: the copy and its private folder go, nothing more is sent.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !Exists(path); }, 8000));
    EXPECT_EQ(iEditor.RelationCount(), 0u);
    EXPECT_FALSE(Exists(QFileInfo(QString::fromStdString(path)).dir().absolutePath().toStdString()));
    EXPECT_EQ(iUploaded.size(), 2u);
}

TEST_F(ExtEditor, LocalFilesOpenButAreNeverUploaded)
{
    // By the program's path, and through a desktop entry.
    const std::string byPath = iCopies.File("notes.txt");
    ASSERT_TRUE(WriteTextFile(byPath, "mine\n"));
    ASSERT_TRUE(iEditor.Edit(std::make_unique<BBEditInfo>(byPath, nullptr, "", byPath, 0), iTools.Program()));
    const std::string byEntry = iCopies.File("other.txt");
    ASSERT_TRUE(WriteTextFile(byEntry, "mine\n"));
    ASSERT_TRUE(
        iEditor.Edit(std::make_unique<BBEditInfo>(byEntry, nullptr, "", byEntry, 0), Entry("handover")));
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return ReadTextFile(byPath) == "mine\nlocal edit\n"; }, 5000));
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return ReadTextFile(byEntry) == "mine\nhanded\n"; }, 5000));
    QTest::qWait(1500);
    EXPECT_TRUE(iUploaded.empty());
    EXPECT_EQ(iEditor.RelationCount(), 0u);
    EXPECT_TRUE(Exists(byPath));
}

TEST_F(ExtEditor, NothingOpensWithoutAnEditorOrAFile)
{
    const std::string path = Copy("a.txt", "a");
    EXPECT_FALSE(iEditor.Edit(Remote(path), ""));
    EXPECT_FALSE(iEditor.Edit(nullptr, Entry("saves")));
    EXPECT_FALSE(iEditor.Edit(Remote(iCopies.File("missing.txt")), Entry("saves")));
    EXPECT_FALSE(iEditor.Edit(Remote(iCopies.path()), Entry("saves"))); // a folder
    EXPECT_FALSE(iEditor.Edit(Remote(path), iCopies.File("no-such.desktop")));
    EXPECT_FALSE(iEditor.Edit(Remote(path), iCopies.File("no-such-program")));
    EXPECT_EQ(iEditor.RelationCount(), 0u);
}

// An editor that hands the file to one already running ends at once: the copy
// stays watched; when its application quits, the copy waits for its upload.
TEST_F(ExtEditor, HandedOverCopiesStayAndGoOnlyAfterTheirUpload)
{
    bool pending = true;
    iEditor.SetUploadPending([&](const std::string&) { return pending; });
    const std::string path = Copy("style.css", "a {}\n");
    ASSERT_TRUE(iEditor.Edit(Remote(path), Entry("handover")));
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return iUploaded.size() == 1; }, 5000));
    QTest::qWait(1000);
    EXPECT_EQ(iEditor.RelationCount(), 1u);
    ASSERT_TRUE(WriteTextFile(path, "b {}\n"));
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return iUploaded.size() == 2; }, 5000));

    iEditor.ApplicationHasFinished(Entry("handover"));
    EXPECT_EQ(iEditor.RelationCount(), 0u);
    QTest::qWait(1500);
    EXPECT_TRUE(Exists(path));
    pending = false;
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return !Exists(path); }, 3000));
    EXPECT_EQ(iUploaded.size(), 2u);
}

// The hex editor: the document's saves reach the action; closing it forgets
// the copy. A local file opens without a watch.
TEST_F(ExtEditor, HexDocumentSavesAreUploaded)
{
    const std::string path = Copy("data.bin", "abcd");
    ASSERT_TRUE(iEditor.Edit(Remote(path), NExtEditor::kHexEditor));
    BaseDataDocument* doc = nullptr;
    for (MyDocument* open : MyDocumentController::Shared().documents())
        if (open->FilePath() == QString::fromStdString(path)) doc = qobject_cast<BaseDataDocument*>(open);
    ASSERT_NE(doc, nullptr);
    doc->controller()->setSelectedRanges({HFRange{0, 1}});
    ASSERT_TRUE(doc->controller()->insertData("Z"));
    QString error;
    ASSERT_TRUE(
        doc->writeSafelyToURL(QString::fromStdString(path), BaseDataDocument::SaveOperation::Save, &error))
        << error.toStdString();
    ASSERT_EQ(iUploaded, std::vector<std::string>{"Zbcd"});
    doc->close();
    EXPECT_EQ(iEditor.RelationCount(), 0u);

    const std::string local = iCopies.File("local.bin");
    ASSERT_TRUE(WriteTextFile(local, "1234"));
    ASSERT_TRUE(
        iEditor.Edit(std::make_unique<BBEditInfo>(local, nullptr, "", local, 0), NExtEditor::kHexEditor));
    EXPECT_EQ(iEditor.RelationCount(), 0u);
    for (MyDocument* open : MyDocumentController::Shared().documents())
        if (open->FilePath() == QString::fromStdString(local)) open->close();
}

TEST_F(ExtEditor, CopiesLeftByAnEarlierRunAreRemoved)
{
    const std::string path = Copy("left.txt", "x");
    const std::string other = iCopies.File("keep.txt");
    ASSERT_TRUE(WriteTextFile(other, "y"));
    iEditor.RemoveLeftCopies(iCopies.path());
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(other));
    EXPECT_EQ(Notice(), nullptr);
}

// The server refuses the upload: when the editor has gone the copy stays,
// and the person reads which file, which server and why, and chooses.
TEST_F(ExtEditor, ACopyWhoseUploadFailedStaysAndIsOffered)
{
    std::vector<std::string> revealed;
    NExtEditor::RevealHook() = [&](const std::string& path) { revealed.push_back(path); };
    iEditor.SetUploadPending([](const std::string&) { return false; });
    iFailure = "553 Could not create file.";
    const std::string path = Copy("index.html", "<p>\n");
    ASSERT_TRUE(iEditor.Edit(Remote(path), Entry("handover")));
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return iUploaded.size() == 1; }, 5000));
    EXPECT_EQ(Notice(), nullptr); // told once the editor has gone
    iEditor.ApplicationHasFinished(Entry("handover"));

    QMessageBox* notice = Notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(notice->text().contains("/www/index.html")) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains("tarvo@127.0.0.1:2121")) << notice->text().toStdString();
    EXPECT_TRUE(notice->informativeText().contains("553 Could not create file."));
    EXPECT_TRUE(notice->informativeText().contains(QString::fromStdString(path)));
    EXPECT_TRUE(Exists(NUnsentCopies::NoteFor(path)));

    // Upload again: it fails once more and is told again; shown, it stays.
    Choose(notice, "UploadAgain");
    EXPECT_EQ(iUploaded.size(), 2u);
    Choose(Notice(), "Reveal");
    EXPECT_EQ(revealed, std::vector<std::string>{path});
    EXPECT_EQ(Notice(), nullptr);
    EXPECT_TRUE(Exists(path));
    ASSERT_NE(iEditor.LeftCopy(path), nullptr);

    // An upload still running keeps the copy without a word; once it has
    // arrived, the copy goes with its note.
    bool pending = true;
    iEditor.SetUploadPending([&](const std::string&) { return pending; });
    iFailure.clear();
    iEditor.UploadEnded(path, "");
    EXPECT_TRUE(Exists(path));
    pending = false;
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return !Exists(path); }, 3000));
    EXPECT_EQ(Notice(), nullptr);
    EXPECT_FALSE(Exists(NUnsentCopies::NoteFor(path)));
    EXPECT_EQ(iEditor.LeftCopy(path), nullptr);
}

// At the next start the noted copies are offered, never removed; the note
// holds no password. Sent again, a copy goes.
TEST_F(ExtEditor, UnsentCopiesLeftByAnEarlierRunAreOfferedNotRemoved)
{
    const std::string clean = Copy("sent.txt", "x");
    const std::string path = Copy("page.html", "<b>\n");
    {
        std::unique_ptr<BBEditInfo> record = Remote(path);
        record->iServer->iPass = "s3cr3t-word";
        NExtEditorData data(std::move(record), Entry("saves"));
        data.iFailure = "421 Timeout.";
        ASSERT_TRUE(NUnsentCopies::WriteNote(data));
    }
    EXPECT_EQ(ReadTextFile(NUnsentCopies::NoteFor(path)).find("s3cr3t-word"), std::string::npos);
    // A note whose folder has gone is dropped.
    const std::string stray = iCopies.File("MOKT.gone.unsent");
    ASSERT_TRUE(WriteTextFile(stray, "x"));

    iEditor.RemoveLeftCopies(iCopies.path());
    EXPECT_FALSE(Exists(clean));
    EXPECT_FALSE(Exists(stray));
    EXPECT_TRUE(Exists(path));
    QMessageBox* notice = Notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->text().contains("/www/page.html")) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains("tarvo@127.0.0.1:2121"));
    EXPECT_TRUE(notice->informativeText().contains("421 Timeout."));
    const NExtEditorData* left = iEditor.LeftCopy(path);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->EditorInfo()->iRemoteFolder, "/www");
    EXPECT_EQ(left->EditorInfo()->iMode, 2);
    const char* pass = left->EditorInfo()->iServer->iPass.Value;
    EXPECT_EQ(std::string(pass ? pass : ""), "");

    Choose(notice, "UploadAgain");
    EXPECT_EQ(iUploaded, std::vector<std::string>{"<b>\n"});
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(NUnsentCopies::NoteFor(path)));
    EXPECT_EQ(Notice(), nullptr);
}

// The same-file test of the records behind the relations.
TEST(BBEditInfoRecord, SameFileAndCopies)
{
    CServerInfo server;
    server.iAddr = "ftp.example.test";
    server.iUser = "anna";
    CServerInfo otherUser = server;
    otherUser.iUser = "bert";
    const BBEditInfo a("/tmp/a", &server, "/www", "index.html", 2);
    struct Case {
        const char* name;
        BBEditInfo other;
        bool same;
    };
    const Case cases[] = {
        {"the same file from another copy", BBEditInfo("/tmp/b", &server, "/www", "index.html", 1), true},
        {"another name", BBEditInfo("/tmp/a", &server, "/www", "other.html", 2), false},
        {"another folder", BBEditInfo("/tmp/a", &server, "/", "index.html", 2), false},
        {"another user", BBEditInfo("/tmp/a", &otherUser, "/www", "index.html", 2), false},
        {"a local file", BBEditInfo("/tmp/a", nullptr, "/www", "index.html", 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.IsSameFile(&c.other), c.same) << c.name;
    EXPECT_FALSE(a.IsSameFile(nullptr));
    const BBEditInfo noNames("/tmp/a", &server, "", "", 2);
    EXPECT_FALSE(noNames.IsSameFile(&noNames));

    // A copy owns its own record; links never travel.
    BBEditInfo withItems = a;
    const std::vector<std::string> items{"/tmp/one", "/tmp/two"};
    withItems.SetItems(&items, true);
    withItems.iNext = &withItems;
    const BBEditInfo copy(withItems);
    EXPECT_NE(copy.iServer.get(), withItems.iServer.get());
    EXPECT_TRUE(copy.IsSameFile(&withItems));
    EXPECT_EQ(copy.iItems, items);
    EXPECT_TRUE(copy.iFlag);
    EXPECT_EQ(copy.iNext, nullptr);
    EXPECT_EQ(copy.iMode, 2);
    withItems.SetServerInfo(nullptr);
    withItems.SetRemotePath(nullptr);
    EXPECT_FALSE(withItems.iServer);
    EXPECT_EQ(withItems.iRemoteFolder, "");
    EXPECT_TRUE(copy.iServer);
}
