// The Get Info window of remote items against a recording pane (offscreen):
// what it shows of the listing, the commands it asks for, and what it does
// with the answers (sizes, failures, cloud links, a pane that goes away).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QtTest/QTest>

#include "EServerProtocol.h"
#include "FileInfoClass.h"
#include "GetInfoTexts.h"
#include "NFormat.h"
#include "NGetInfo.h"
#include "ui_FileInfo.h"

namespace {

void EnsureApplication()
{
    // Qt permits one application object in a process, so an existing one is reused. QApplication
    // keeps references to argc and argv, which is why they are static and not locals of this call.
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_localtools";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
}

// A pane that records what the window asks and accepts it (or not).
class RecordingPane : public IGetInfoHost {
public:
    int32_t Protocol() const override { return iProtocol; }
    int32_t PathType() const override { return 0; }
    QString RemotePath() const override { return "/srv/ftp"; }
    // Names pass through unchanged, so the paths the tests compare are simply the remote path and
    // the row's name.
    std::string RealFileName(const QString& path) const override { return path.toStdString(); }
    QIcon RemoteImage(const FileInfoClass&) const override { return {}; }
    // The reply a failed task has to show; the permissions test looks for this text in the
    // question.
    std::string LastReply() const override { return "550 Permission denied."; }
    void RegisterForGetInfo(NGetInfo* window) override { iRegistered = window; }
    void UnregisterForGetInfo(NGetInfo* window) override
    {
        // Several windows can be open on one pane. An older one that closes must not remove the
        // registration of the window that replaced it.
        if (iRegistered == window) iRegistered = nullptr;
    }
    bool ChangeRemPerm(NGetInfo*, const std::string& path, const std::string& chmod, bool recurse,
                       int32_t kind) override
    {
        // Gives lines such as "18 /srv/ftp/site 751 N 0": path, mode as sent, recursion, kind.
        iCalls.push_back("18 " + path + " " + chmod + (recurse ? " Y" : " N") + " " + std::to_string(kind));
        return iAccept;
    }
    bool ChangeRemPermSet(NGetInfo*, const std::vector<SGetInfoItem>& items, uint16_t set, uint16_t clear,
                          bool, int32_t) override
    {
        char text[64];
        // The bits to set and to clear are written in octal, the way modes are typed, after the
        // number of items.
        std::snprintf(text, sizeof text, "40 %zu %o %o", items.size(), set, clear);
        iCalls.push_back(text);
        return iAccept;
    }
    bool ChangeUserGroup(NGetInfo*, const std::string& path, const QString& owner, const QString& group,
                         bool) override
    {
        iCalls.push_back("19 " + path + " " + owner.toStdString() + " " + group.toStdString());
        return iAccept;
    }
    bool CalcOneDirSize(NGetInfo*, const std::string& path, const QString& name) override
    {
        // A single folder is recorded with its path and name; the call for several folders records
        // just how many were handed over, as "16 x1".
        iCalls.push_back("16 " + path + " " + name.toStdString());
        return iAccept;
    }
    bool CalcMultiDirSize(NGetInfo*, const std::vector<SGetInfoItem>& items) override
    {
        iCalls.push_back("16 x" + std::to_string(items.size()));
        return iAccept;
    }
    bool GetGoogleInfo(NGetInfo*, const SGetInfoItem& item) override
    {
        iCalls.push_back("43 " + item.relativePath.toStdString());
        return iAccept;
    }
    bool GetGoogleMultipleInfo(NGetInfo*, const std::vector<SGetInfoItem>& items) override
    {
        iCalls.push_back("43 x" + std::to_string(items.size()));
        return iAccept;
    }
    void Stop() override { iCalls.push_back("stop"); }

