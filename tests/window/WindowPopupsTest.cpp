// The connection window's short-lived overlays in a real window: the badge
// that counts the items a pane queued (its width and grouped count, and the
// badge a real upload to a loopback vsftpd brings up), the message box and
// its fade, and the drag hint that only the first request of a run and the
// first six runs may show.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QGraphicsOpacityEffect>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QWindow>
#include <QLocale>
#include <QPropertyAnimation>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "Localization.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "browser/NBrowserView.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "document/NDocument.h"
#include "platform/ui/PDelayedCalls.h"
#include "tests/services/IdleTransferManager.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "transfers/NClient.h"
#include "transfers/NMTM.h"
#include "window/NColorRoundedView.h"
#include "window/NDrawerContent.h"

namespace tarvo::test {
namespace {

using foundation::UserDefaults;

// Looks a string up by its key, so a test compares the window's text with the entry in the
// localization table and not with a literal that a changed translation would break.
QString Text(const char* key)
{
    return QString::fromStdString(PLocalization::LookupUTF8(key));
}

// A widget with no graphics effect, or with an effect of another kind, counts as fully opaque. A
// view that has never faded therefore reads as 1.0.
double Opacity(QWidget* view)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// The search takes in nested children. Animations that have stopped or finished but still exist as
// objects are left out, so zero means that nothing is fading now.
int RunningFades(QObject* window)
{
    int running = 0;
    for (QPropertyAnimation* animation : window->findChildren<QPropertyAnimation*>())
        if (animation->state() == QAbstractAnimation::Running) ++running;
    return running;
}

// The label is found by its tag, 1. A missing label gives a readable text instead of a null
// access, so the failed comparison says what was wrong.
std::string BadgeText(NColorRoundedView* badge)
{
    auto* text = qobject_cast<QLabel*>(badge->ViewWithTag(1));
    return text ? text->text().toStdString() : "no text";
}

// The picture carries tag 2 and is told apart by its object name, which spares the tests from
// comparing pixels.
std::string BadgeImage(NColorRoundedView* badge)
{
    QWidget* image = badge->ViewWithTag(2);
    return image ? image->objectName().toStdString() : "no image";
}

// A window of local panes with an idle queue.
class WindowPopups : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These flags outlive a single window. Without the reset, a reminder or hint requested in
        // an earlier test would keep this test's from showing.
        WndController::ResetRunWideFlags();
        // Set before the document is made, so that the new window finds the idle queue from the
        // start.
        NDocument::sTransferManagerOverride = &iQueue;
        iWindow = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
        ASSERT_NE(iWindow, nullptr);
        ASSERT_NE(WC(), nullptr);
        WC()->resize(1000, 600);
        WC()->show();
        WindowTestSupport::PumpFor(50);
        iPane = WindowTestSupport::RightPane();
        ASSERT_NE(iPane, nullptr);
        // The badge is a child of the pane's tab, and a pane outside a tab gets no badge, so the
        // tests need this pointer.
        ASSERT_NE(iPane->iBrowserTab, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed, and one test clears iWindow
        // itself, so the window may be missing here.
        if (iWindow && WC()) WC()->close();
        // Events raised by the close are handled while the queue is still installed. The override
        // is cleared afterwards because it points at a member that dies with this fixture.
        WindowTestSupport::PumpFor(100);
        NDocument::sTransferManagerOverride = nullptr;
        // The default locale belongs to the whole process, and the badge test changes it for its
        // rows.
        QLocale::setDefault(QLocale::system());
        UserDefaults::Standard().Remove("dragPopup");
        UserDefaults::Standard().Remove("warnExisting");
    }
    WndController* WC() const { return iWindow->WC(); }

