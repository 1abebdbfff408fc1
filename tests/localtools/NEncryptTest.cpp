// The encryption sheet offscreen: its controls as the user types, and whole
// jobs on real files checked with the system's `openssl enc -aes-256-cbc`.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "EncTestFiles.h"
#include "FileInfoClass.h"
#include "NEncrypt.h"
#include "Trash.h"
#include "ui_Encrypt.h"

using namespace enctest;

namespace {

// Widgets need a QApplication, of which a process can have just one, so the first test makes it
// and later ones find it. argc and argv are static because Qt keeps referring to them for the life
// of the application, which is not deleted here.
void EnsureApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_localtools";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
}

// Looks for the contents, not the name, since a file can get another name in the trash when its
// own is taken.
bool TrashHolds(const QByteArray& content)
{
    const QDir files(QString::fromStdString(tarvo::foundation::HomeTrashFolder()) + "/files");
    for (const QString& name : files.entryList(QDir::Files))
        if (Read(files.filePath(name)) == content) return true;
    return false;
}

// Puts the sheet on a real window and replaces its questions, error reports and progress calls
// with hooks that record them. Run drives the widgets as a user would, and the tests compare the
// records and the folder afterwards.
class EncSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(iDir.isValid());
        iWindow = std::make_unique<QWidget>();
        iWindow->resize(400, 300);
        iWindow->show();
        iEnc = std::make_unique<NEncrypt>(iWindow.get());
        // Answers the replace question with iReplace and notes just the file name, so the expected
        // lists do not depend on the temporary folder.
        iEnc->iAskReplace = [this](const QString& path) {
            iAsked << QFileInfo(path).fileName();
            return iReplace;
        };
        iEnc->iReportError = [this](const QString& text) { iErrors << text; };
        // With iCancelOnName set, the stop comes from inside the callback, as soon as the first
        // file is announced.
        iEnc->iOnName = [this](const QString& name) {
            iNames << name;
            if (iCancelOnName) iEnc->Cancel();
        };
        iEnc->iOnFinished = [this](bool canceled) {
            iFinished = true;
            iCanceled = canceled;
        };
    }
    QString Path(const QString& name) const { return iDir.path() + '/' + name; }
    Ui::Encrypt& U() { return *iEnc->iUi; }
    // Hidden files are listed too, so a temporary file left behind breaks an exact comparison.
    // Folders are not listed.
    QStringList Names() const
    {
        return QDir(iDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Opens the sheet on the files, types the password and OKs it; waits
    // for the job's end.
    void Run(bool encrypt, const QStringList& names, const QByteArray& password, bool overwrite = false,
             const QString& output = QString(), const QString& folder = QString())
    {
        std::vector<SEncItem> items;
        for (const QString& name : names)
            items.push_back(
                {Path(name).toStdString(), QFileInfo(Path(name)).isDir() ? WENX_ATTR_FOLDER : uint32_t{0}});
        // Cleared before the start; the end of an earlier run would otherwise finish the wait at
        // once.
        iFinished = false;
        iEnc->Encrypt(encrypt, items, folder.isEmpty() ? iDir.path() : folder);
        // Set before any name is typed, because ticking the box empties and disables the output
        // field.
        U().iOverwriteBox->setChecked(overwrite);
        if (!output.isEmpty()) QTest::keyClicks(U().iOutput, output);
        const QString text = QString::fromUtf8(password);
        // Encrypting wants the password twice, decrypting once in a field of its own.
        QTest::keyClicks(encrypt ? U().iPassword1 : U().iPassword3, text);
        if (encrypt) QTest::keyClicks(U().iPassword2, text);
        // A click on a disabled button does nothing, and the loop below would then wait its full
        // 30 seconds. A failed ASSERT leaves Run but not the test that called it.
        ASSERT_TRUE(U().iOK->isEnabled());
        QTest::mouseClick(U().iOK, Qt::LeftButton);
        QElapsedTimer clock;
        clock.start();
        // qWait keeps the event loop running between checks, so events of the job can be delivered
        // while the test waits.
        while (!iFinished && clock.elapsed() < 30000)
            QTest::qWait(10);
        ASSERT_TRUE(iFinished);
        EXPECT_FALSE(iEnc->Running());
    }

    QTemporaryDir iDir{WorkTemplate()};
    std::unique_ptr<QWidget> iWindow;
    std::unique_ptr<NEncrypt> iEnc; // goes before its window
    QStringList iAsked, iErrors, iNames;
    bool iReplace = true;
    bool iCancelOnName = false;
    bool iFinished = false;
    bool iCanceled = false;
};

TEST_F(EncSheet, OkFollowsBothPasswordsAndTheOutputField)
{
    Write(Path("report.txt"), "x");
    iEnc->Encrypt(true, {{Path("report.txt").toStdString(), 0}}, iDir.path());
    EXPECT_FALSE(U().iOK->isEnabled());
    // The two fields go through "ab" and "", "ab" and "a", "ab" and "ab", "abc" and "ab", then
    // "ab" twice again. OK must follow a change in either field, not just in the second.
    QTest::keyClicks(U().iPassword1, "ab");
    EXPECT_FALSE(U().iOK->isEnabled());
    QTest::keyClicks(U().iPassword2, "a");
    EXPECT_FALSE(U().iOK->isEnabled());
    QTest::keyClicks(U().iPassword2, "b");
    EXPECT_TRUE(U().iOK->isEnabled());
    QTest::keyClicks(U().iPassword1, "c"); // the first field changed last
    EXPECT_FALSE(U().iOK->isEnabled());
    QTest::keyClick(U().iPassword1, Qt::Key_Backspace);
    EXPECT_TRUE(U().iOK->isEnabled());
    // The output field: a name, a path whose folder exists, one whose does not.
    QTest::keyClicks(U().iOutput, "new.bin");
    EXPECT_TRUE(U().iOK->isEnabled());
    // The folder "none" does not exist, so there is nowhere to write the file, although the name
    // itself is fine.
    U().iOutput->setText(Path("none/new.bin"));
    EXPECT_FALSE(U().iOK->isEnabled());
    U().iOutput->setText(Path("new.bin"));
    EXPECT_TRUE(U().iOK->isEnabled());
    iEnc->EndSheet(2);

    // Decrypting asks once, and the field starts empty.
    iEnc->Encrypt(false, {}, iDir.path()); // the one file kept
    EXPECT_TRUE(U().iPassword3->text().isEmpty());
    EXPECT_TRUE(U().iPassword1->text().isEmpty());
    // isVisibleTo asks whether the view would show if the sheet did, so the result does not depend
    // on the state of the window.
    EXPECT_TRUE(iEnc->iDecryptView->isVisibleTo(iEnc.get()));
    EXPECT_FALSE(iEnc->iEncryptView->isVisibleTo(iEnc.get()));
    QTest::keyClicks(U().iPassword3, "p");
    EXPECT_TRUE(U().iOK->isEnabled());
    iEnc->EndSheet(2);
}

TEST_F(EncSheet, OverwriteBoxSetsTheOutputField)
{
    Write(Path("report.txt.enc"), "x");
    Write(Path("b"), "x");
    struct SCase {
        bool encrypt;
        int files;
        bool overwrite;
        QString placeholder;
        bool fieldEnabled;
    };
    // The decrypted file is named without its ".enc".
    const SCase cases[] = {
        {true, 1, false, "report.txt.enc", true},
        {false, 1, false, "report.txt", true},
        {false, 1, true, "report.txt", false},
        {true, 2, true, "Overwrite the source file(s)", false},
        {true, 2, false, "Add \"enc\" extension to the file name", false},
        {false, 2, false, "Remove the \"enc\" extension from the file name", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encrypt << " " << c.files << " " << c.overwrite);
        std::vector<SEncItem> items{{Path("report.txt.enc").toStdString(), 0}};
        if (c.files == 2) items.push_back({Path("b").toStdString(), 0});
        U().iOverwriteBox->setChecked(false);
        // Leftover text from the row before, so that the check for an empty field proves that it
        // was cleared.
        U().iOutput->setText("typed");
        iEnc->Encrypt(c.encrypt, items, iDir.path());
        U().iOverwriteBox->setChecked(c.overwrite);
        EXPECT_EQ(U().iOutput->placeholderText(), c.placeholder);
        EXPECT_EQ(iEnc->windowTitle(), c.encrypt ? "Encrypt" : "Decrypt");
        EXPECT_EQ(U().iOutput->isEnabled(), c.fieldEnabled);
        // Browse depends on the overwrite box alone; with two files it stays on although the field
        // is off.
        EXPECT_EQ(U().iBrowse->isEnabled(), !c.overwrite);
        if (c.overwrite) {
            EXPECT_TRUE(U().iOutput->text().isEmpty());
        }
        iEnc->EndSheet(2);
    }
}

TEST_F(EncSheet, EncryptsAndDecryptsNextToTheSources)
{
    const QByteArray plain = Sample(70000);
    Write(Path("report.txt"), plain);
    ASSERT_TRUE(QDir().mkpath(Path("sub")));
    // Holds both kinds of quotes and spaces, and has to reach the openssl command unchanged as
    // well.
    const QByteArray password = "it's a \"pass\" word";
    Run(true, {"report.txt", "sub"}, password);
    EXPECT_FALSE(iCanceled);
    EXPECT_EQ(iNames, QStringList{"report.txt"}); // the folder is left out
    EXPECT_EQ(Names(), (QStringList{"report.txt", "report.txt.enc"}));
    // With true the helper decrypts, so the system's tool must recover the plain bytes from the
    // sheet's file.
    ASSERT_TRUE(OpenSsl(true, Path("report.txt.enc"), Path("check"), password));
    EXPECT_EQ(Read(Path("check")), plain);
    // Removed so that the exact listing at the end holds just what the sheet made.
    QFile::remove(Path("check"));

    // Decrypted under the source's own name, which exists: replaced through the Trash.
    Write(Path("report.txt"), "an earlier report");
    Run(false, {"report.txt.enc"}, password);
    EXPECT_EQ(iAsked, QStringList{"report.txt"});
    EXPECT_EQ(Read(Path("report.txt")), plain);
    EXPECT_TRUE(TrashHolds("an earlier report"));
    iAsked.clear();
    // report.txt.dec encrypts to report.txt.enc, which exists: refused, then replaced.
    Write(Path("report.txt.dec"), plain);
    // Kept to tell the two runs apart: after a refusal the file must be unchanged, after a
    // replacement it must differ. Contents and password are the same in both, so the difference
    // comes from the encryption giving new bytes each time, as a fresh salt does.
    const QByteArray earlier = Read(Path("report.txt.enc"));
    iReplace = false;
    Run(true, {"report.txt.dec"}, password);
    EXPECT_EQ(iAsked, QStringList{"report.txt.enc"});
    EXPECT_EQ(Read(Path("report.txt.enc")), earlier);
    iReplace = true;
    Run(true, {"report.txt.dec"}, password);
    EXPECT_NE(Read(Path("report.txt.enc")), earlier);
    EXPECT_TRUE(TrashHolds(earlier));
    EXPECT_TRUE(iErrors.isEmpty());
    EXPECT_EQ(Names(), (QStringList{"report.txt", "report.txt.dec", "report.txt.enc"}));
}

TEST_F(EncSheet, OverwriteReplacesThroughTheTrash)
{
    const QByteArray plain = Sample(3000);
    Write(Path("report.txt"), plain);
    // In place: the name stays report.txt but now holds the encrypted data, and the plain file is
    // found in the trash.
    Run(true, {"report.txt"}, "pw", true);
    EXPECT_EQ(Names(), QStringList{"report.txt"});
    EXPECT_TRUE(TrashHolds(plain));
    ASSERT_TRUE(OpenSsl(true, Path("report.txt"), Path("check"), "pw"));
    EXPECT_EQ(Read(Path("check")), plain);
    QFile::remove(Path("check"));
    // Sets up the opposite case. Decrypting with overwrite still writes to the name without
    // ".enc", so the file in the way goes to the trash while the encrypted source stays.
    QFile::rename(Path("report.txt"), Path("report.txt.enc"));
    Write(Path("report.txt"), "an earlier report");
    Run(false, {"report.txt.enc"}, "pw", true);
    EXPECT_EQ(Read(Path("report.txt")), plain);
    EXPECT_TRUE(QFile::exists(Path("report.txt.enc")));
    EXPECT_TRUE(TrashHolds("an earlier report"));
}

TEST_F(EncSheet, OutputNameGoesToThePanesFolder)
{
    Write(Path("report.txt"), "data");
    ASSERT_TRUE(QDir().mkpath(Path("pane")));
    // A bare name is resolved against the folder given to Encrypt, here "pane", and not against
    // the folder of the source.
    Run(true, {"report.txt"}, "pw", false, "new.bin", Path("pane"));
    ASSERT_TRUE(OpenSsl(true, Path("pane/new.bin"), Path("check"), "pw"));
    EXPECT_EQ(Read(Path("check")), "data");
}

TEST_F(EncSheet, WrongPasswordLeavesNoOutput)
{
    Write(Path("plain"), Sample(500));
    // CBC notices a wrong key by bad padding, which by chance looks right about once in 256 tries.
    // The fixed salt keeps that chance from being drawn anew on each run.
    ASSERT_TRUE(OpenSsl(false, Path("plain"), Path("a.enc"), "right", "0102030405060708"));
    Run(false, {"a.enc"}, "wrong");
    ASSERT_EQ(iErrors.size(), 1);
    EXPECT_EQ(iErrors.front(), "Can't decrypt file a.enc: the password is wrong");
    // Neither an output "a" nor a temporary file may remain.
    EXPECT_EQ(Names(), (QStringList{"a.enc", "plain"}));
}

TEST_F(EncSheet, StopEndsTheJobWithoutOutput)
{
    // 64 MiB, so that the stop is likely to find the first file still in progress.
    Write(Path("one"), Sample(64 << 20));
    Write(Path("two"), "second");
    iCancelOnName = true;
    Run(true, {"one", "two"}, "pw");
    EXPECT_TRUE(iCanceled);
    // The second file must not even be announced after the stop.
    EXPECT_EQ(iNames, QStringList{"one"});
    // The file in progress either ended before the stop reached it or left nothing.
    const QStringList names = Names();
    EXPECT_FALSE(names.contains("two.enc"));
    for (const QString& name : names)
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
    // If the first file got its final name before the stop, it must be complete, so it is
    // decrypted and compared in full.
    if (names.contains("one.enc")) {
        ASSERT_TRUE(OpenSsl(true, Path("one.enc"), Path("check"), "pw"));
        EXPECT_EQ(Read(Path("check")), Read(Path("one")));
    }
}

} // namespace
