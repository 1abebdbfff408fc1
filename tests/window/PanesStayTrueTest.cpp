// Panes on one folder stay true to the disk and to their side's columns: a
// name changed in place with F2 shows in every other pane on the folder
// (a tab not shown, the other side, a folder expanded in a row, another
// window), the rename field starts on the part of the name the preference
// chooses, and a refresh of the panes keeps the columns each side shows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "MyDocumentController.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"

namespace tarvo::test {
namespace {

class PanesStayTrue : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        ASSERT_TRUE(iFolder.isValid());
        ASSERT_TRUE(QDir(iFolder.path()).mkdir("sub"));
        Touch("löwe.txt");
        Touch("sub/inner.txt");
        NFileBrowser* pane = NWindowDocument::MakeConnection(nullptr, iFolder.path(), true, true, nullptr);
        iDocument = pane ? NWindowDocument::WindowOf(pane) : nullptr;
        ASSERT_NE(iDocument, nullptr);
        iDocument->WC()->show();
    }
    void TearDown() override
    {
        // Every window goes before the next test picks a front window.
        for (MyDocument* document : MyDocumentController::Shared().documents())
            if (QWidget* window = document->Window()) window->close();
        WindowTestSupport::PumpUntil([] { return NWindowDocument::FrontWindow() == nullptr; }, 5000);
        // Nor do the tabs these windows kept come back in the next one.
        foundation::UserDefaults& defaults = foundation::UserDefaults::Standard();
        for (const auto& [key, value] : defaults.Stored())
            defaults.Remove(key);
        iPrefs.reset();
    }
    void Touch(const char* name) const
    {
        QFile file(iFolder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    static bool Shows(NFileBrowser* pane, const QString& relativePath)
    {
        return pane->GetRowNamed(relativePath) != nullptr;
    }
    void ShowFolder(NWindowDocument* window, NFileBrowser* pane, const QString& folder)
    {
        window->ShowLocalPath(pane, folder, true);
    }
    // F2 on the pane's one chosen row; the field as it opens.
    static QLineEdit* StartRename(NFileBrowser* pane, const QString& name)
    {
        pane->SelectName(name);
        QTest::keyClick(pane->Browser(), Qt::Key_F2);
        QLineEdit* field = nullptr;
        WindowTestSupport::PumpUntil(
            [&] {
                field = pane->Browser()->findChild<QLineEdit*>();
                return field != nullptr && field->isVisible();
            },
            5000);
        return field;
    }
    static void RenameByKeys(NFileBrowser* pane, const QString& from, const QString& to)
    {
        QLineEdit* field = StartRename(pane, from);
        ASSERT_NE(field, nullptr) << "F2 opened no field";
        field->setText(to); // typing keys knows no letters beyond ASCII
        QTest::keyClick(field, Qt::Key_Return);
    }
    static std::vector<bool> HiddenColumns(NFileBrowser* pane)
    {
        std::vector<bool> hidden;
        QHeaderView* header = pane->Browser()->header();
        for (int i = 0; i < header->count(); ++i)
            hidden.push_back(header->isSectionHidden(i));
        return hidden;
    }

    TempDir iHome{"tarvo-panes-true"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    WindowTestSupport iSupport;
    QTemporaryDir iFolder;
    NWindowDocument* iDocument = nullptr;
};

TEST_F(PanesStayTrue, ANameChangedWithF2ShowsInEveryPaneOnTheFolder)
{
    WndController* window = iDocument->WC();
    NFileBrowser* hidden = window->iLTab()->SelectedTab()->FBrowser();
    ShowFolder(iDocument, hidden, iFolder.path());
    NFileBrowser* shown =
        NWindowDocument::CreateNewTab("second", window->iLTab(), true, iFolder.path().toStdString());
    ASSERT_NE(shown, nullptr);
    NFileBrowser* other = window->iRTab()->SelectedTab()->FBrowser();
    ShowFolder(iDocument, other, iFolder.path());
    MyDocumentController::Shared().newDocument();
    NWindowDocument* second = NWindowDocument::FrontWindow();
    ASSERT_NE(second, nullptr);
    NFileBrowser* inSub = second->WC()->iLTab()->SelectedTab()->FBrowser();
    ShowFolder(second, inSub, iFolder.path() + "/sub");
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        return Shows(hidden, "löwe.txt") && Shows(shown, "löwe.txt") && Shows(other, "sub") &&
               Shows(inSub, "inner.txt");
    }));
    other->Browser()->expand(other->Model()->IndexForRow(other->GetRowNamed("sub"), 0));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Shows(other, "sub/inner.txt"); }));

    RenameByKeys(shown, "löwe.txt", "tiger.txt");
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return QFile::exists(iFolder.filePath("tiger.txt")); }));
    for (NFileBrowser* pane : {shown, hidden, other})
        EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return Shows(pane, "tiger.txt"); }, 10000));
    EXPECT_FALSE(Shows(hidden, "löwe.txt")) << "the tab not shown";

    // In another window, inside the folder the first window shows expanded.
    RenameByKeys(inSub, "inner.txt", "äußer.txt");
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return Shows(other, "sub/äußer.txt"); }, 10000));
    EXPECT_FALSE(Shows(other, "sub/inner.txt"));
}