    IdleTransferManager iQueue;
    WindowTestSupport iSupport;
    // Not owned here: the window is closed through its controller and never deleted by the
    // fixture.
    NWindowDocument* iWindow = nullptr;
    NFileBrowser* iPane = nullptr;
};

TEST_F(WindowPopups, TheBadgeShowsTheGroupedCountInAWidthThatFitsIt)
{
    struct Case {
        QLocale locale;
        int32_t count;
        bool download;
        const char* text;
        int width;
    };
    // The rows sit on both sides of the width steps: 99 keeps 151 while 100 gets 160, 999 keeps
    // 160 while 1000 gets 185, and 9999 keeps 185 while 10000 gets 210. The German row changes the
    // separator but not the width.
    const Case cases[] = {
        {QLocale::c(), 1, false, "+1", 151},
        {QLocale::c(), 99, true, "+99", 151},
        {QLocale::c(), 100, false, "+100", 160},
        {QLocale::c(), 999, true, "+999", 160},
        {QLocale::c(), 1000, true, "+1,000", 185},
        {QLocale(QLocale::German, QLocale::Germany), 1000, false, "+1.000", 185},
        {QLocale::c(), 9999, false, "+9,999", 185},
        {QLocale::c(), 10000, true, "+10,000", 210},
        {QLocale::c(), 999999, false, "+999,999", 230},
        {QLocale::c(), 1000000, true, "+1,000,000", 260},
    };
    // Negative means not measured yet: the first row stores its badge's height, and the later rows
    // must match it.
    int height = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The call below takes a bare number and no locale, so the default locale must be in place
        // first. With it, 1000 reads as "+1,000" or "+1.000".
        QLocale::setDefault(c.locale);
        WC()->ShowTQNotificationForBrowser(iPane, c.count, c.download);
        NColorRoundedView* badge = WC()->iNotifyView();
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->parentWidget(), iPane->iBrowserTab) << "the badge lies over the pane";
        EXPECT_TRUE(badge->isVisible());
        EXPECT_EQ(Opacity(badge), 1.0);
        EXPECT_EQ(BadgeText(badge), c.text);
        EXPECT_EQ(BadgeImage(badge), c.download ? "download-32" : "upload-32");
        EXPECT_EQ(badge->width(), c.width);
        if (height < 0) height = badge->height();
        EXPECT_EQ(badge->height(), height) << "only the width changes";
        EXPECT_TRUE(iPane->iBrowserTab->rect().intersects(badge->geometry()));
        // Each new count cancels the fade the last one scheduled.
        EXPECT_EQ(PDelayedCalls::PendingCount(WC(), "StartFadeOut"), 1);
    }

    // It fades out by itself and ends hidden.
    NColorRoundedView* badge = WC()->iNotifyView();
    // Seeing the opacity drop before waiting for the hidden state proves that the badge fades and
    // is not simply switched off.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Opacity(badge) < 1.0; }, 5000))
        << "the badge never faded";
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return badge->isHidden(); }, 5000));
    EXPECT_EQ(RunningFades(WC()), 0);

    // Without a pane, or a pane outside a tab, nothing shows.
    NFileBrowser loose;
    WC()->ShowTQNotificationForBrowser(nullptr, 3, true);
    WC()->ShowTQNotificationForBrowser(&loose, 3, true);
    EXPECT_TRUE(badge->isHidden());
    EXPECT_EQ(PDelayedCalls::PendingCount(WC(), "StartFadeOut"), 0);
}

TEST_F(WindowPopups, ASecondMessageStopsTheFirstFadeAndEndsHiddenAfterItsOwn)
{
    WC()->ShowPopupMsg();
    NColorRoundedView* box = WC()->iPopupMsgView();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(WC()->iPopupMsgText()->text(), Text("itemLinksCopied"));
    // Centred in the window's content.
    const QRect content = WC()->ContentView()->rect();
    // One pixel of tolerance covers the rounding of integer centres when one size is even and the
    // other odd.
    EXPECT_LE(std::abs(box->geometry().center().x() - content.center().x()), 1);
    EXPECT_LE(std::abs(box->geometry().center().y() - content.center().y()), 1);
    // Both conditions are needed: an animation may be running before it has changed the opacity,
    // and the second message must arrive when the box is already partly faded.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return RunningFades(WC()) == 1 && Opacity(box) < 1.0; }));

    // The second message in the middle of the first one's fade.
    WC()->ShowOverwriteWarning();
    // No events are pumped between the call and these checks, so the call itself must stop the old
    // animation and bring the opacity back to 1.0.
    EXPECT_EQ(RunningFades(WC()), 0) << "the first fade goes on";
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(Opacity(box), 1.0);
    EXPECT_EQ(WC()->iPopupMsgText()->text(), Text("overwriteWarn"));
    // The new fade starts after a delay. Waiting for it first keeps the hidden state below from
    // being credited to the fade that was stopped.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return RunningFades(WC()) == 1; }, 5000))
        << "the second message never started its own fade";
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return box->isHidden(); }, 5000));
    EXPECT_EQ(RunningFades(WC()), 0);
    // The box is used again. If it stayed at the faded value after hiding, the next message would
    // be visible to Qt but not to the eye.
    EXPECT_EQ(Opacity(box), 1.0) << "the next message shows at full strength";
}

