// The SSH key pane over a store of its own: an ed25519 key made by ssh-keygen
// with a pass phrase is added through the chooser and the pass-phrase sheet,
// renamed in place and removed; the table and the store file follow, and the
// stored key decrypts back to the file with its pass phrase.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "Localization.h"
#include "NPrefsSshKeys.h"
#include "PeerUtil.h"
#include "PrefsBoxesSupport.h"
#include "PropertyList.h"
#include "platform/ui/PAlert.h"
#include "services/NSheet.h"

using tarvo::foundation::PropertyValue;

namespace tarvo::test {
namespace {

class PrefsSshKeys : public PrefsBoxesTest {
protected:
    void SetUp() override
    {
        PrefsBoxesTest::SetUp();
        iKeyPath = File("id_work");
        const std::string make =
            "ssh-keygen -q -t ed25519 -N pass -C test -f '" + iKeyPath + "' >/dev/null 2>&1";
        // A skip in SetUp leaves out the test body, but TearDown still runs; iPane and iKeys are
        // then null, and resetting them does nothing.
        if (system(make.c_str()) != 0) GTEST_SKIP() << "ssh-keygen failed";
        iKeys = std::make_unique<NSshKeys>(NSshKeys::Options{File("keys"), iSecrets.get()});
        mkdir(File("keys").c_str(), 0700);
        iPane = std::make_unique<NPrefsSshKeys>(*iKeys, iWindow.get(), iWindow.get());
        iPane->InitSshKeys();
    }
    void TearDown() override
    {
        // The pane was built on iKeys and the window, so it goes first, then the keys, and the
        // base class closes the window last.
        iPane.reset();
        iKeys.reset();
        PrefsBoxesTest::TearDown();
    }
    QStringList Names() const
    {
        QStringList out;
        for (int row = 0; row < iPane->iKeysTable->rowCount(); ++row)
            out.append(iPane->iKeysTable->item(row, 0)->text());
        return out;
    }
    // Counts the records in the file on disk, so a change made just in memory or in the table does
    // not show here.
    size_t Records() const
    {
        PropertyValue records;
        foundation::PropertyList::ReadFile(iKeys->FilePath(), records);
        return records.AsArray().size();
    }
    // Adds the key file through the chooser and answers the sheet.
    bool Add(const std::string& path, const QString& passphrase)
    {
        // True means that the chooser and the sheet both appeared and were answered, not that a
        // key was stored: an empty key file also gives true, and the refusal comes afterwards as
        // an alert.
        iPane->AddSshKey();
        if (!Choose("SshKeyChooser", path)) return false;
        NNewEntry* sheet = Sheet<NNewEntry>("SshKeyPassphrase");
        if (!sheet) return false;
        EXPECT_EQ(sheet->iPrompt->text().toStdString(), PLocalization::LookupUTF8("EnterPassph"));
        EXPECT_EQ(sheet->iNewEntryField->echoMode(), QLineEdit::Password);
        sheet->iNewEntryField->setText(passphrase);
        // Code 1 accepts the pass phrase; the last test ends the same sheet with 2 to cancel it.
        // The short wait lets the pane act on the answer.
        sheet->EndSheet(1);
        QTest::qWait(20);
        return true;
    }
    // Acts on the current selection, so callers select a row first. The returned pointer tells
    // that the alert was shown; after the button press it is just compared with null, as the alert
    // may be gone.
    PAlert* RemoveSelected(int answer)
    {
        iPane->DeleteSshKey();
        PAlert* alert = Sheet<PAlert>("RemoveSshKeyAlert");
        if (!alert) return nullptr;
        alert->PressButton(answer);
        QTest::qWait(20);
        return alert;
    }

