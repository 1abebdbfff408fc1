// The find window offscreen: local searches by name and by text on real
// trees, the end text, closing during a search, the remembered histories,
// and the checks on found paths before a remote delete.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <map>
#include <fstream>
#include <set>

#include "CLocalFinder.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "document/NFindFile.h"
#include "foundation/UserDefaults.h"
#include "platform/ui/PQtDispatcher.h"
#include "ui_FindFile.h"

namespace fs = std::filesystem;
using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

// Drives one find window over a temporary folder. A test writes files, Run fills in the form,
// starts the search and waits for its end, and Rows and the status label give the outcome to
// compare. A search goes on after Start returns, so the window's Finding state is what the waits
// watch. The main dispatcher and the standard user defaults are shared by the whole process: SetUp
// replaces the first and clears the find settings in the second before the window opens, and
// TearDown puts the old dispatcher back once the window is gone. The last two tests need no window
// and call static functions directly.
class FindWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The earlier dispatcher is kept for TearDown. iDispatcher dies with the fixture, so
        // leaving it installed would leave the process with a pointer to a destroyed object.
        iPrevious = tarvo::foundation::MainDispatcher::Installed();
        tarvo::foundation::MainDispatcher::Install(&iDispatcher);
        // Must come before the window is opened, or the settings stored by an earlier test would
        // fill its fields and histories.
        UserDefaults::Standard().Remove(NFindFile::kDefaultsKey);
        iWindow = new NFindFile;
        ASSERT_TRUE(iWindow->InitWithPath(QString::fromStdString(Root()), nullptr));
        iWindow->Show();
    }
    void TearDown() override
    {
        // The pointer is already null when a test closed the window itself. Otherwise the search
        // has to end first, because a close during a search is not carried out at once.
        if (iWindow) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !iWindow->Finding(); }, 20000));
            iWindow->Close();
        }
        EXPECT_TRUE(QTest::qWaitFor([this] { return iWindow.isNull(); }, 5000));
        // Deletes what still waits for deleteLater while this fixture's dispatcher is installed.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tarvo::foundation::MainDispatcher::Install(iPrevious);
    }
    std::string Root() const { return iDir.path().toStdString(); }
    // Parent folders are made as needed, so "sub/b.log" also creates "sub". The stream is a
    // temporary that closes at the end of its statement, so the bytes are in the file when Write
    // returns.
    void Write(const std::string& name, const std::string& bytes) const
    {
        fs::create_directories(fs::path(Root() + "/" + name).parent_path());
        std::ofstream(Root() + "/" + name, std::ios::binary) << bytes;
    }
    Ui::FindFile& Form() { return *iWindow->Form(); }
    // Starts with the fields as given and waits for the end.
    bool Run(const QString& name, bool inside, const QString& text)
    {
        Form().iSearchFor->setEditText(name);
        Form().iFind->setChecked(inside);
        Form().iFindText->setEditText(text);
        iWindow->Start();
        // Read before the wait, because afterwards Finding is false whether a search ran or was
        // refused.
        const bool started = iWindow->Finding();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !iWindow->Finding(); }, 20000));
        return started;
    }
    // Local rows carry full paths. The root and its slash are cut off: with the root "/tmp/x",
    // "/tmp/x/sub/b.log" loses 7 characters and becomes "sub/b.log". A row that is shorter than
    // the root would make substr throw.
    std::set<std::string> Rows()
    {
        std::set<std::string> rows;
        for (NFileBrowserRow* row : iWindow->Results()->VisibleRows())
            rows.insert(row->iName.toStdString().substr(Root().size() + 1));
        return rows;
    }

    // Declared first and so destroyed last: the folder and its files are removed after the other
    // members are gone.
    QTemporaryDir iDir;
    PQtDispatcher iDispatcher;
    tarvo::foundation::MainDispatcher* iPrevious = nullptr;
    // Not an owner. The window deletes itself after Close, and the pointer then turns null, which
    // the tests use as the sign of a finished close.
    QPointer<NFindFile> iWindow;
};