TEST_F(WindowPopups, TheBadgesFadeTakesAMessageStillFadingOffScreen)
{
    WC()->ShowPopupMsg();
    NColorRoundedView* box = WC()->iPopupMsgView();
    // The message must be partly faded when the badge is requested, otherwise the two fades would
    // not compete.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Opacity(box) < 1.0; }));
    WC()->ShowTQNotificationForBrowser(iPane, 2, false);
    NColorRoundedView* badge = WC()->iNotifyView();
    // One fade at a time: once the badge's starts, the message box is gone
    // rather than left on screen unfaded.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return Opacity(badge) < 1.0; }, 5000));
    EXPECT_TRUE(box->isHidden());
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return badge->isHidden(); }, 5000));
}

TEST_F(WindowPopups, TheOverwriteReminderShowsOnceARunWhileFilesAreReplacedWithoutAsking)
{
    // The reminder comes up while a window is being created, and SetUp has already created one.
    // This test needs to set the preference first and then make its own windows.
    WC()->close();
    // Keeps TearDown away from the closed window if an assertion below ends the test early.
    iWindow = nullptr;
    WindowTestSupport::PumpFor(100);
    UserDefaults::Standard().SetBool("warnExisting", false);
    // Two windows in the same run: the flags are not reset between them, so the first shows the
    // reminder and the second must not.
    for (const bool shown : {true, false}) {
        auto* window = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
        ASSERT_NE(window, nullptr);
        NColorRoundedView* box = window->WC()->iPopupMsgView();
        // A box that was never built and one that is hidden both count as not shown.
        EXPECT_EQ(box != nullptr && !box->isHidden(), shown);
        if (box) {
            EXPECT_EQ(window->WC()->iPopupMsgText()->text(), Text("overwriteWarn"));
        }
        window->WC()->close();
        WindowTestSupport::PumpFor(100);
    }
    // Asking first: no reminder even in a new run.
    WndController::ResetRunWideFlags();
    UserDefaults::Standard().SetBool("warnExisting", true);
    iWindow = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    ASSERT_NE(iWindow, nullptr);
    // Null, not just hidden: the box is built on the first message, so this window has shown none
    // at all.
    EXPECT_EQ(WC()->iPopupMsgView(), nullptr);
}

// The drag hint over a run: requests in order, "dragPopup" before and after.
TEST_F(WindowPopups, OnlyTheFirstDragHintRequestOfARunActs)
{
    // ShortDrag stands for a delayed request that is withdrawn before its delay has passed. Show
    // and Hide act at once.
    enum Step { Show, Hide, ShortDrag };
    struct Case {
        const char* name;
        int64_t before;
        std::vector<Step> steps;
        bool shown;
        int64_t after;
    };
    // Every row ends exactly one above its starting count, however many steps it has. In the
    // first, Show displays the hint and counts 0 up to 1; the Hide after it is ignored, so the
    // hint is still visible at the end. In the third, a count of 6 blocks the hint, and Hide moves
    // it to 7.
    const Case cases[] = {
        {"first run", 0, {Show, Hide, Show}, true, 1},
        {"sixth run", 5, {Show}, true, 6},
        {"seventh run: the show is ignored, the hide counts", 6, {Show, Hide, Show}, false, 7},
        {"a drag shorter than the delay leaves the run without a hint", 0, {ShortDrag, Show}, false, 1},
        {"a hide first uses up the run", 2, {Hide, Show}, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row stands for a new run of the program, with the stored count as the earlier runs
        // left it.
        WndController::ResetRunWideFlags();
        UserDefaults::Standard().SetInteger("dragPopup", c.before);
        NColorRoundedView* hint = WC()->iDndPopup();
        if (hint) hint->hide();
        for (const Step step : c.steps) {
            if (step == ShortDrag) {
                WC()->ShowPopupAfter(3);
                EXPECT_EQ(PDelayedCalls::PendingCount(WC(), "ShowPopup"), 1);
                // This hide does two things: it removes the waiting request and it uses up the
                // run, which is why the Show that follows in that row has no effect.
                WC()->ShowPopup(false);
                EXPECT_EQ(PDelayedCalls::PendingCount(WC(), "ShowPopup"), 0) << "the drag's hint still comes";
            } else {
                WC()->ShowPopup(step == Show);
            }
        }
        // Read again, because the steps may have built the hint after the pointer above was taken.
        hint = WC()->iDndPopup();
        EXPECT_EQ(hint != nullptr && hint->isVisible(), c.shown);
        // The fallback of -1 tells a missing key from a stored 0.
        EXPECT_EQ(UserDefaults::Standard().Integer("dragPopup", -1), c.after);
        if (c.shown) {
            // Centred across the window; it fades out by itself.
            EXPECT_LE(std::abs(hint->geometry().center().x() - WC()->ContentView()->rect().center().x()), 1);
            // Waiting for the end of the fade also keeps it from running on into the next row.
            ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return hint->isHidden(); }, 8000));
            EXPECT_EQ(RunningFades(WC()), 0);
        }
    }
}