    std::string iKeyPath;
    std::unique_ptr<NSshKeys> iKeys;
    std::unique_ptr<NPrefsSshKeys> iPane;
};

TEST_F(PrefsSshKeys, AKeyIsAddedRenamedAndRemovedThroughThePane)
{
    EXPECT_EQ(iPane->iKeysTable->rowCount(), 0);
    EXPECT_FALSE(iPane->iDeleteSshKeyBtn->isEnabled());

    ASSERT_TRUE(Add(iKeyPath, "pass"));
    // The key takes its first name from the file: ".../id_work" becomes "id_work".
    EXPECT_EQ(Names(), QStringList{"id_work"});
    ASSERT_EQ(Records(), 1u);
    ASSERT_EQ(iPane->iKeyNodes().size(), 1u);
    // The id stays the same through renaming, so it is used to find the key in a second store and
    // to show that it is gone after removal.
    const long id = iPane->iKeyNodes()[0].id;
    NSshKeys::Bytes key;
    std::string passphrase;
    ASSERT_TRUE(iKeys->RetriveFileToData(id, key, passphrase));
    EXPECT_EQ(std::string(key.begin(), key.end()), ReadTextFile(iKeyPath));
    EXPECT_EQ(passphrase, "pass");

    // The delete button follows the selection.
    iPane->iKeysTable->selectRow(0);
    EXPECT_TRUE(iPane->iDeleteSshKeyBtn->isEnabled());
    iPane->iKeysTable->clearSelection();
    EXPECT_FALSE(iPane->iDeleteSshKeyBtn->isEnabled());

    // Renamed in place; an empty name is refused.
    iPane->iKeysTable->selectRow(0);
    iPane->iKeysTable->item(0, 0)->setText("work laptop");
    // Two spaces count as an empty name. The table must return to "work laptop", and the checks
    // run without a wait, so the pane has to react within setText.
    iPane->iKeysTable->item(0, 0)->setText("  ");
    EXPECT_EQ(Names(), QStringList{"work laptop"});
    {
        // A second NSshKeys over the same folder and secrets has to read the file, which shows
        // that the new name was saved and that renaming left the key's bytes as they were.
        NSshKeys again({File("keys"), iSecrets.get()});
        EXPECT_EQ(again.NameOf(id).value_or(""), "work laptop");
        NSshKeys::Bytes reread;
        ASSERT_TRUE(again.RetriveFileToData(id, reread, passphrase));
        EXPECT_EQ(reread, key);
    }

    // Cancelled, then confirmed.
    ASSERT_NE(RemoveSelected(kAnswerCancel), nullptr);
    // Cancelling keeps the record. The row is selected again before the second attempt, so that it
    // does not depend on the selection surviving the alert.
    EXPECT_EQ(Records(), 1u);
    iPane->iKeysTable->selectRow(0);
    PAlert* alert = RemoveSelected(kAnswerOK);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(Names(), QStringList{});
    EXPECT_EQ(Records(), 0u);
    EXPECT_FALSE(iPane->iDeleteSshKeyBtn->isEnabled());
    EXPECT_FALSE(iKeys->RetriveFileToData(id, key, passphrase));
}

TEST_F(PrefsSshKeys, AnEmptyKeyFileIsRefusedWithTheAlert)
{
    const std::string empty = File("empty_key");
    WriteTextFile(empty, "", 0600);
    ASSERT_TRUE(Add(empty, ""));
    PAlert* alert = Sheet<PAlert>("SshKeyStoreFailed");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text().toStdString(), NSshKeys::kStoreFailedMessage);
    alert->PressButton(kAnswerOK);
    EXPECT_EQ(iPane->iKeysTable->rowCount(), 0);
    EXPECT_EQ(Records(), 0u);

    // A cancelled pass-phrase sheet stores nothing.
    iPane->StoreSshKey(iKeyPath);
    NNewEntry* sheet = Sheet<NNewEntry>("SshKeyPassphrase");
    ASSERT_NE(sheet, nullptr);
    sheet->EndSheet(2);
    QTest::qWait(20);
    EXPECT_EQ(iPane->iKeysTable->rowCount(), 0);
}

} // namespace
} // namespace tarvo::test