    int32_t iProtocol = PROTOCOL_FTP;
    // With false a request is still recorded but refused, which lets a test tell a refused task
    // from one that was never asked for.
    bool iAccept = true;
    NGetInfo* iRegistered = nullptr;
    // Requests in the order they came. Tests clear it before a step when they want to see that
    // nothing was sent.
    std::vector<std::string> iCalls;
};

// Builds a listing row owned by alice and staff. The default text "-rw-r--r--" reads as mode 644,
// and the empty date makes the window show an unknown modification time.
SGetInfoItem RemoteRow(const char* name, uint32_t attrib, uint64_t size = 0, const char* perm = "-rw-r--r--")
{
    FileInfoClass entry(name, size, attrib, UTCDateTime{}, SharedText("alice"), SharedText("staff"),
                        SharedText(perm));
    return SGetInfoItem{QString::fromUtf8(name), entry};
}

class GetInfoRemote : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    void TearDown() override
    {
        // A window may already be gone, in which case its QPointer is null. The rest are deleted
        // here, while iPane still exists, because they hold a pointer to it.
        for (const QPointer<NGetInfo>& info : iOpened)
            if (info) delete info.data();
        // Questions that are top-level widgets could otherwise stay and be found by a later test;
        // deleteLater leaves the deletion to the event loop.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top)) box->deleteLater();
    }
    NGetInfo* Open(const SGetInfoItem& row, IGetInfoHost* host)
    {
        auto* info = new NGetInfo;
        // The window is noted before it is filled, so TearDown deletes it whatever the
        // initialization does. A null host stands for an item without a pane, as the archive
        // member test uses it.
        iOpened.emplace_back(info);
        QPoint at;
        info->InitWithFileInfo(row, host, &at);
        return info;
    }
    NGetInfo* OpenSeveral(const std::vector<SGetInfoItem>& rows)
    {
        auto* info = new NGetInfo;
        iOpened.emplace_back(info);
        // A fresh point for each window, so no test here depends on where an earlier window was
        // placed.
        QPoint at;
        info->InitWithBrowser(rows, &iPane, &at);
        return info;
    }
    // The text of the question the window shows, "" for none.
    static QString Question(NGetInfo* info)
    {
        // The question may appear only when events are handled, so the loop runs for 50 ms before
        // the search. The main and the informative text come back joined without a separator.
        QTest::qWait(50);
        for (QMessageBox* box : info->Window()->findChildren<QMessageBox*>())
            if (box->isVisible()) return box->text() + box->informativeText();
        return {};
    }
    // Asks whether the widget would be visible if the window were, so the result depends on what
    // the form hides and not on the state of the window itself.
    static bool Shown(NGetInfo* info, QWidget* widget) { return widget->isVisibleTo(info->Window()); }

    RecordingPane iPane;
    std::vector<QPointer<NGetInfo>> iOpened;
};

// A link can be calculated like a folder, since its target may be one, but the recursion box is
// offered for folders only.
TEST_F(GetInfoRemote, FilesHaveNoCalculateButtonLinksAndFoldersHaveOne)
{
    struct SCase {
        const char* name;
        uint32_t attrib;
        bool calc;
        bool recursion;
        const char* kind;
    } cases[] = {
        {"notes.txt", 0, false, false, "File"},
        {"to-notes", WENX_ATTR_LINK, true, false, "FileLnk"},
        {"photos", WENX_ATTR_FOLDER, true, true, "Folder"},
    };
    for (const SCase& c : cases) {
        NGetInfo* info = Open(RemoteRow(c.name, c.attrib, 1234), &iPane);
        Ui::FileInfo& ui = *info->Form();
        EXPECT_EQ(Shown(info, ui.iCalcBtn), c.calc) << c.name;
        EXPECT_EQ(Shown(info, ui.iRecurse), c.recursion) << c.name;
        EXPECT_EQ(ui.iRKind->text(), getinfo::KindText(c.kind)) << c.name;
        EXPECT_EQ(ui.iRPath->text(), QStringLiteral("/srv/ftp/%1").arg(c.name));
        EXPECT_EQ(ui.iOwnerR->text(), QString("alice"));
        EXPECT_EQ(ui.iGroupR->text(), QString("staff"));
        EXPECT_EQ(ui.iCHMOD->text(), QString("644"));
        EXPECT_EQ(ui.iRModified->text(), L("Unknown"));
        // The windows of the earlier rows are still open on the same pane, so this shows that the
        // newest window takes over the registration.
        EXPECT_EQ(iPane.iRegistered, info);
    }
}

