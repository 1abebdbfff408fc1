// Editing and viewing a pane's files against vsftpd and sshd: remote files
// are fetched to private copies (folders skipped) and handed to the editor
// with their remote identity; hex editing goes to the hex document; local
// files open as they are; an offline copy is viewed in Quick Look without a
// download; a new file is made in the pane's folder or the chosen row's.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>

#include "DocumentFixture.h"
#include "FileDataDocument.h"
#include "Localization.h"
#include "LoopbackServer.h"
#include "MyDocumentController.h"
#include "NExtEditor.h"
#include "NExtensionsManager.h"
#include "TestEditor.h"
#include "UserDefaults.h"
#include "document/NQLPreviewMokt.h"
#include "quicklook/NQLPanel.h"

namespace tarvo::test {
namespace {

using foundation::PropertyValue;

class ExternalEdit : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        peer.Start(GetParam());
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(mkdir((peer.root + "/www").c_str(), 0755), 0);
        ASSERT_TRUE(WriteTextFile(peer.root + "/www/index.txt", "<p>\n"));
        ASSERT_TRUE(WriteTextFile(peer.root + "/www/data.bin", "abcd"));
        ASSERT_EQ(mkdir((peer.root + "/www/kuvat").c_str(), 0755), 0);
        PropertyValue::Dictionary row;
        row["appPath"] = PropertyValue::String(editor.Entry("handover"));
        row["extensions"] = PropertyValue::String("txt");
        defaults.Set("editorExtensions", PropertyValue::MakeArray({PropertyValue::MakeDictionary(row)}));
        NExtEditor::SetShared(&watcher);
        NExtensionsManager::SetShared(&editors);
        NQLPreviewMokt::SetShared(&ql);
        NDocument::sOpenFilesHook = [this](const std::vector<std::string>& paths) {
            opened.insert(opened.end(), paths.begin(), paths.end());
        };
        f.doc->ConnectFtpClient(&f.right, &peer.server, CT_NEW);
        ASSERT_TRUE(f.WaitIdle(f.right)) << f.right.trace;
        const QString folder = GetParam() ? QString::fromStdString(peer.root + "/www") : "/www";
        f.doc->ChangeDirectory(&f.right, folder);
        ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.HasRow("index.txt"); }));
    }
    void TearDown() override
    {
        NDocument::sOpenFilesHook = nullptr;
        NExtEditor::SetShared(nullptr);
        NExtensionsManager::SetShared(nullptr);
        NExtensionsManager::DesktopDefaultHook() = nullptr;
        NQLPreviewMokt::SetShared(nullptr);
        NQLPanel::sharedPreviewPanel()->orderOut();
        for (MyDocument* open : MyDocumentController::Shared().documents())
            open->close();
    }
    SPaneItem Row(const std::string& name)
    {
        FileInfoClass* entry = f.right.iListing.FindByName(name.c_str());
        EXPECT_NE(entry, nullptr) << name;
        return entry != nullptr ? SPaneItem{QString::fromStdString(name), *entry} : SPaneItem{};
    }
    std::string ServerFolder() const { return GetParam() ? peer.root + "/www" : "/www"; }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> paths;
        for (const NQLItem& item : ql.Items())
            paths.push_back(item.pPath.toStdString());
        return paths;
    }

    DocumentFixture f;
    LoopbackServer peer;
    TestEditor editor;
    TempDir store{"tarvo-exted-defaults"};
    foundation::UserDefaults defaults{store.File("UserDefaults.plist")};
    NExtensionsManager editors{defaults, [] { return std::nullopt; }};
    std::vector<BBEditInfo> saved; // the records at each save
    std::vector<std::string> texts;
    NExtEditor watcher{[this](NExtEditorData& data) {
        saved.push_back(*data.EditorInfo());
        texts.push_back(ReadTextFile(data.EditorInfo()->iLocalPath));
    }};
    std::vector<std::string> opened;
    NQLPreviewMokt ql;
};

