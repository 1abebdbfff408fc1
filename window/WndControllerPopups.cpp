// The window's short-lived overlays: the message box, the badge that counts
// the items a pane just queued, and the drag hint. Each fades out by itself.
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPropertyAnimation>
#include <QStyle>

#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PDelayedCalls.h"
#include "window/NColorRoundedView.h"
#include "window/NDrawerContent.h"
#include "window/WndController.h"

using tarvo::foundation::UserDefaults;

namespace {

// This and the drag hint's time are in seconds, while the fade is in milliseconds. The box or
// badge is therefore gone after about 1.4 seconds, the drag hint after about 3.
constexpr double kShownBeforeFade = 0.4;
constexpr double kDragHintShown = 2;
constexpr int kFadeMs = 1000;
// A delayed call can only be cancelled under the name it was scheduled with. The message box and
// the badge share this name and are told apart by the view passed along with it.
constexpr const char* kStartFadeOut = "StartFadeOut";
constexpr const char* kShowPopup = "ShowPopup";
constexpr const char* kFadeOutPopup = "FadeOutPopup";

// Once a run: the drag hint may still be asked for; the overwrite reminder was shown.
bool sDragHintAllowed = true;
bool sOverwriteWarned = false;

// Reuses the view's opacity effect or installs one, which the view then owns. Setting it replaces
// any other kind of graphics effect on the view.
QGraphicsOpacityEffect* OpacityOf(QWidget* view)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

// The count with the locale's grouping, also where the locale leaves it out by default.
QString Grouped(int32_t count)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(count);
}

QPixmap TransferImage(bool download, const QWidget* view)
{
    // The style's standard arrow is the fallback for icon themes that lack the named icon.
    const QIcon icon =
        QIcon::fromTheme(download ? QStringLiteral("go-down") : QStringLiteral("go-up"),
                         view->style()->standardIcon(download ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp));
    return icon.pixmap(32, 32);
}

} // namespace

// Both flags belong to this source file and not to a window, so a hint used up in one window is
// used up for the others until this reset.
void WndController::ResetRunWideFlags()
{
    sDragHintAllowed = true;
    sOverwriteWarned = false;
}

// The badge widens with the number of digits: 99 gives 151, 1500 gives 185, and from 1000000 on it
// stays at 260.
int WndController::NotifyWidthFor(int32_t count)
{
    if (count <= 99) return 151;
    if (count <= 999) return 160;
    if (count <= 9999) return 185;
    if (count <= 99999) return 210;
    if (count <= 999999) return 230;
    return 260;
}

// ---- the overlays ----

NColorRoundedView* WndController::PopupMsgView()
{
    // Made on first use. The same call fills iPopupMsgLabel, so the label may only be used after
    // this method has run.
    if (!iPopupMsg) {
        iPopupMsg = NColorRoundedView::MakeMessageBox(iContent, &iPopupMsgLabel);
        iPopupMsg->SetColor(QColor(0, 0, 0, qRound(0.7 * 255)));
    }
    return iPopupMsg;
}

NColorRoundedView* WndController::NotifyView()
{
    if (!iNotify) iNotify = NColorRoundedView::MakeBadge(iContent);
    return iNotify;
}

NColorRoundedView* WndController::DndPopup()
{
    if (!iDnd) {
        iDnd = NColorRoundedView::MakeDragHint(iContent);
        // The left edge of 0 is provisional, as ShowPopup centres the hint each time it shows it;
        // the top of 40 is kept.
        iContent->SetFrame(iDnd, QRect(QPoint(0, 40), iDnd->size()));
        // Centred across the window, at a fixed distance from its top.
        iContent->SetMask(iDnd, NDrawerContent::kMinXMargin | NDrawerContent::kMaxXMargin |
                                    NDrawerContent::kMinYMargin);
        iDnd->hide();
    }
    return iDnd;
}

void WndController::ShowOpaque(QWidget* view)
{
    // A fade still running on this view would go on lowering its opacity and hide it at the end. A
    // fade of another view is left alone here.
    if (iAnimation.view == view) StopFade(iAnimation);
    OpacityOf(view)->setOpacity(1);
    view->raise();
    view->show();
}

// ---- the message box ----

void WndController::ShowPopupMsg(const std::string& key)
{
    NColorRoundedView* box = PopupMsgView();
    // Drops the fade still waiting from an earlier message, which would otherwise cut the new one
    // short.
    PDelayedCalls::CancelWithObject(this, kStartFadeOut, box);
    const QSize content = iContent->ContentSize();
    const QSize size = box->size();
    // In a content area 800 wide, a box 300 wide gets its left edge at (800 - 300) / 2 = 250.
    iContent->SetFrame(
        box,
        QRect(QPoint((content.width() - size.width()) / 2, (content.height() - size.height()) / 2), size));
    // It stays centred while the window is resized.
    iContent->SetMask(box, NDrawerContent::kMinXMargin | NDrawerContent::kMaxXMargin |
                               NDrawerContent::kMinYMargin | NDrawerContent::kMaxYMargin);
    iPopupMsgLabel->setText(QString::fromStdString(PLocalization::LookupUTF8(key.c_str())));
    ShowOpaque(box);
    PDelayedCalls::Perform(
        this, kStartFadeOut, kShownBeforeFade, [this, box] { StartFadeOut(box); }, box);
}

void WndController::ShowOverwriteWarningOnce()
{
    // The reminder appears only when warnExisting is stored as false; a missing value counts as
    // true and shows nothing. The flag is set only when the reminder is really shown, so a
    // preference changed later in the run still has its effect.
    if (sOverwriteWarned || UserDefaults::Standard().Bool("warnExisting", true)) return;
    sOverwriteWarned = true;
    ShowOverwriteWarning();
}