// The typed text is read as an octal number and sent with at least three digits: "0751" becomes
// 751 and "7" becomes 007. Text with other characters, an empty field and 17777, which is above
// the highest mode 7777, send nothing.
TEST_F(GetInfoRemote, PermissionsGoAsTheModeReadFromTheTextAndFailuresShowTheReply)
{
    NGetInfo* info = Open(RemoteRow("site", WENX_ATTR_FOLDER), &iPane);
    Ui::FileInfo& ui = *info->Form();
    struct SCase {
        QString typed;
        std::string sent; // "" for nothing sent
    } cases[] = {{"0751", "18 /srv/ftp/site 751 N 0"},
                 {"7", "18 /srv/ftp/site 007 N 0"},
                 {"64x", ""},
                 {"17777", ""},
                 {"", ""}};
    for (const SCase& c : cases) {
        iPane.iCalls.clear();
        ui.iCHMOD->setText(c.typed);
        info->SetPerm(0);
        // front() is read only when something was recorded; an empty list stands for the "" of the
        // table.
        EXPECT_EQ(iPane.iCalls.empty() ? std::string() : iPane.iCalls.front(), c.sent)
            << c.typed.toStdString();
        // Ends the task of this row with success, so the next row starts from an idle window. Rows
        // that sent nothing have no task to end.
        if (info->iAttrSetting) info->PermReady(true, false);
    }
    // A refused task leaves the window as it was; a failed one returns to
    // the mode shown at first.
    iPane.iAccept = false;
    ui.iCHMOD->setText("700");
    info->SetPerm(0);
    // The pane said no, so the window must not wait for an answer that will never come.
    EXPECT_FALSE(info->iAttrSetting);
    iPane.iAccept = true;
    info->SetPerm(0);
    EXPECT_TRUE(info->iAttrSetting);
    // While the task runs its own button offers to stop it, and the size calculation is blocked
    // because the window runs one remote task at a time.
    EXPECT_EQ(ui.iAttrBtn->text(), L("BtnStop"));
    EXPECT_FALSE(ui.iCalcBtn->isEnabled());
    info->PermReady(false, false);
    EXPECT_FALSE(info->iAttrSetting);
    EXPECT_TRUE(ui.iCalcBtn->isEnabled());
    // 644 comes from the row's permission text; neither the typed 700 nor the modes accepted in
    // the loop above replace it.
    EXPECT_EQ(ui.iCHMOD->text(), QString("644"));
    EXPECT_TRUE(Question(info).contains("550 Permission denied.")) << Question(info).toStdString();
}

// Only the owner is typed; the group in the command is the one the field already shows, so the
// change does not lose it.
TEST_F(GetInfoRemote, TheOwnerChangeSendsTheTypedOwnerAndTheShownGroup)
{
    NGetInfo* info = Open(RemoteRow("report.pdf", 0), &iPane);
    Ui::FileInfo& ui = *info->Form();
    ui.iOwnerR->setText("bob");
    info->SetOwnerGroup(0);
    ASSERT_EQ(iPane.iCalls.size(), 1u);
    EXPECT_EQ(iPane.iCalls[0], "19 /srv/ftp/report.pdf bob staff");
    EXPECT_EQ(ui.iSetBtn1->text(), L("BtnStop"));
    // The answer for owner and group arrives through PermReady as well, so the window has to know
    // which of its tasks was running to restore the right fields.
    info->PermReady(false, false);
    EXPECT_EQ(ui.iOwnerR->text(), QString("alice")); // the kept owner is back
    EXPECT_EQ(Question(info), L("OGErr"));

    // A line break in the owner is refused before any command.
    iPane.iCalls.clear();
    // On a control connection the line break would end the command and make the rest a second one,
    // so the whole change is dropped.
    ui.iOwnerR->setText("bob\r\nSITE EXEC x");
    info->SetOwnerGroup(0);
    EXPECT_TRUE(iPane.iCalls.empty());

    // SFTP items offer the owner change as FTP items do.
    iPane.iProtocol = PROTOCOL_SFTP;
    // A new window is opened after the protocol has changed, so it is set up for SFTP from the
    // start.
    NGetInfo* sftp = Open(RemoteRow("report.pdf", 0), &iPane);
    EXPECT_EQ(sftp->Form()->iOwnerR->text(), QString("alice"));
    EXPECT_TRUE(sftp->Form()->iSetBtn1->isEnabled());
    EXPECT_FALSE(sftp->Form()->iOwnerR->isReadOnly());
}

