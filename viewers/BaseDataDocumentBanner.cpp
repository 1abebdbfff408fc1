// The hex document's banner slot: one operation view at a time in a strip at
// the top of the container, sliding in and out, with the focus moved into it
// and back, and the running operations in the window title.
#include "BaseDataDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>

#include "HFDocumentOperationView.h"
#include "MyDocumentWindowController.h"
#include "hexview/NHexController.h"
#include "hexview/NLayoutRepresenter.h"
#include "hexview/NRepresenter.h"

namespace {

// Seconds for a full slide, in or out; animateBanner measures progress against this time, not
// against a count of ticks.
constexpr double kBannerSlideSeconds = 0.15;
// Integer division gives 16 ms, so a slide takes about nine ticks. A late tick makes the motion
// coarser but not longer.
constexpr int kBannerStepMs = 1000 / 60;

double MonotonicSeconds()
{
    // The clock starts at the first call. The second added to the result matters because
    // iBannerStartTime uses 0 to mean that a slide has not had its first step.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return double(clock.nsecsElapsed()) / 1e9 + 1; // never 0
}

// Null on either side gives false. The view is compared with the ancestor as well, because
// isAncestorOf is false for a widget and itself.
bool IsInside(const QWidget* view, const QWidget* ancestor)
{
    return view && ancestor && (view == ancestor || ancestor->isAncestorOf(view));
}

} // namespace

// Replaceable clock in seconds. A replacement that stays at 0 would never mark a slide as started,
// so the height would not move on.
std::function<double()> BaseDataDocument::sBannerClock = MonotonicSeconds;

HFDocumentOperationView* BaseDataDocument::newOperationViewForNibName(const QString& name,
                                                                      const QString& displayName)
{
    Q_ASSERT(!name.isEmpty());
    auto* view = HFDocumentOperationView::viewWithNibNamed(name, this);
    view->setDisplayName(displayName);
    const int width = iContainerView ? iContainerView->width() : view->width();
    view->resize(width, view->height());
    // A view in the banner shows its own progress, so only a view outside it refreshes the title
    // for each progress change. A change of running state refreshes the title for both.
    connect(view, &HFDocumentOperationView::progressChanged, this, [this, view] {
        if (view != iOperationView) updateDocumentWindowTitle();
    });
    connect(view, &HFDocumentOperationView::operationIsRunningChanged, this,
            [this] { updateDocumentWindowTitle(); });
    return view;
}

// Splits the container between the banner and the hex view below it. The operation view is aligned
// to the banner's bottom edge: at banner height 10 and view height 40 its y is -30, so its lowest
// 10 pixels show and it seems to slide down from above.
void BaseDataDocument::layoutContainer()
{
    if (!iContainerView) return;
    const QRect bounds = iContainerView->rect();
    const int h = iBannerView ? iBannerView->height() : 0;
    if (iBannerView) {
        iBannerView->setGeometry(bounds.x(), bounds.y(), bounds.width(), h);
        if (iOperationView && iOperationView->parentWidget() == iBannerView)
            iOperationView->setGeometry(0, h - iOperationView->height(), bounds.width(),
                                        iOperationView->height());
    }
    if (iLayoutRepresenter && iLayoutRepresenter->hasView())
        iLayoutRepresenter->view()->setGeometry(bounds.x(), bounds.y() + h, bounds.width(),
                                                bounds.height() - h);
}

// Replaces the timer of an earlier slide. Each tick passes its own timer along, so animateBanner
// can tell whether the slide that ends belongs to the current timer.
void BaseDataDocument::StartBannerTimer()
{
    if (iBannerResizeTimer) iBannerResizeTimer->deleteLater();
    auto* timer = new QTimer(this);
    timer->setInterval(kBannerStepMs);
    connect(timer, &QTimer::timeout, this, [this, timer] { animateBanner(timer); });
    iBannerResizeTimer = timer;
    timer->start();
}