TEST_P(ExternalEdit, ARemoteFileIsFetchedEditedAndReportedWithItsServerFolder)
{
    // The folder of the selection is skipped.
    f.doc->EditWithBBEdit(&f.right, false, {Row("kuvat"), Row("index.txt")});
    ASSERT_EQ(f.right.iAsyncCommand, WENX_CMD_GET_TO_OPEN);
    ASSERT_TRUE(f.PumpUntil([&] { return !saved.empty(); })) << f.right.trace;
    EXPECT_EQ(texts.front(), "<p>\nhanded\n");
    EXPECT_TRUE(f.sheets.exists.empty()) << "the private copy was asked about";
    EXPECT_NE(editor.Log().find("handover "), std::string::npos);
    EXPECT_EQ(editor.Log().find("kuvat"), std::string::npos);
    const BBEditInfo& record = saved.front();
    ASSERT_TRUE(record.iServer);
    EXPECT_TRUE(record.iServer->iAddr == peer.server.iAddr.Value);
    EXPECT_EQ(record.iRemoteFolder, ServerFolder());
    const std::string scheme = GetParam() ? "sftp://" : "ftp://";
    EXPECT_EQ(record.iRemoteName, scheme + peer.server.iUser.Value + "@" + peer.server.iAddr.Value +
                                      ServerFolder() + "/index.txt");
    EXPECT_EQ(record.iClient, f.right.iFtp.get());
    EXPECT_EQ(record.iMode, NDocument::TransferType());
    // The copy is private and keeps the remote folder's names.
    EXPECT_EQ(record.iLocalPath.rfind("/www/index.txt"), record.iLocalPath.size() - 14);
    EXPECT_NE(record.iLocalPath.rfind(peer.root, 0), 0u) << "the copy is local, not the server's file";
    EXPECT_NE(record.iLocalPath.find("/MOKT."), std::string::npos);
    EXPECT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0; }));
    EXPECT_EQ(f.right.iActionAfterBBE, 0);
    // The pane keeps the copy for offline browsing.
    EXPECT_EQ(f.right.FileExistsInOffline("index.txt"), record.iLocalPath);
}

// A file no editor is chosen for is not fetched for nothing: the person is
// told where to choose one, and the other files are edited as usual.
TEST_P(ExternalEdit, AFileWithoutAnEditorIsNotFetchedAndSaysWhereToChooseOne)
{
    // A desktop with no application for any type.
    NExtensionsManager::DesktopDefaultHook() = [](const std::string&) { return std::nullopt; };
    const size_t before = f.sheets.shown.size(); // the login's own, if any
    f.doc->EditWithBBEdit(&f.right, false, {Row("data.bin")});
    EXPECT_EQ(f.right.iAsyncCommand, 0);
    ASSERT_EQ(f.sheets.shown.size(), before + 1);
    EXPECT_NE(f.sheets.shown.back().text.find("No editor is chosen for “data.bin”"), std::string::npos);
    EXPECT_NE(f.sheets.shown.back().text.find("Preferences > Editors"), std::string::npos);

    f.doc->EditWithBBEdit(&f.right, false, {Row("data.bin"), Row("index.txt")});
    ASSERT_EQ(f.right.iAsyncCommand, WENX_CMD_GET_TO_OPEN);
    ASSERT_TRUE(f.PumpUntil([&] { return !saved.empty(); })) << f.right.trace;
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().iLocalPath.rfind("/www/index.txt"), saved.front().iLocalPath.size() - 14);
    ASSERT_EQ(f.sheets.shown.size(), before + 2);
    EXPECT_NE(f.sheets.shown.back().text.find("“data.bin”"), std::string::npos);
    EXPECT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0; }));
}

TEST_P(ExternalEdit, HexEditingARemoteFileOpensTheHexDocumentOnTheCopy)
{
    f.doc->EditWithBBEdit(&f.right, true, {Row("data.bin")});
    BaseDataDocument* doc = nullptr;
    ASSERT_TRUE(f.PumpUntil([&] {
        for (MyDocument* open : MyDocumentController::Shared().documents())
            if (open->FilePath().endsWith("/www/data.bin")) doc = qobject_cast<BaseDataDocument*>(open);
        return doc != nullptr;
    })) << f.right.trace;
    EXPECT_EQ(watcher.RelationCount(), 1u);
    QString error;
    ASSERT_TRUE(doc->writeSafelyToURL(doc->FilePath(), BaseDataDocument::SaveOperation::Save, &error));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().iRemoteFolder, ServerFolder());
    EXPECT_EQ(texts.front(), "abcd");
}

