// A local pane's encryption through the document: the pane is locked while
// the job runs, the window's stop cancels it, and its end unlocks the pane,
// clears its status and lists its folder again.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "DocumentFixture.h"
#include "NEncrypt.h"
#include "ui_Encrypt.h"

using namespace tarvo::test;

namespace {

// Returns void because the ASSERT macros need it; a failure leaves only this function, and the
// caller goes on. The file is closed, and so flushed, when it goes out of scope.
void WriteFile(const QString& path, qsizetype size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(size, 'e')), size);
}

// Holds what one job needs. Members are destroyed in reverse, so the window goes first, then the
// folder, and the document last.
struct EncryptRun {
    DocumentFixture f;
    QTemporaryDir dir;
    QWidget window;

    // Writes the file before listing the folder, then fills in the encryption dialog as a person
    // would. Both password fields get the same text, and the click on OK starts the job.
    void Start(qsizetype size)
    {
        WriteFile(dir.filePath("report.txt"), size);
        f.left.iCurrentPathString = dir.path();
        ASSERT_TRUE(f.doc->FillFileListFromDir(&f.left, dir.path()));
        f.doc->Encrypt(&f.left, true, {{dir.filePath("report.txt").toStdString(), 0}}, &window);
        ASSERT_TRUE(f.left.iEnc);
        Ui::Encrypt& ui = *f.left.iEnc->iUi;
        QTest::keyClicks(ui.iPassword1, "pass word");
        QTest::keyClicks(ui.iPassword2, "pass word");
        QTest::mouseClick(ui.iOK, Qt::LeftButton);
    }
    // Handles Qt events on each poll; false means the job was still running when the pumping gave
    // up.
    bool WaitEnd()
    {
        return f.PumpUntil([this] {
            QCoreApplication::processEvents();
            return !f.left.EncryptionRunning();
        });
    }
};

TEST(EncryptDocument, EndUnlocksAndListsAgain)
{
    EncryptRun run;
    run.Start(100000);
    EXPECT_TRUE(run.f.left.iLocalLocked);
    EXPECT_TRUE(run.f.doc->BrowserCanBeStopped(&run.f.left));
    ASSERT_TRUE(run.WaitEnd());
    EXPECT_FALSE(run.f.left.iLocalLocked);
    EXPECT_TRUE(run.f.left.iStatus.isEmpty());
    EXPECT_FALSE(run.f.doc->BrowserCanBeStopped(&run.f.left));
    // The new listing may arrive after the unlock, so it is waited for.
    EXPECT_TRUE(run.f.PumpUntil([&] { return run.f.left.HasRow("report.txt.enc"); }));
}

TEST(EncryptDocument, StopCancelsTheJob)
{
    EncryptRun run;
    // 64 << 20 is 67108864 bytes, large enough that the job should still be running when it is
    // stopped.
    run.Start(qsizetype(64) << 20);
    ASSERT_TRUE(run.f.left.EncryptionRunning());
    EXPECT_TRUE(run.f.doc->Stop(&run.f.left));
    ASSERT_TRUE(run.WaitEnd());
    EXPECT_FALSE(run.f.left.iLocalLocked);
    // Hidden files are listed too, so a partial output left under a dot name would also fail this.
    EXPECT_EQ(QDir(run.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.txt"});
}

} // namespace