using Names = std::set<std::string>;

TEST_F(FindWindow, LocalSearchesByNameAndText)
{
    // Names match anywhere ("txt" finds "notes.txt.bak"), and the window says so.
    EXPECT_TRUE(Form().iMatchHint->isVisibleTo(iWindow->Window()));
    EXPECT_TRUE(Form().iMatchHint->text().contains("contain")) << Form().iMatchHint->text().toStdString();
    Write("notes.txt.bak", "a needle here");
    Write("a.txt", "nothing");
    Write("sub/b.log", "needle again");
    Write("sub/Ünïcødé.txt", "needle");
    // "inside" is the state of the text search box before the start and "insideAfter" the one
    // after the end. "sub" finds the folder alone, since b.log's own name does not hold it. "ünï"
    // finds "Ünïcødé", so case is ignored beyond ASCII too. With nothing to look for the search
    // does not start. With the box checked but no text, the search goes by name, counts folders
    // again and leaves the box unchecked.
    const struct {
        const char* name;
        bool inside;
        const char* text;
        bool starts;
        Names rows;
        const char* status;
        bool insideAfter;
    } cases[] = {
        {"txt",
         false,
         "",
         true,
         {"notes.txt.bak", "a.txt", "sub/Ünïcødé.txt"},
         "Found 3 files and 0 folders",
         false},
        {"sub", false, "", true, {"sub"}, "Found 0 files and 1 folder", false},
        {"", false, "", false, {}, "", false},
        {"", true, "needle", true, {"notes.txt.bak", "sub/b.log", "sub/Ünïcødé.txt"}, "Found 3 files", true},
        {"ünï", true, "needle", true, {"sub/Ünïcødé.txt"}, "Found 1 file", true},
        {"txt",
         true,
         "",
         true,
         {"notes.txt.bak", "a.txt", "sub/Ünïcødé.txt"},
         "Found 3 files and 0 folders",
         false},
    };
    for (const auto& c : cases) {
        // Rows and status are emptied before each case, or a refused start would be judged by what
        // the case before it left behind.
        iWindow->Results()->RemoveAllRows();
        iWindow->Results()->ReloadData();
        Form().iStatus->clear();
        EXPECT_EQ(Run(QString::fromUtf8(c.name), c.inside, c.text), c.starts) << c.name << " " << c.text;
        EXPECT_EQ(Rows(), c.rows) << c.name << " " << c.text;
        if (c.starts) {
            EXPECT_EQ(Form().iStatus->text().toStdString(), c.status) << c.name;
        }
        EXPECT_EQ(Form().iFind->isChecked(), c.insideAfter) << c.name;
        // The button's label and the enabled field show that the form is ready for another search,
        // also after a refused start.
        EXPECT_EQ(Form().iStart->text(), QString("Start"));
        EXPECT_TRUE(Form().iSearchFor->isEnabled());
    }
}

TEST_F(FindWindow, SelectionShowsTheItemAndTheEndTextOtherwise)
{
    Write("one.txt", "12345");
    Run("one", false, "");
    iWindow->Results()->SelectAll();
    const QString status = Form().iStatus->text();
    // Only the end of the line is compared: the size of the five bytes written above and the full
    // path. What stands before them is left open.
    EXPECT_TRUE(status.endsWith("   5 B   " + QString::fromStdString(Root()) + "/one.txt"))
        << status.toStdString();
    iWindow->Results()->UnselectAll();
    // With no selection the label goes back to the result text of the last search.
    EXPECT_EQ(Form().iStatus->text(), iWindow->FilesFoundText());
    EXPECT_FALSE(iWindow->ValidateMenuItem("ViewFile:", 0));
    EXPECT_FALSE(iWindow->ValidateMenuItem("GetInfo:", 0));
    iWindow->Results()->SelectAll();
    EXPECT_TRUE(iWindow->ValidateMenuItem("ViewFile:", 0));
    // The second argument counts as well as the selection: for the same selected file 0 is
    // accepted and 5 is refused.
    EXPECT_FALSE(iWindow->ValidateMenuItem("ViewFile:", 5));
    EXPECT_FALSE(iWindow->ValidateMenuItem("SelectItems:", 0));
    EXPECT_TRUE(iWindow->ValidateMenuItem("GetInfo:", 0));
    QString opened;
    // The hook receives the path that OpenFoundFile would open, so the test can compare it.
    iWindow->iOpenPath = [&](const QString& path) { opened = path; };
    iWindow->OpenFoundFile();
    EXPECT_EQ(opened.toStdString(), Root() + "/one.txt");
}