// Viewing: an offline copy is shown in Quick Look without a download; other
// files are fetched and shown there; opening fetches and opens the copy with
// its application, leaving Quick Look alone.
TEST_P(ExternalEdit, ViewAndOpenFetchOnlyWithoutAnOfflineCopy)
{
    TempDir kept{"tarvo-exted-offline"};
    ASSERT_TRUE(WriteTextFile(kept.File("index.txt"), "kept"));
    f.right.SetFileIntoOffline("index.txt", kept.File("index.txt"));
    f.doc->ViewFile(&f.right, {Row("index.txt")});
    EXPECT_EQ(f.right.iAsyncCommand, 0);
    EXPECT_EQ(Shown(), std::vector<std::string>{kept.File("index.txt")});
    EXPECT_TRUE(NQLPreviewMokt::QuickLookShown());
    EXPECT_EQ(NQLPanel::sharedPreviewPanel()->shownText(), QString("kept"));
    EXPECT_EQ(f.right.iActionAfterBBE, 0);

    NQLPanel::sharedPreviewPanel()->orderOut();
    f.doc->ViewFile(&f.right, {Row("data.bin")});
    ASSERT_TRUE(f.PumpUntil([&] { return !Shown().empty() && Shown().front() != kept.File("index.txt"); }));
    EXPECT_EQ(ReadTextFile(Shown().front()), "abcd");
    EXPECT_TRUE(NQLPreviewMokt::QuickLookShown());
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0; }));

    // Opening, as the pane's Open command asks.
    const std::vector<std::string> viewed = Shown();
    f.right.iActionAfterBBE = 2;
    f.doc->EditWithBBEdit(&f.right, false, {Row("index.txt")});
    ASSERT_TRUE(f.PumpUntil([&] { return !opened.empty() && f.right.iAsyncCommand == 0; }));
    EXPECT_EQ(ReadTextFile(opened.front()), "<p>\n");
    EXPECT_EQ(Shown(), viewed);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(watcher.RelationCount(), 0u);
}

// The new-file sheet: the name typed goes into the pane's folder, or the
// folder of the one chosen row; the file is a private copy handed to the
// editor with its place on the server, whatever the last fetch was.
TEST_P(ExternalEdit, ANewFileIsAPrivateCopyOfTheChosenFolder)
{
    // The last fetch was for the hex editor: its list is still the client's.
    f.doc->EditWithBBEdit(&f.right, true, {Row("data.bin")});
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0; })) << f.right.trace;
    const size_t hexDocuments = MyDocumentController::Shared().documents().size();
    const int questions = f.sheets.Count(ShownSheet::Question); // the host key's, for SFTP

    FileInfoClass old("vanha.txt", "", 3, 0, UTCDateTime{}, nullptr, 0);
    struct Case {
        SPaneItems rows;
        std::string folder; // below the pane's
    };
    const std::vector<Case> cases{
        {{Row("index.txt")}, ""},
        {{Row("kuvat")}, "/kuvat"},
        {{SPaneItem{"kuvat/vanha.txt", old}}, "/kuvat"},
        {{Row("kuvat"), Row("index.txt")}, ""},
    };
    f.sheets.valueAnswer = {1, "uusi ö.txt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " from " + std::to_string(c.rows.size()) + " rows");
        saved.clear();
        texts.clear();
        f.doc->EditNewFile(&f.right, c.rows);
        ASSERT_TRUE(f.PumpUntil([&] { return !saved.empty(); })) << editor.Log();
        EXPECT_EQ(f.sheets.shown.back().text, PLocalization::LookupUTF8("NewBBedit"));
        EXPECT_EQ(texts.front(), "handed\n");
        const BBEditInfo& record = saved.front();
        ASSERT_TRUE(record.iServer);
        EXPECT_EQ(record.iRemoteFolder, ServerFolder() + c.folder);
        EXPECT_EQ(record.iClient, f.right.iFtp.get());
        // Without a folder row the copy is made at the top of its private folder.
        const std::string tail = (c.folder.empty() ? "" : "/www" + c.folder) + "/uusi ö.txt";
        EXPECT_EQ(record.iLocalPath.rfind(tail), record.iLocalPath.size() - tail.size()) << record.iLocalPath;
        EXPECT_NE(record.iLocalPath.find("/MOKT."), std::string::npos);
        EXPECT_EQ(record.iRemoteName.rfind(ServerFolder() + c.folder + "/uusi ö.txt"),
                  record.iRemoteName.size() - (ServerFolder() + c.folder + "/uusi ö.txt").size());
    }
    EXPECT_EQ(MyDocumentController::Shared().documents().size(), hexDocuments) << "a new file opened as hex";
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), questions);

    // A name that is no single file name makes nothing and says so.
    saved.clear();
    f.sheets.valueAnswer = {1, "../pois.txt"};
    f.doc->EditNewFile(&f.right, {});
    ASSERT_TRUE(f.PumpUntil([&] { return f.sheets.Count(ShownSheet::Question) == questions + 1; }));
    EXPECT_NE(f.sheets.shown.back().text.find("../pois.txt"), std::string::npos);
    // Cancelled: nothing.
    f.sheets.valueAnswer = {2, "ei.txt"};
    f.doc->EditNewFile(&f.right, {});
    QTest::qWait(300);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), questions + 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, ExternalEdit, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Sftp" : "Ftp";
                         });

