// The editors box over a test home: desktop entries in the test's XDG data
// folders for the chooser, the table's add rule, rows the store cannot use,
// the table back after storing and filling again, and the default-editor
// pop-up with applications chosen one after the other.
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <fstream>

#include "Localization.h"
#include "NExtensionsManager.h"
#include "NPrefsEditors.h"
#include "PrefsBoxesSupport.h"
#include "tests/services/FtpDesktop.h"

using tarvo::foundation::PropertyValue;

namespace tarvo::test {
namespace {

class PrefsEditors : public PrefsBoxesTest {
protected:
    // GIO reads the XDG folders, and the home of the moment, once per
    // process: each case runs in a child process of its own, which keeps
    // the test's home out of the GIO of the tests that follow.
    void SetUp() override
    {
        if (!RunsInOwnProcess()) {
            iRanInChild = true;
            return;
        }
        PrefsBoxesTest::SetUp();
        const char* old = std::getenv("XDG_DATA_DIRS");
        iOldDataDirs = old ? old : "";
        iHadDataDirs = old != nullptr;
        iApps = File("share/applications");
        ASSERT_EQ(system(("mkdir -p '" + iApps + "'").c_str()), 0);
        setenv("XDG_DATA_DIRS", File("share").c_str(), 1);
        iWriter = Entry("writer", "Writer Test");
        iNotes = Entry("notes", "Notes Test");
        iBox = std::make_unique<NPrefsEditors>(*iPrefs, *iDefaults, iWindow.get(), iWindow.get());
    }
    void TearDown() override
    {
        if (iRanInChild) return;
        iBox.reset();
        if (iHadDataDirs)
            setenv("XDG_DATA_DIRS", iOldDataDirs.c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
        PrefsBoxesTest::TearDown();
    }
    std::string Entry(const std::string& id, const std::string& name)
    {
        const std::string path = iApps + "/" + id + ".desktop";
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/bin/true %F\n";
        return path;
    }
    void Row(PropertyValue::Array& rows, const std::string& path, const std::string& name,
             const std::string& ext)
    {
        rows.push_back(PropertyValue::MakeDictionary({{"appPath", PropertyValue::String(path)},
                                                      {"appName", PropertyValue::String(name)},
                                                      {"extensions", PropertyValue::String(ext)}}));
    }
    QStringList Column(int column) const
    {
        QStringList out;
        for (int row = 0; row < iBox->iTableView->rowCount(); ++row)
            out.append(iBox->iTableView->item(row, column)->text());
        return out;
    }
    // Picks the pop-up item of tag, as the user does.
    void Pick(int tag)
    {
        iBox->iEditorCombo->setCurrentIndex(iBox->iEditorCombo->findData(tag, Qt::UserRole));
        iBox->GetEditor(iBox->iEditorCombo);
    }
    QStringList Titles() const
    {
        QStringList out;
        for (int i = 0; i < iBox->iEditorCombo->count(); ++i)
            out.append(iBox->iEditorCombo->itemText(i));
        return out;
    }

    std::string iApps, iWriter, iNotes, iOldDataDirs;
    bool iHadDataDirs = false;
    bool iRanInChild = false;
    std::unique_ptr<NPrefsEditors> iBox;
};

TEST_F(PrefsEditors, TheAddButtonWaitsForTheNewRowsExtensions)
{
    if (iRanInChild) return;
    iBox->Fill();
    EXPECT_TRUE(iBox->iAddExtBtn->isEnabled());
    EXPECT_FALSE(iBox->iRemoveExtBtn->isEnabled());

    iBox->AddExtension();
    ASSERT_TRUE(UiTestApp::WaitFor(
        [&] { return iBox->iTableView->rowCount() == 1 && !iBox->iAddExtBtn->isEnabled(); }));
    EXPECT_FALSE(iBox->CanAddObject());
    EXPECT_TRUE(iBox->iRemoveExtBtn->isEnabled()); // the new row is selected

    iBox->iTableView->item(0, NPrefsEditors::kColExtensions)->setText("txt, md");
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return iBox->iAddExtBtn->isEnabled(); }));

    iBox->RemoveFE();
    EXPECT_EQ(iBox->iTableView->rowCount(), 0);
    EXPECT_FALSE(iBox->iRemoveExtBtn->isEnabled());
    EXPECT_TRUE(iBox->iAddExtBtn->isEnabled());
}