// Needs a container and an empty banner slot. It only sets the state and starts the timer; showing
// the banner and moving the focus happen in the first step of animateBanner.
void BaseDataDocument::prepareBannerWithView(HFDocumentOperationView* view, QWidget* targetFirstResponder)
{
    Q_ASSERT(view && !iOperationView);
    if (!view || iOperationView || !iContainerView) return;
    iOperationView = view;
    iBannerTargetHeight = view->defaultHeight();
    if (!iBannerView) {
        iBannerView = new QWidget(iContainerView);
        iBannerView->setObjectName(QStringLiteral("bannerView"));
        iBannerView->setGeometry(0, 0, iContainerView->width(), 0);
    }
    // Zero makes the first tick take the start time, so a delay before that tick does not shorten
    // the slide.
    iBannerStartTime = 0;
    iBannerIsShown = true;
    iBannerGrowing = true;
    iTargetFirstResponderInBanner = targetFirstResponder;
    if (view->width() != iContainerView->width()) view->resize(iContainerView->width(), view->height());
    // Qt hides a widget when its parent changes, which is why animateBanner shows the view along
    // with the banner.
    view->setParent(iBannerView);
    StartBannerTimer();
    updateDocumentWindowTitle();
}

// One step of a slide in either direction. With a target height of 40 and 0.05 s gone, the
// fraction is 1/3: a growing banner gets 13 pixels, a closing one, at 2/3, gets 27.
void BaseDataDocument::animateBanner(QTimer* timer)
{
    const double now = sBannerClock();
    if (iBannerStartTime == 0) iBannerStartTime = now;
    double fraction = std::clamp((now - iBannerStartTime) / kBannerSlideSeconds, 0.0, 1.0);
    if (!iBannerGrowing) fraction = 1 - fraction;
    if (!iBannerView || !iContainerView) return;
    if (iBannerGrowing) {
        if (!iBannerView->isVisible()) {
            iBannerView->show();
            iBannerView->raise();
            if (iOperationView) iOperationView->show();
        }
        if (iTargetFirstResponderInBanner) {
            QWidget* focus = iWindow ? iWindow->focusWidget() : nullptr;
            // Focus already in the banner is not saved, or closing the banner would try to give
            // the focus back to a view that is going away.
            if (!IsInside(focus, iBannerView)) iSavedFirstResponder = focus;
            iTargetFirstResponderInBanner->setFocus(Qt::OtherFocusReason);
            iTargetFirstResponderInBanner = nullptr;
        }
    }
    const int h = int(std::lround(iBannerTargetHeight * fraction));
    iBannerView->resize(iContainerView->width(), h);
    layoutContainer();
    if ((iBannerGrowing && fraction >= 1) || (!iBannerGrowing && fraction <= 0)) {
        // The timer is cleared before finishedAnimation, because a command run there may start the
        // next slide and set a new timer. hideBannerImmediately passes null, having dropped the
        // timer itself.
        if (timer && timer == iBannerResizeTimer) {
            iBannerResizeTimer->stop();
            iBannerResizeTimer->deleteLater();
            iBannerResizeTimer = nullptr;
        }
        finishedAnimation();
    }
}

void BaseDataDocument::finishedAnimation()
{
    if (iBannerGrowing) {
        // The command is taken out of the member before it runs, so it runs once and may set a
        // successor.
        if (auto command = std::exchange(iCommandToRunAfterBannerPrepared, nullptr)) command();
        return;
    }
    iBannerIsShown = false;
    if (iOperationView) {
        iOperationView->hide();
        // Without a parent the operation view outlives the banner widget deleted below and can be
        // shown again later.
        iOperationView->setParent(nullptr);
    }
    if (iBannerView) iBannerView->deleteLater();
    iBannerView = nullptr;
    iOperationView = nullptr;
    updateDocumentWindowTitle();
    layoutContainer();
    // This comes last: the command may call prepareBannerWithView, which refuses to work until
    // iOperationView is null.
    if (auto command = std::exchange(iCommandToRunAfterBannerIsDoneHiding, nullptr)) command();
}