// A drag the pane takes asks for the hint 3 s later; leaving the pane
// withdraws it at once, and the hint shows only when the drag stays long
// enough. Entering again while hovering asks nothing more; a drag the pane
// refuses asks for nothing.
TEST_F(WindowPopups, ADragOverAPaneBringsTheHintAfterItsDelay)
{
    enum Step { Enter, EnterRefused, Leave, Wait };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int pendingAfterFirst; // pending requests once the first step ran
        bool shown;
        int64_t after;
    };
    // A leave uses up the run only after a drag the pane took: the first row ends with a count of
    // 1, the second with 0. The repeated Enter in the first row must leave nothing behind once the
    // drag has left.
    const Case cases[] = {
        {"a drag that leaves early cancels the hint", {Enter, Enter, Leave}, 1, false, 1},
        {"a drag the pane refuses asks for nothing", {EnterRefused, Leave}, 0, false, 0},
        {"a drag that stays brings the hint", {Enter, Wait}, 1, true, 1},
    };
    NTypeHeadOutline* outline = iPane->iBrowserTab->Browser();
    ASSERT_NE(outline, nullptr);
    TempDir folder{"tarvo-drag-hint"};
    const QString file = QString::fromStdString(folder.File("dragged.txt"));
    // Creates the file, so that the dragged URL names something that exists on disk.
    QFile(file).open(QIODevice::WriteOnly);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    // Plain text without file URLs is the drag that the pane refuses.
    QMimeData text;
    text.setText("dragged");
    // The events come as the platform's drag brings them: to the window,
    // which hands them to the widget under the point.
    QWindow* window = WC()->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The events go to the top-level window, so the centre of the list has to be given in that
    // window's coordinates.
    const QPoint at = outline->viewport()->mapTo(WC()->window(), outline->viewport()->rect().center());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WndController::ResetRunWideFlags();
        UserDefaults::Standard().SetInteger("dragPopup", 0);
        if (NColorRoundedView* hint = WC()->iDndPopup()) hint->hide();
        bool first = true;
        for (const Step step : c.steps) {
            if (step == Enter || step == EnterRefused) {
                // The explicit type makes this an enter event. The mime data alone decides between
                // a drag the pane takes and one it refuses.
                QDragMoveEvent enter(at, Qt::CopyAction, step == Enter ? &files : &text, Qt::LeftButton,
                                     Qt::NoModifier, QEvent::DragEnter);
                QCoreApplication::sendEvent(window, &enter);
            } else if (step == Leave) {
                QDragLeaveEvent leave;
                QCoreApplication::sendEvent(window, &leave);
            } else {
                // Six seconds leave room for the 3 s delay on a slow machine.
                EXPECT_TRUE(WindowTestSupport::PumpUntil(
                    [&] { return WC()->iDndPopup() && WC()->iDndPopup()->isVisible(); }, 6000));
            }
            // True for the first step only, since the exchange clears the flag as it reads it.
            if (std::exchange(first, false)) {
                EXPECT_EQ(PDelayedCalls::PendingCount(WC(), "ShowPopup"), c.pendingAfterFirst);
            }
        }
        // Holds for all the rows by different routes: the request was withdrawn, never made, or
        // has already fired.
        EXPECT_EQ(PDelayedCalls::PendingCount(WC(), "ShowPopup"), 0);
        NColorRoundedView* hint = WC()->iDndPopup();
        EXPECT_EQ(hint != nullptr && hint->isVisible(), c.shown);
        EXPECT_EQ(UserDefaults::Standard().Integer("dragPopup", -1), c.after);
        // The row that shows the hint is also the one that ends without a leave, so its drag is
        // still open.
        EXPECT_EQ(iPane->iDragInProgress, c.shown);
        if (iPane->iDragInProgress) {
            // Ends the open drag, so that neither a later row nor the closing window meets a pane
            // in the middle of one.
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(window, &leave);
            EXPECT_FALSE(iPane->iDragInProgress);
        }
    }
}