// ---- the badge of queued items ----

void WndController::ShowTQNotificationForBrowser(NFileBrowser* brws, int32_t count, bool download)
{
    QWidget* paneView = brws ? brws->iBrowserTab : nullptr;
    if (!paneView) return;
    NColorRoundedView* badge = NotifyView();
    PDelayedCalls::CancelWithObject(this, kStartFadeOut, badge);
    const QSize size = badge->size();
    const QPoint origin((paneView->width() - size.width()) / 2, (paneView->height() - size.height()) / 2);
    // The origin is in the pane's coordinates, so the badge has to be a child of that pane.
    // Changing the parent hides a widget, and ShowOpaque below brings it back.
    if (badge->parentWidget() != paneView) badge->setParent(paneView);
    badge->setGeometry(QRect(origin, QSize(NotifyWidthFor(count), size.height())));
    // Tag 1 is the count and tag 2 the arrow. In a US English locale 1500 reads "+1,500".
    if (auto* text = qobject_cast<QLabel*>(badge->ViewWithTag(1)))
        text->setText(QStringLiteral("+%1").arg(Grouped(count)));
    if (auto* image = qobject_cast<QLabel*>(badge->ViewWithTag(2))) {
        image->setObjectName(download ? QStringLiteral("download-32") : QStringLiteral("upload-32"));
        image->setPixmap(TransferImage(download, image));
    }
    ShowOpaque(badge);
    PDelayedCalls::Perform(
        this, kStartFadeOut, kShownBeforeFade, [this, badge] { StartFadeOut(badge); }, badge);
}

// ---- fades ----

void WndController::StopFade(SFade& fade)
{
    // An animation stopped before its end doesn't emit finished, so animationDidEnd won't run for
    // it and it has to be disposed of here.
    if (fade.animation) {
        fade.animation->stop();
        fade.animation->deleteLater();
    }
    // The view gets its full opacity back but isn't hidden; whether it stays on screen is left to
    // the caller.
    if (fade.view) OpacityOf(fade.view)->setOpacity(1);
    fade = SFade{};
}

// The slot must be empty or stopped beforehand. If a running fade were overwritten,
// animationDidEnd would no longer find it, and its view would stay shown at opacity 0.
void WndController::Fade(SFade& fade, QWidget* view)
{
    auto* animation = new QPropertyAnimation(OpacityOf(view), "opacity", this);
    animation->setDuration(kFadeMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, this,
            [this, animation] { animationDidEnd(animation); });
    fade = SFade{animation, view};
    animation->start();
}

void WndController::StartFadeOut(QWidget* view)
{
    if (!view) return;
    // One fade at a time: the other overlay goes at once rather than stay
    // on screen unfaded.
    QPointer<QWidget> previous = iAnimation.view;
    // StopFade empties the slot, which is why the view was copied first. When the same view fades
    // again it isn't hidden, and its fade starts over from full opacity.
    StopFade(iAnimation);
    if (previous && previous != view) previous->hide();
    Fade(iAnimation, view);
}

// Finds the slot that holds the ended animation. The view is hidden before its opacity is
// restored, so it doesn't flash up, and the slot is emptied so that a later StopFade doesn't touch
// the deleted animation.
void WndController::animationDidEnd(QPropertyAnimation* animation)
{
    for (SFade* fade : {&iAnimation, &iPopupAnim}) {
        if (fade->animation != animation) continue;
        if (fade->view) {
            fade->view->hide();
            OpacityOf(fade->view)->setOpacity(1);
        }
        *fade = SFade{};
    }
    animation->deleteLater();
}

// ---- the drag hint ----

void WndController::ShowPopupAfter(double seconds)
{
    // Scheduled under its own name so that ShowPopup can cancel it when it is called directly in
    // the meantime.
    PDelayedCalls::Perform(this, kShowPopup, seconds, [this] { ShowPopup(true); });
}

// Showing and hiding both use up the single turn of the run and both raise the stored count. A
// call with false therefore also keeps the hint from appearing later in the run.
void WndController::ShowPopup(bool show)
{
    if (!sDragHintAllowed) return;
    UserDefaults& defaults = UserDefaults::Standard();
    const int64_t asked = defaults.Integer("dragPopup", 0);
    // Stored counts 0 to 5 let the hint through: at 5 it is shown and 6 is stored, and at 6 it
    // stays away. Hiding isn't limited by the count.
    if (asked > 5 && show) return;
    defaults.SetInteger("dragPopup", asked + 1);
    PDelayedCalls::Cancel(this, kShowPopup);
    sDragHintAllowed = false;
    NColorRoundedView* hint = DndPopup();
    if (!show) {
        PDelayedCalls::Cancel(this, kFadeOutPopup);
        hint->hide();
        return;
    }
    QRect frame = iContent->Frame(hint);
    frame.moveLeft((iContent->ContentSize().width() - frame.width()) / 2);
    iContent->SetFrame(hint, frame);
    // The drag hint has its own slot, so a fade of the message box or badge doesn't end this one.
    StopFade(iPopupAnim);
    hint->raise();
    hint->show();
    PDelayedCalls::Perform(this, kFadeOutPopup, kDragHintShown, [this] { FadeOutPopup(); });
}

void WndController::FadeOutPopup()
{
    // There is nothing to fade if the hint was never made. Otherwise animationDidEnd hides it once
    // the fade is over.
    if (!iDnd) return;
    StopFade(iPopupAnim);
    Fade(iPopupAnim, iDnd);
}
