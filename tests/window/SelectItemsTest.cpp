// The window's selection commands on a pane listing a loopback vsftpd: the
// pattern sheet offers the last confirmed pattern ("*" the first time),
// selects or deselects the matching rows only, and a cancelled sheet
// changes nothing; the fixed commands select all, none, the inverse and
// collapse the folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QLineEdit>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "services/NSheet.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "window/NSelectItems.h"

namespace tarvo::test {
namespace {

class SelectItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);

        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iPeer.Start()) << iPeer.Error();
        for (const char* name : {"Report.txt", "notes.TXT", "photo.jpg", "photo.jpg.bak", "Überblick.txt"})
            ASSERT_TRUE(iPeer.WriteFile(name, "x"));
        CServerInfo server = WindowTestSupport::FtpServer(iPeer);
        iDocument = NWindowDocument::MakeConnection(server, true);
        ASSERT_NE(iDocument, nullptr);
        ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("photo.jpg"); }))
            << "the pane never listed the server";
        WndController* window = iDocument->WC();
        window->SetActiveBrowser(window->iLTab()->SelectedTab(), 1);
        iPane = window->SelectedBrowser();
        ASSERT_EQ(iPane, WindowTestSupport::RightPane());
    }
    void TearDown() override { iPrefs.reset(); }

    QStringList Selected() const
    {
        QStringList names;
        for (int64_t index : iPane->SelectedRowIndexes())
            names.append(iPane->RowAtIndex(index)->iName);
        names.sort();
        return names;
    }
    // Runs the command with tag 1 or 2 and answers its sheet.
    QString Answer(int tag, const QString& pattern, bool ok)
    {
        iDocument->SelectItems(tag);
        NNewEntry* sheet = nullptr;
        WindowTestSupport::PumpUntil([&] {
            sheet = iDocument->WC()->findChild<NNewEntry*>();
            return sheet && sheet->isVisible();
        });
        if (!sheet) return "no sheet";
        const QString offered = sheet->iNewEntryField->text();
        sheet->iNewEntryField->setText(pattern);
        sheet->EndSheet(ok ? 1 : 2);
        WindowTestSupport::PumpFor(700); // the ended sheet frees itself
        return offered;
    }

    TempDir iHome{"tarvo-select-items"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    FtpPeer iPeer{FtpPeerKind::Vsftpd};
    WindowTestSupport iSupport;
    NWindowDocument* iDocument = nullptr;
    NFileBrowser* iPane = nullptr;
};

TEST_F(SelectItems, ThePatternSheetSelectsAndDeselectsAndKeepsTheLastPattern)
{
    EXPECT_EQ(Answer(NSelectItems::kSelect, "*.txt", true), QString("*"));
    EXPECT_EQ(Selected(), (QStringList{"Report.txt", "notes.TXT", "Überblick.txt"}));
    EXPECT_EQ(iPrefs->LastSel(), std::optional<std::string>("*.txt"));

    // Deselecting takes out the matches only.
    EXPECT_EQ(Answer(NSelectItems::kDeselect, "ü*", true), QString("*.txt"));
    EXPECT_EQ(Selected(), (QStringList{"Report.txt", "notes.TXT"}));

    // Without a star the whole name; a cancelled sheet keeps the selection and the pattern.
    EXPECT_EQ(Answer(NSelectItems::kSelect, "photo.jpg", true), QString("ü*"));
    EXPECT_EQ(Selected(), (QStringList{"Report.txt", "notes.TXT", "photo.jpg"}));
    EXPECT_EQ(Answer(NSelectItems::kSelect, "*", false), QString("photo.jpg"));
    EXPECT_EQ(Selected().size(), 3);
    EXPECT_EQ(iPrefs->LastSel(), std::optional<std::string>("photo.jpg"));
}

TEST_F(SelectItems, TheFixedCommandsSelectAllNoneOrTheInverse)
{
    iDocument->SelectItems(NSelectItems::kSelectAll);
    EXPECT_TRUE(iPane->AreAllSelected());
    iDocument->SelectItems(NSelectItems::kUnselectAll);
    EXPECT_TRUE(Selected().isEmpty());
    iPane->SelectName(QString("photo.jpg"));
    iDocument->SelectItems(NSelectItems::kInvert);
    EXPECT_EQ(Selected(), (QStringList{"Report.txt", "notes.TXT", "photo.jpg.bak", "Überblick.txt"}));
    iDocument->SelectItems(99);
    EXPECT_EQ(Selected().size(), 4);
}

} // namespace
} // namespace tarvo::test