// A right click on a hit is how a person reaches the commands on hits.
TEST_F(FindWindow, ARightClickOnAHitOffersItsCommandsAndOpenOpensIt)
{
    // "k" is in the names of this file and of the folder kansio, which Write creates for the
    // second file, but not in "sisältö". That leaves one file row and one folder row. The sun sign
    // lies outside Latin-1, so a path that loses characters on its way would show up.
    Write("käyrä ☀.txt", "12345");
    Write("kansio/sisältö", "x");
    Run("k", false, "");
    auto* view = iWindow->Window()->findChild<NTypeHeadOutline*>();
    ASSERT_NE(view, nullptr);
    QString opened;
    // The hook refers to a local variable and may be called only while this test body runs.
    iWindow->iOpenPath = [&](const QString& path) { opened = path; };
    // Right clicks on the first row whose name ends as given; answers the
    // menu's enabled items by their actions and triggers the one asked for.
    auto rightClick = [&](const std::string& ending, const QString& trigger) {
        std::map<std::string, bool> shown;
        NFileBrowserRow* target = nullptr;
        int position = 0;
        const std::vector<NFileBrowserRow*> rows = iWindow->Results()->VisibleRows();
        for (int i = 0; i < int(rows.size()); ++i)
            if (QString(rows[i]->iName).endsWith(QString::fromStdString(ending))) {
                target = rows[i];
                position = i;
            }
        EXPECT_NE(target, nullptr) << ending;
        if (!target) return shown;
        // The row is selected before the click is sent, so the menu is built with this item as the
        // selection.
        iWindow->Results()->SelectItem(target);
        // The rectangle is in viewport coordinates, and the row's position among the visible rows
        // is used as its row in the model.
        const QRect rect = view->visualRect(view->model()->index(position, 0));
        QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(),
                                view->viewport()->mapToGlobal(rect.center()));
        // Sent to the viewport, where a scroll area gets its mouse events. sendEvent returns only
        // when the handler has, so the wait below relies on the menu being opened without
        // blocking.
        QApplication::sendEvent(view->viewport(), &event);
        QMenu* menu = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000));
        if (!menu) return shown;
        for (QAction* item : menu->actions()) {
            // Items are keyed by their menuAction property and not by their label. One without it
            // would land under an empty key and upset the exact comparison made for the file.
            shown[item->property("menuAction").toString().toStdString()] = item->isEnabled();
            if (item->property("menuAction").toString() == trigger && item->isEnabled()) item->trigger();
        }
        // A menu left open would still be the active popup at the next right click and be taken
        // for the new one.
        menu->close();
        return shown;
    };
    const std::map<std::string, bool> onFile = rightClick("☀.txt", "OpenFile:");
    const std::map<std::string, bool> fileWants = {
        {"ViewFile:", true}, {"OpenFile:", true}, {"BBEdit:", true}, {"HexEdit:", true}, {"GetInfo:", true}};
    EXPECT_EQ(onFile, fileWants); // no Delete in a local window
    EXPECT_EQ(opened.toStdString(), Root() + "/käyrä ☀.txt");
    const std::map<std::string, bool> onFolder = rightClick("kansio", "");
    // at() throws for a missing key, so these items have to stay in a folder's menu and merely be
    // disabled.
    EXPECT_FALSE(onFolder.at("OpenFile:"));
    EXPECT_FALSE(onFolder.at("HexEdit:"));
    EXPECT_TRUE(onFolder.at("GetInfo:"));
}