// An answer holds bytes, files, folders and a letter. With D the numbers are shown as they are,
// with d the size gets a "~" in front. An answer that starts with "!" and a bare "-" both end as
// the error text, with the second line empty.
TEST_F(GetInfoRemote, SizeAnswersFillTheSizeLinesAndFailuresShowCalcErr)
{
    struct SCase {
        const char* answer;
        QString size1;
        QString size2;
    } cases[] = {
        {"2048 3 1 D", getinfo::FullAndShort(2048),
         QStringLiteral("3 %1, 1 %2").arg(L("FileMany"), L("Folder"))},
        {"10 1 0 d", QStringLiteral("~%1 (~%2)").arg(getinfo::FullCount(10), ConvertSize(10)),
         QStringLiteral("1 %1, 0 %2").arg(L("File"), L("FoldMany"))},
        {"!0 0 0 d", L("CalcErr"), QString()},
        {"-", L("CalcErr"), QString()},
    };
    for (const SCase& c : cases) {
        NGetInfo* info = Open(RemoteRow("folder", WENX_ATTR_FOLDER), &iPane);
        Ui::FileInfo& ui = *info->Form();
        info->CalcSize(true);
        // Needed before the answers: SizeReady and SizeFinished are meant for a window whose
        // calculation is running.
        ASSERT_TRUE(info->iRemoteCalculating);
        EXPECT_EQ(ui.iRSize1->text(), L("StatSIZE"));
        EXPECT_FALSE(ui.iAttrBtn->isEnabled());
        info->SizeReady(c.answer);
        // SizeReady brings the numbers and SizeFinished ends the task; the buttons are checked
        // only after both.
        info->SizeFinished();
        EXPECT_EQ(ui.iRSize1->text(), c.size1) << c.answer;
        EXPECT_EQ(ui.iRSize2->text(), c.size2) << c.answer;
        EXPECT_EQ(ui.iCalcBtn->text(), L("BtnCalcSize"));
        EXPECT_TRUE(ui.iAttrBtn->isEnabled());
    }
}

// The same call starts and stops: a second CalcSize during a count sends the stop and returns the
// window to idle at once, without waiting for SizeFinished. The placeholder text must go too, or
// the window would look busy.
TEST_F(GetInfoRemote, AStoppedCountLeavesTheSizeEmpty)
{
    NGetInfo* info = Open(RemoteRow("folder", WENX_ATTR_FOLDER), &iPane);
    info->CalcSize(true);
    info->CalcSize(true); // the button reads Stop now
    EXPECT_EQ(iPane.iCalls.back(), "stop");
    EXPECT_FALSE(info->iRemoteCalculating);
    EXPECT_TRUE(info->Form()->iRSize1->text().isEmpty());
    EXPECT_TRUE(info->Form()->iRSize2->text().isEmpty());
}

// Files carry their sizes in the listing, so 100 + 200 + 300 gives 600 with no command and no
// button. Once a folder is among the items the total needs an answer from the pane.
TEST_F(GetInfoRemote, SeveralFilesShowTheirTotalAtOnceAndFoldersAddTheirCounts)
{
    NGetInfo* files = OpenSeveral({RemoteRow("a", 0, 100), RemoteRow("b", 0, 200), RemoteRow("c", 0, 300)});
    Ui::FileInfo& ui = *files->Form();
    EXPECT_TRUE(iPane.iCalls.empty());
    EXPECT_FALSE(Shown(files, ui.iMCalcBtn));
    EXPECT_TRUE(ui.iMSize1->text().startsWith("600 B ("));
    EXPECT_EQ(ui.iMSize2->text(), QStringLiteral("3 %1").arg(L("FileMany")));

    // The ".." row is no item of its own: three rows are given, but the title counts 2.
    NGetInfo* mixed =
        OpenSeveral({RemoteRow("a", 0, 100), RemoteRow("d", WENX_ATTR_FOLDER), RemoteRow("..", 4)});
    Ui::FileInfo& mui = *mixed->Form();
    EXPECT_EQ(mui.iName->text(), QString("2 items"));
    mixed->CalcSize(true);
    // Only the folder is handed to the pane; the file's 100 bytes are already known.
    EXPECT_EQ(iPane.iCalls.back(), "16 x1");
    mixed->SizeReady("50 2 1 D");
    mixed->SizeFinished();
    // The selected file and the folder's contents add up.
    EXPECT_TRUE(mui.iMSize1->text().startsWith("150 B (")) << mui.iMSize1->text().toStdString();
    // Files are 1 selected plus 2 inside. Folders are the selected one plus 1 inside, so the
    // folder itself counts here.
    EXPECT_EQ(mui.iMSize2->text(), QStringLiteral("3 %1, 2 %2").arg(L("FileMany"), L("FoldMany")));
}