// Slides the banner out and runs the command, which may be null, at the end. A call during a slide
// out replaces the command still waiting.
void BaseDataDocument::hideBannerFirstThenDo(std::function<void()> command)
{
    Q_ASSERT(iBannerIsShown);
    if (!iBannerIsShown) return;
    iBannerGrowing = false;
    iBannerStartTime = 0;
    // The slide starts from the present height, so a banner only 13 pixels open closes from 13
    // without first jumping to its full height.
    iBannerTargetHeight = iBannerView ? iBannerView->height() : 0;
    iCommandToRunAfterBannerIsDoneHiding = std::move(command);
    if (iWindow && IsInside(iWindow->focusWidget(), iBannerView)) restoreFirstResponderToSavedResponder();
    StartBannerTimer();
}

void BaseDataDocument::hideBannerImmediately()
{
    Q_ASSERT(iBannerIsShown);
    if (!iBannerIsShown) return;
    iBannerGrowing = false;
    iBannerStartTime = 0;
    iBannerTargetHeight = iBannerView ? iBannerView->height() : 0;
    if (iWindow && IsInside(iWindow->focusWidget(), iBannerView)) restoreFirstResponderToSavedResponder();
    if (iBannerResizeTimer) {
        iBannerResizeTimer->stop();
        iBannerResizeTimer->deleteLater();
        iBannerResizeTimer = nullptr;
    }
    // The slide's steps run here, so the banner is gone on return.
    QElapsedTimer elapsed;
    elapsed.start();
    while (iBannerIsShown) {
        // A clock that stands still (a test's) ends the slide after its time.
        if (elapsed.elapsed() > 2 * kBannerSlideSeconds * 1000) iBannerStartTime = -1e9;
        // finishedAnimation clears iBannerIsShown at height 0, which ends this loop.
        animateBanner(nullptr);
        // No event loop runs between these steps, so each one is painted at once.
        if (iWindow) iWindow->repaint();
    }
}

// Only the save view holds on to the banner; any other view may be replaced.
bool BaseDataDocument::canSwitchToNewBanner() const
{
    return !iOperationView || iOperationView != iSaveView;
}

void BaseDataDocument::saveFirstResponderIfNotInBannerAndThenSetItTo(QWidget* view)
{
    QWidget* focus = iWindow ? iWindow->focusWidget() : nullptr;
    // With no focus widget, the earlier saved one is kept.
    if (focus && !IsInside(focus, iBannerView)) iSavedFirstResponder = focus;
    if (view) view->setFocus(Qt::OtherFocusReason);
}

// Tries the saved view first, then the other representers' views in this window, and focuses the
// first that is enabled and accepts focus. The saved pointer is only compared, so a view that is
// no longer among the representers is passed over.
void BaseDataDocument::restoreFirstResponderToSavedResponder()
{
    if (!iWindow) return;
    std::vector<QWidget*> views;
    for (NRepresenter* representer : representers()) {
        if (!representer || !representer->hasView()) continue;
        QWidget* view = representer->view();
        if (view->window() != iWindow) continue;
        if (view == iSavedFirstResponder)
            views.insert(views.begin(), view);
        else
            views.push_back(view);
    }
    for (QWidget* view : views)
        if (view->focusPolicy() != Qt::NoFocus && view->isEnabled()) {
            view->setFocus(Qt::OtherFocusReason);
            return;
        }
    if (QWidget* focus = iWindow->focusWidget()) focus->clearFocus();
    iWindow->setFocus(Qt::OtherFocusReason);
}

std::vector<HFDocumentOperationView*> BaseDataDocument::runningOperationViews() const
{
    std::vector<HFDocumentOperationView*> running;
    // The cast gives the list one element type, since the find view's class is a derived one.
    // Views not yet created are null and skipped.
    for (HFDocumentOperationView* view :
         {static_cast<HFDocumentOperationView*>(iFindReplaceView.data()), iMoveSelectionByView.data(),
          iJumpToOffsetView.data(), iSaveView.data()})
        if (view && view->operationIsRunning()) running.push_back(view);
    return running;
}

void BaseDataDocument::cancelOperation()
{
    if (iBannerIsShown)
        hideBannerFirstThenDo(nullptr);
    else
        QApplication::beep();
}