TEST_F(FindWindow, ClosingDuringASearchWaitsForItsEnd)
{
    // Enough files that the search is still going when Close is called; the assertion after Start
    // catches a search that ended too soon.
    for (int i = 0; i < 3000; ++i)
        Write("f" + std::to_string(i), "x");
    Form().iSearchFor->setEditText("f");
    iWindow->Start();
    ASSERT_TRUE(iWindow->Finding());
    iWindow->Close();
    // The close is refused until the finder has reported its end.
    EXPECT_FALSE(iWindow.isNull());
    EXPECT_TRUE(iWindow->Window()->isVisible());
    // Close is not called again: the one request made during the search is remembered and carried
    // out when the search ends.
    ASSERT_TRUE(QTest::qWaitFor([this] { return iWindow.isNull(); }, 20000));
    // Read after the window is gone, since closing is what the stored settings have to survive.
    const PropertyValue::Dictionary stored = UserDefaults::Standard().Dictionary(NFindFile::kDefaultsKey);
    EXPECT_EQ(stored.at("Name").AsString(), "f");
}

TEST_F(FindWindow, HistoriesKeepTenEntries)
{
    Write("x", "");
    // Twelve searches, name0 to name11, with ten kept and the newest first: name11 leads, name2 is
    // last, and name0 and name1 have dropped out. None of them matches the file "x", so a search
    // without hits is remembered too.
    for (int i = 0; i < 12; ++i)
        Run(QString("name%1").arg(i), false, "");
    iWindow->Close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return iWindow.isNull(); }, 5000));
    const PropertyValue::Dictionary stored = UserDefaults::Standard().Dictionary(NFindFile::kDefaultsKey);
    const PropertyValue::Array& names = stored.at("SearchFor").AsArray();
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front().AsString(), "name11");
    EXPECT_EQ(names.back().AsString(), "name2");
    // All twelve searches used the same folder, and a repeated value is kept once.
    EXPECT_EQ(stored.at("SearchIn").AsArray().size(), 1u);
    EXPECT_EQ(stored.count("SearchForR"), 0u);

    // A new window reads them back.
    iWindow = new NFindFile;
    ASSERT_TRUE(iWindow->InitWithPath(QString::fromStdString(Root()), nullptr));
    EXPECT_EQ(Form().iSearchFor->count(), 10);
    EXPECT_EQ(Form().iSearchFor->currentText(), QString("name11"));
    EXPECT_TRUE(Form().iInclude->isChecked());
}

TEST(FindFileTexts, FoundPathsThatADeleteRefuses)
{
    // A path is refused when it is empty, starts at the root, or has ".." as a whole part at the
    // front, in the middle or at the end. Two dots inside a longer name, as in "a..b/c", are
    // allowed.
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"b/name", true}, {"name", true},       {"a..b/c", true}, {"/etc/passwd", false},
        {"../up", false}, {"b/../../x", false}, {"b/..", false},  {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NFindFile::IsSafeFoundPath(QString::fromUtf8(c.path)), c.safe) << c.path;
    // The zero character is put in as a QChar because a C string would end there. Carriage return
    // and line feed are refused as well, since they end a command line in FTP.
    EXPECT_FALSE(NFindFile::IsSafeFoundPath(QString("a") + QChar(0) + "b"));
    EXPECT_FALSE(NFindFile::IsSafeFoundPath("a\rb"));
    EXPECT_FALSE(NFindFile::IsSafeFoundPath("a\nb"));
}

TEST(FindFileTexts, FirstLineOfAField)
{
    // A lone line break comes back as it is and not as an empty string. Otherwise the text ends
    // before the first line break, and a carriage return in front of it is dropped as well.
    EXPECT_EQ(NFindFile::GetLineFromCombo("\n"), QString("\n"));
    EXPECT_EQ(NFindFile::GetLineFromCombo("one\ntwo"), QString("one"));
    EXPECT_EQ(NFindFile::GetLineFromCombo("one\r\n"), QString("one"));
    EXPECT_EQ(NFindFile::GetLineFromCombo("plain"), QString("plain"));
}

} // namespace
