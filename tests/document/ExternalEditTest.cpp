// Editing and viewing a pane's files against vsftpd and sshd: remote files
// are fetched to private copies (folders skipped) and handed to the editor
// with their remote identity; hex editing goes to the hex document; local
// files open as they are; an offline copy is viewed without a download.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>

#include "DocumentFixture.h"
#include "FileDataDocument.h"
#include "LoopbackServer.h"
#include "MyDocumentController.h"
#include "NExtEditor.h"
#include "NExtensionsManager.h"
#include "TestEditor.h"
#include "UserDefaults.h"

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

// Viewing: an offline copy is shown without a download; other files are
// fetched and shown; opening fetches and opens with the application.
TEST_P(ExternalEdit, ViewAndOpenFetchOnlyWithoutAnOfflineCopy)
{
    TempDir kept{"tarvo-exted-offline"};
    ASSERT_TRUE(WriteTextFile(kept.File("index.txt"), "kept"));
    f.right.SetFileIntoOffline("index.txt", kept.File("index.txt"));
    f.doc->ViewFile(&f.right, {Row("index.txt")});
    EXPECT_EQ(f.right.iAsyncCommand, 0);
    EXPECT_EQ(opened, std::vector<std::string>{kept.File("index.txt")});
    EXPECT_EQ(f.right.iActionAfterBBE, 0);

    opened.clear();
    f.doc->ViewFile(&f.right, {Row("data.bin")});
    ASSERT_TRUE(f.PumpUntil([&] { return !opened.empty() && f.right.iAsyncCommand == 0; }));
    EXPECT_EQ(ReadTextFile(opened.front()), "abcd");
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(watcher.RelationCount(), 0u);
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

} // namespace
} // namespace tarvo::test