// With the preference on, the field starts on a file's name without its
// extension; off, on the whole name. A folder's whole name either way.
TEST_F(PanesStayTrue, TheRenameFieldStartsOnThePartThePreferenceChooses)
{
    NFileBrowser* pane = iDocument->WC()->iLTab()->SelectedTab()->FBrowser();
    ShowFolder(iDocument, pane, iFolder.path());
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Shows(pane, "löwe.txt"); }));
    struct Case {
        bool leoSelect;
        const char* name;
        const char* chosen;
    } cases[] = {
        {true, "löwe.txt", "löwe"},
        {false, "löwe.txt", "löwe.txt"},
        {true, "sub", "sub"},
    };
    for (const Case& c : cases) {
        iPrefs->SetLeoSelect(c.leoSelect);
        QLineEdit* field = StartRename(pane, QString::fromUtf8(c.name));
        ASSERT_NE(field, nullptr) << c.name;
        EXPECT_EQ(field->selectedText(), QString::fromUtf8(c.chosen)) << c.name << " " << c.leoSelect;
        QTest::keyClick(field, Qt::Key_Escape);
        WindowTestSupport::PumpUntil([&] { return !pane->Browser()->IsEditing(); }, 3000);
    }
}

// Every refresh of the panes, whichever side or kind it names, keeps the
// columns each side shows; the sides differ (the date shows on one only).
TEST_F(PanesStayTrue, ARefreshKeepsTheColumnsEachSideShows)
{
    WndController* window = iDocument->WC();
    NFileBrowser* left = window->iLTab()->SelectedTab()->FBrowser();
    NFileBrowser* right = window->iRTab()->SelectedTab()->FBrowser();
    NFileBrowser* rightTab =
        NWindowDocument::CreateNewTab("more", window->iRTab(), true, iFolder.path().toStdString());
    ASSERT_NE(rightTab, nullptr);
    const std::vector<bool> leftColumns = HiddenColumns(left);
    const std::vector<bool> rightColumns = HiddenColumns(right);
    EXPECT_NE(leftColumns, rightColumns);
    EXPECT_EQ(HiddenColumns(rightTab), rightColumns);
    for (uint32_t flags :
         {NWindowDocument::kRefreshLeft, NWindowDocument::kRefreshRight, NWindowDocument::kRefreshLocal,
          NWindowDocument::kRefreshLeft | NWindowDocument::kRefreshRight}) {
        iDocument->RefreshBrowsers(flags);
        WindowTestSupport::PumpFor(200);
        EXPECT_EQ(HiddenColumns(left), leftColumns) << flags;
        EXPECT_EQ(HiddenColumns(right), rightColumns) << flags;
        EXPECT_EQ(HiddenColumns(rightTab), rightColumns) << flags;
    }
    ShowFolder(iDocument, right, iFolder.path() + "/sub");
    WindowTestSupport::PumpFor(200);
    EXPECT_EQ(HiddenColumns(right), rightColumns) << "another folder";
}

} // namespace
} // namespace tarvo::test