// The protocol is set before the window opens, since it decides which of the two permission panels
// is shown. The bucket's size is taken from the listing without a calculation.
TEST_F(GetInfoRemote, S3BucketsShowTheirKindAndPublicAccessGoesAsPublic)
{
    iPane.iProtocol = PROTOCOL_S3;
    NGetInfo* info = Open(RemoteRow("bucket-1", WENX_ATTR_BUCKET, 4096), &iPane);
    Ui::FileInfo& ui = *info->Form();
    EXPECT_EQ(ui.iRKind->text(), getinfo::KindText("Bucket"));
    EXPECT_EQ(ui.iRSize1->text(), getinfo::FullAndShort(4096));
    EXPECT_TRUE(Shown(info, ui.iS3Perm));
    EXPECT_FALSE(Shown(info, ui.iPermissionsView));
    EXPECT_FALSE(ui.iGroupR->isEnabled());
    ui.iS3Public->click();
    EXPECT_TRUE(ui.iS3SetBtn->isEnabled());
    info->SetPerm(1);
    ASSERT_FALSE(iPane.iCalls.empty());
    // The bucket goes out with a slash after its name, and with the word public where other
    // protocols have the octal mode.
    EXPECT_EQ(iPane.iCalls.back(), "18 /srv/ftp/bucket-1/ public N 0");
    info->PermReady(true, false);
    // A successful answer makes the chosen access the current one; 3 is the value that stands for
    // public here.
    EXPECT_EQ(info->iCurrentS3Perm, 3);
    EXPECT_EQ(ui.iSetOk2->text(), L("SetOk"));
    ui.iS3Private->click();
    info->SetPerm(1);
    // The refused change to private must not become the current value, or the radio buttons would
    // show an access the bucket does not have.
    info->PermReady(false, false);
    EXPECT_EQ(info->S3PermRadioValue(), 3); // back to the access last applied
}

// Opening the window is enough to ask for the cloud information: the request for both items is
// recorded before any button is used.
TEST_F(GetInfoRemote, CloudInformationListsEveryWebLink)
{
    iPane.iProtocol = PROTOCOL_DROPBOX;
    NGetInfo* info = OpenSeveral({RemoteRow("one.txt", 0, 1), RemoteRow("two.txt", 0, 2)});
    EXPECT_EQ(iPane.iCalls.back(), "43 x2");
    EXPECT_TRUE(Shown(info, info->Form()->iGDriveView));
    // The second item has neither a date nor an author, yet its link must be listed. Each link
    // ends with a line break, the last one too.
    info->InfoReady({{1700000000, "Ann <ann@example.invalid>", "https://links.invalid/1"},
                     {0, "", "https://links.invalid/2"}});
    EXPECT_EQ(info->Form()->iGDWebLink->toPlainText(),
              QString("https://links.invalid/1\nhttps://links.invalid/2\n"));
    EXPECT_FALSE(info->Form()->iGDCreated->text().isEmpty());
    // An empty answer replaces the earlier links, so old ones do not stay beside new items.
    info->InfoReady({});
    EXPECT_TRUE(info->Form()->iGDWebLink->toPlainText().isEmpty());
}

// The pane goes away in the middle of a calculation. The window has to forget the pointer and
// leave its running state, because no answer can arrive any more.
TEST_F(GetInfoRemote, AClosedPaneDisablesTheRemoteButtons)
{
    NGetInfo* info = Open(RemoteRow("folder", WENX_ATTR_FOLDER), &iPane);
    Ui::FileInfo& ui = *info->Form();
    info->CalcSize(true);
    info->CloseGetInfo();
    EXPECT_EQ(info->iBrowser, nullptr);
    EXPECT_FALSE(info->iRemoteCalculating);
    for (QPushButton* button : {ui.iCalcBtn, ui.iAttrBtn, ui.iSetBtn1})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    // Drops what the calculation and the closing recorded, so the list shows only the two calls
    // that follow. They are made directly, as disabled buttons alone would not prove that the
    // methods check for a missing pane.
    iPane.iCalls.clear();
    info->SetPerm(0);
    info->CalcSize(true);
    EXPECT_TRUE(iPane.iCalls.empty());
}

// Without a host nothing can be changed or calculated, so those buttons are hidden and the fields
// disabled. The name is the last part of the path inside the archive.
TEST_F(GetInfoRemote, AnArchiveMemberIsOnlyShown)
{
    NGetInfo* info = Open(RemoteRow("inner/readme.md", WENX_ATTR_PACKED, 77), nullptr);
    Ui::FileInfo& ui = *info->Form();
    EXPECT_EQ(ui.iRKind->text(), getinfo::KindText("PackFile"));
    EXPECT_EQ(ui.iName->text(), QString("readme.md"));
    EXPECT_FALSE(Shown(info, ui.iAttrBtn));
    EXPECT_FALSE(Shown(info, ui.iSetBtn1));
    EXPECT_FALSE(Shown(info, ui.iCalcBtn));
    EXPECT_FALSE(ui.iOwnerR->isEnabled());
    EXPECT_FALSE(ui.iCHMOD->isEnabled());
}

} // namespace