// A local pane's files open as they are: never copied, never uploaded; the
// hex editor opens the file itself.
TEST(ExternalEditLocal, LocalFilesOpenWithoutACopy)
{
    DocumentFixture f;
    TestEditor editor;
    TempDir folder{"tarvo-exted-local"};
    ASSERT_TRUE(WriteTextFile(folder.File("notes.txt"), "mine\n"));
    ASSERT_TRUE(WriteTextFile(folder.File("raw.bin"), "1234"));
    TempDir store{"tarvo-exted-defaults"};
    foundation::UserDefaults defaults{store.File("UserDefaults.plist")};
    NExtensionsManager editors{defaults,
                               [&] { return std::optional<std::string>(editor.Entry("handover")); }};
    int saves = 0;
    NExtEditor watcher{[&](NExtEditorData&) { ++saves; }};
    NExtEditor::SetShared(&watcher);
    NExtensionsManager::SetShared(&editors);
    ASSERT_TRUE(f.doc->FillFileListFromDir(&f.left, QString::fromStdString(folder.path())));
    auto row = [&](const std::string& name) {
        FileInfoClass* entry = f.left.iListing.FindByName(name.c_str());
        EXPECT_NE(entry, nullptr) << name;
        return entry != nullptr ? SPaneItem{QString::fromStdString(name), *entry} : SPaneItem{};
    };
    f.doc->EditWithBBEdit(&f.left, false, {row("notes.txt")});
    EXPECT_TRUE(f.PumpUntil([&] { return ReadTextFile(folder.File("notes.txt")) == "mine\nhanded\n"; }));
    f.doc->EditWithBBEdit(&f.left, true, {row("raw.bin")});
    MyDocument* hex = nullptr;
    for (MyDocument* open : MyDocumentController::Shared().documents())
        if (open->FilePath() == QString::fromStdString(folder.File("raw.bin"))) hex = open;
    EXPECT_NE(hex, nullptr);
    if (hex) hex->close();
    QTest::qWait(1500);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(watcher.RelationCount(), 0u);
    NExtEditor::SetShared(nullptr);
    NExtensionsManager::SetShared(nullptr);
}

// A new file of a local pane is made in its folder (or the chosen folder
// row's), kept when it exists, opened as it is and never uploaded; a file
// that cannot be made is reported.
TEST(ExternalEditLocal, ANewFileIsMadeInThePanesFolder)
{
    DocumentFixture f;
    TestEditor editor;
    TempDir folder{"tarvo-exted-newlocal"};
    ASSERT_EQ(mkdir(folder.File("alikansio").c_str(), 0755), 0);
    ASSERT_TRUE(WriteTextFile(folder.File("alikansio/olemassa.txt"), "kept\n"));
    TempDir store{"tarvo-exted-defaults"};
    foundation::UserDefaults defaults{store.File("UserDefaults.plist")};
    NExtensionsManager editors{defaults, [&] { return std::optional<std::string>(editor.Program()); }};
    int saves = 0;
    NExtEditor watcher{[&](NExtEditorData&) { ++saves; }};
    NExtEditor::SetShared(&watcher);
    NExtensionsManager::SetShared(&editors);
    ASSERT_TRUE(f.doc->FillFileListFromDir(&f.left, QString::fromStdString(folder.path())));
    FileInfoClass* sub = f.left.iListing.FindByName("alikansio");
    ASSERT_NE(sub, nullptr);

    f.sheets.valueAnswer = {1, "uusi ö.txt"};
    f.doc->EditNewFile(&f.left, {});
    EXPECT_TRUE(f.PumpUntil([&] { return ReadTextFile(folder.File("uusi ö.txt")) == "local edit\n"; }));
    f.sheets.valueAnswer = {1, "olemassa.txt"};
    f.doc->EditNewFile(&f.left, {SPaneItem{"alikansio", *sub}});
    EXPECT_TRUE(f.PumpUntil(
        [&] { return ReadTextFile(folder.File("alikansio/olemassa.txt")) == "kept\nlocal edit\n"; }));
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 0);

    // A folder that is gone: nothing is made, and the sheet says so.
    f.doc->NewBBedit(&f.left, 1, "x.txt", "poistettu");
    ASSERT_TRUE(f.PumpUntil([&] { return f.sheets.Count(ShownSheet::Question) == 1; }));
    EXPECT_NE(f.sheets.shown.back().text.find("x.txt"), std::string::npos);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder.File("poistettu"))));
    QTest::qWait(1500);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(watcher.RelationCount(), 0u);
    NExtEditor::SetShared(nullptr);
    NExtensionsManager::SetShared(nullptr);
}

} // namespace
} // namespace tarvo::test