// A real upload from the window's local side to its pane on a loopback
// vsftpd brings up the badge over the remote pane.
class WindowPopupsQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The preferences come before the transfer queue and, in TearDown, go after it, so they
        // exist for as long as the queue does.
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        std::string why;
        // A skip returns from SetUp and the test body does not run, but TearDown still does, with
        // no queue and no document.
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iPeer.Start()) << iPeer.Error();
        iQueue = std::make_unique<NMTM>();
        NDocument::sTransferManagerOverride = iQueue.get();
    }
    void TearDown() override
    {
        if (iDocument && iDocument->WC()) iDocument->WC()->close();
        WindowTestSupport::PumpFor(200);
        // The order matters: the window closes and its events run while the queue exists, the
        // override is cleared before the queue is destroyed, and pending clients are dealt with
        // before the preferences go.
        NDocument::sTransferManagerOverride = nullptr;
        iQueue.reset();
        NClient::DeletePendingNow();
        iPrefs.reset();
    }

    // Members are destroyed in reverse order, so the two directories outlast the stores, the
    // server and the queue declared below them.
    TempDir iHome{"tarvo-popups-queue"};
    TempDir iLocal{"tarvo-popups-local"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    FtpPeer iPeer{FtpPeerKind::Vsftpd};
    std::unique_ptr<NMTM> iQueue;
    WindowTestSupport iSupport;
    NWindowDocument* iDocument = nullptr;
};

TEST_F(WindowPopupsQueue, AnUploadFromThePaneShowsTheBadgeOverTheServersPane)
{
    // A marker that exists only on the server: once a pane lists it, the connection is up and the
    // listing has arrived.
    ASSERT_TRUE(iPeer.WriteFile("listed.txt", "x"));
    ASSERT_TRUE(WriteTextFile(iLocal.File("one.txt"), "first upload"));
    ASSERT_TRUE(WriteTextFile(iLocal.File("two.txt"), "second upload"));
    CServerInfo server = WindowTestSupport::FtpServer(iPeer);
    iDocument = NWindowDocument::MakeConnection(server, true);
    ASSERT_NE(iDocument, nullptr);
    iDocument->WC()->show();
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("listed.txt"); }))
        << "the pane never listed the server";
    NFileBrowser* remote = WindowTestSupport::RightPane();
    ASSERT_NE(remote->Delegate(), nullptr);
    // The badge view is built on first use, so null shows that connecting and listing alone did
    // not bring one up.
    EXPECT_EQ(iDocument->WC()->iNotifyView(), nullptr) << "nothing was queued yet";

    // Both files go in one call, so the badge must read "+2" and not count them one by one.
    ASSERT_TRUE(remote->Delegate()->CopyLocalFilesToRemote({iLocal.File("one.txt"), iLocal.File("two.txt")},
                                                           nullptr, remote, false));
    // Declared outside the wait, because the lambda fills it and the checks below go on using it.
    NColorRoundedView* badge = nullptr;
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        badge = iDocument->WC()->iNotifyView();
        return badge != nullptr && badge->isVisible();
    })) << "no badge came up";
    EXPECT_EQ(badge->parentWidget(), remote->iBrowserTab);
    EXPECT_EQ(BadgeText(badge), "+2");
    EXPECT_EQ(BadgeImage(badge), "upload-32");
    // A count of 2 falls in the narrowest step, the one that holds 1 and 99 in the width table
    // above.
    EXPECT_EQ(badge->width(), 151);
    // Comparing the contents, not just the presence of the files, keeps a partly written upload
    // from ending the wait.
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] {
            return iPeer.ReadFile("one.txt") == "first upload" &&
                   iPeer.ReadFile("two.txt") == "second upload";
        },
        60000))
        << "the queue never uploaded the files";
    // The upload may take longer than the badge stays up. In that case it is already hidden and
    // this wait ends at once.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return badge->isHidden(); }, 5000));
}

} // namespace
} // namespace tarvo::test
