// Closing an edited hex document asks first, on every road a person takes:
// File > Close, Ctrl+W and the window's close button. Save writes the file,
// Don't Save closes without writing, Cancel keeps the document as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <functional>

#include "MyDocumentController.h"
#include "PeerUtil.h"
#include "QuestionAnswerer.h"
#include "UserDefaults.h"
#include "viewers/FileDataDocument.h"
#include "viewers/hexview/NHexController.h"

namespace tarvo::test {
namespace {

using tarvo::foundation::UserDefaults;

std::string Contents(const QString& path)
{
    std::ifstream in(std::filesystem::path(path.toStdString()), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The roads by which a person closes the window.
struct Road {
    const char* name;
    std::function<void(QWidget* window)> close;
};

const Road kRoads[] = {
    {"File > Close",
     [](QWidget* window) { window->findChild<QAction*>(QStringLiteral("HexCloseAction"))->trigger(); }},
    {"Ctrl+W",
     [](QWidget* window) {
         window->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(window));
         QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
     }},
    {"the close button",
     [](QWidget* window) {
         // What the window manager sends for the title bar's button.
         QCloseEvent event;
         QApplication::sendEvent(window->windowHandle(), &event);
     }},
};

class HexCloseQuestion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        // Documents open for editing, whatever an earlier test chose.
        UserDefaults::Standard().Remove("DefaultEditMode");
    }
    void TearDown() override
    {
        for (MyDocument* d : MyDocumentController::Shared().documents())
            delete d;
        QApplication::processEvents();
    }
    // A document on a new file "données-N.bin" holding "abcd", edited to
    // "Zabcd" when asked, its window shown.
    FileDataDocument* Open(bool edit)
    {
        path = QString::fromStdString(dir.File("données-" + std::to_string(++files) + ".bin"));
        std::ofstream(std::filesystem::path(path.toStdString()), std::ios::binary) << "abcd";
        auto* doc = new FileDataDocument;
        QString error;
        EXPECT_TRUE(doc->readFromURL(path, &error)) << error.toStdString();
        MyDocumentController::Shared().addDocument(doc);
        doc->makeWindowControllers();
        doc->window()->show();
        QApplication::processEvents();
        if (edit) {
            doc->controller()->setSelectedRanges({HFRange{0, 0}});
            EXPECT_TRUE(doc->controller()->insertData("Z"));
            EXPECT_TRUE(doc->isDocumentEdited());
        }
        return doc;
    }
    static bool Closed(const QPointer<FileDataDocument>& doc)
    {
        return QTest::qWaitFor([&] { return doc.isNull(); }, 3000);
    }

    TempDir dir{"tarvo-hexclose"};
    QString path;
    int files = 0;
};

TEST_F(HexCloseQuestion, EveryRoadAsksAndFollowsTheAnswer)
{
    struct Answer {
        const char* button;
        bool closes;
        const char* onDisk;
    };
    const Answer answers[] = {
        {"Cancel", false, "abcd"}, {"Don’t Save", true, "abcd"}, {"Save", true, "Zabcd"}};
    for (const Road& road : kRoads)
        for (const Answer& answer : answers) {
            SCOPED_TRACE(std::string(road.name) + ", " + answer.button);
            QPointer<FileDataDocument> doc = Open(true);
            const QString name = QFileInfo(path).fileName();
            QuestionAnswerer answerer({answer.button});
            road.close(doc->window());
            ASSERT_EQ(answerer.Seen(),
                      QStringList{"Do you want to save the changes made to the document “" + name + "”?"});
            QStringList buttons = answerer.LastButtons();
            buttons.sort();
            EXPECT_EQ(buttons, (QStringList{"Cancel", "Don’t Save", "Save"}));
            EXPECT_EQ(Contents(path), answer.onDisk);
            if (answer.closes) {
                EXPECT_TRUE(Closed(doc));
                continue;
            }
            QTest::qWait(50);
            ASSERT_FALSE(doc.isNull());
            EXPECT_TRUE(doc->window()->isVisible());
            EXPECT_TRUE(doc->isDocumentEdited());
            EXPECT_TRUE(MyDocumentController::Shared().documents().contains(doc.data()));
        }
}

TEST_F(HexCloseQuestion, AnUneditedDocumentClosesWithoutAQuestion)
{
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        QPointer<FileDataDocument> doc = Open(false);
        QuestionAnswerer answerer({});
        road.close(doc->window());
        EXPECT_TRUE(Closed(doc));
        EXPECT_TRUE(answerer.Seen().isEmpty());
    }
}

// A save that fails says why and keeps the document open and edited.
TEST_F(HexCloseQuestion, AFailedSaveKeepsTheDocument)
{
    QPointer<FileDataDocument> doc = Open(true);
    std::filesystem::remove_all(dir.path()); // the folder is gone: nothing can be written
    QuestionAnswerer answerer({"Save", "OK"});
    doc->window()->close();
    ASSERT_EQ(answerer.Seen().size(), 2);
    EXPECT_FALSE(answerer.Seen()[1].isEmpty()); // the reason
    QTest::qWait(50);
    ASSERT_FALSE(doc.isNull());
    EXPECT_TRUE(doc->window()->isVisible());
    EXPECT_TRUE(doc->isDocumentEdited());
}

} // namespace
} // namespace tarvo::test