TEST_F(PrefsEditors, UnusableRowsAreDroppedAndTheTableComesBackAfterStoring)
{
    if (iRanInChild) return;
    PropertyValue::Array rows;
    Row(rows, iWriter, "Writer Test", "odt, doc");
    Row(rows, "", "Nothing", "txt");
    Row(rows, iNotes, "Notes Test", "");
    iDefaults->Set("editorExtensions", PropertyValue::MakeArray(rows));
    iBox->Fill();
    EXPECT_EQ(Column(NPrefsEditors::kColExtensions), QStringList{"odt, doc"});
    EXPECT_EQ(Column(NPrefsEditors::kColApplication), QStringList{"Writer Test"});

    // A new row gets its application from the chooser, which opens on the
    // XDG applications folder.
    iBox->AddExtension();
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return iBox->iTableView->rowCount() == 2; }));
    iBox->iTableView->item(1, NPrefsEditors::kColExtensions)->setText("txt, log");
    QWidget* cell = iBox->iTableView->cellWidget(1, NPrefsEditors::kColApplication);
    ASSERT_NE(cell, nullptr);
    iBox->GetTableEditor(cell->findChild<QWidget*>("iChooseEditorBtn"));
    QFileDialog* chooser = Sheet<QFileDialog>("EditorChooser");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->directory().absolutePath().toStdString(), iApps);
    ASSERT_TRUE(Choose("EditorChooser", iNotes));
    ASSERT_TRUE(
        UiTestApp::WaitFor([&] { return Column(NPrefsEditors::kColApplication).last() == "Notes Test"; }));

    // A cancelled chooser leaves the row as it is.
    iBox->ChooseEditor(1);
    ASSERT_TRUE(Choose("EditorChooser", ""));
    EXPECT_EQ(Column(NPrefsEditors::kColApplication).last(), "Notes Test");

    iBox->StoreTable();
    const PropertyValue::Array stored = iDefaults->Array("editorExtensions");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].Find("appPath")->AsString(), iNotes);
    EXPECT_EQ(stored[1].Find("appName")->AsString(), "Notes Test");
    EXPECT_EQ(stored[1].Find("extensions")->AsString(), "txt, log");
    EXPECT_EQ(stored[1].Find("appIcon"), nullptr);

    Reopen();
    iBox = std::make_unique<NPrefsEditors>(*iPrefs, *iDefaults, iWindow.get(), iWindow.get());
    iBox->Fill();
    EXPECT_EQ(Column(NPrefsEditors::kColExtensions), (QStringList{"odt, doc", "txt, log"}));
    EXPECT_EQ(Column(NPrefsEditors::kColApplication), (QStringList{"Writer Test", "Notes Test"}));
    // Filling a table that has rows adds nothing.
    iBox->InitExtEditors();
    EXPECT_EQ(iBox->iTableView->rowCount(), 2);
}

// Removing every row applies at once: the program's table of editors per
// extension is empty before the window closes.
TEST_F(PrefsEditors, AnEmptiedTableLeavesNoEditorPerExtension)
{
    if (iRanInChild) return;
    PropertyValue::Array rows;
    Row(rows, iWriter, "Writer Test", "odt, doc");
    Row(rows, iNotes, "Notes Test", "txt");
    iDefaults->Set("editorExtensions", PropertyValue::MakeArray(rows));
    NExtensionsManager editors(*iDefaults, [] { return std::nullopt; });
    ASSERT_EQ(editors.Table().size(), 2u);
    iBox->Fill();
    iBox->iTableView->selectRow(0);
    iBox->RemoveFE();
    EXPECT_EQ(editors.Table().size(), 2u); // one row left: stored when the window closes
    iBox->iTableView->selectAll();
    iBox->RemoveFE();
    EXPECT_TRUE(editors.Table().empty());
    EXPECT_EQ(editors.EditorForExtension("txt", false), std::nullopt);
}

TEST_F(PrefsEditors, TheLatestChosenEditorAloneStaysAtTheTop)
{
    if (iRanInChild) return;
    iBox->Fill();
    EXPECT_EQ(iBox->iEditorCombo->currentData(Qt::UserRole).toInt(), NPrefsEditors::kTagNone);
    const QStringList fixed = Titles();

    Pick(NPrefsEditors::kTagChooseApp);
    ASSERT_TRUE(Choose("EditorChooser", iWriter));
    EXPECT_EQ(iBox->LastUserEditor().value_or(""), iWriter);
    EXPECT_EQ(Titles(), QStringList{"Writer Test"} + fixed);
    EXPECT_EQ(iBox->iEditorCombo->currentIndex(), 0);

    Pick(NPrefsEditors::kTagChooseAny);
    ASSERT_TRUE(Choose("EditorChooser", iNotes));
    EXPECT_EQ(iBox->LastUserEditor().value_or(""), iNotes);
    EXPECT_EQ(Titles(), QStringList{"Notes Test"} + fixed);

    // Cancelling keeps the editor and shows it.
    Pick(NPrefsEditors::kTagChooseApp);
    ASSERT_TRUE(Choose("EditorChooser", ""));
    EXPECT_EQ(iBox->LastUserEditor().value_or(""), iNotes);
    EXPECT_EQ(iBox->iEditorCombo->currentText(), "Notes Test");

    // A file that is no application changes nothing.
    const std::string plain = File("readme.txt");
    std::ofstream(plain) << "text";
    Pick(NPrefsEditors::kTagChooseAny);
    ASSERT_TRUE(Choose("EditorChooser", plain));
    EXPECT_EQ(iBox->LastUserEditor().value_or(""), iNotes);

    Pick(NPrefsEditors::kTagNone);
    EXPECT_FALSE(iBox->LastUserEditor().has_value());

    // The window stores the choice; the next opening shows it first.
    iPrefs->SetEditor(iNotes);
    Reopen();
    iBox = std::make_unique<NPrefsEditors>(*iPrefs, *iDefaults, iWindow.get(), iWindow.get());
    iBox->Fill();
    EXPECT_EQ(iBox->iEditorCombo->currentText(), "Notes Test");
    EXPECT_EQ(iBox->LastUserEditor().value_or(""), iNotes);
}

TEST_F(PrefsEditors, ANameEqualToAnItemsTitleGetsATrailingSpace)
{
    if (iRanInChild) return;
    const std::string none = Entry("none", PLocalization::LookupUTF8("EdNone"));
    iBox->Fill();
    Pick(NPrefsEditors::kTagChooseApp);
    ASSERT_TRUE(Choose("EditorChooser", none));
    EXPECT_EQ(iBox->iEditorCombo->itemText(0),
              QString::fromStdString(PLocalization::LookupUTF8("EdNone")) + " ");
    EXPECT_EQ(iBox->LastUserEditor().value_or(""), none);
}

} // namespace
} // namespace tarvo::test
