#include "NDemo.h"

#include <algorithm>
#include <deque>

#include <QFrame>
#include <QPalette>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "Localization.h"
#include "NPrefs.h"

namespace {

// A large view (a list) is one the tip can stand inside.
bool IsLarge(const QWidget* view, const QSize& tip)
{
    return view->height() > 3 * tip.height() && view->width() > tip.width();
}

// Where the tip of a view lives: inside a large view's parent, so that it
// leaves with the view's page (a tab); otherwise in the window.
QWidget* TipHost(QWidget* view, const QSize& tip)
{
    return IsLarge(view, tip) && view->parentWidget() ? view->parentWidget() : view->window();
}

// Beside the view, kept inside its host: above a control (below it when
// there is no room above), its left edge at the control's; inside a large
// view along its lower edge, clear of the controls above it.
QPoint TipPlace(QWidget* view, QWidget* host, const QSize& size)
{
    const QPoint topLeft = view->mapTo(host, QPoint(0, 0));
    const bool large = IsLarge(view, size);
    const int x = std::clamp(topLeft.x() + (large ? 8 : 0), 0, std::max(0, host->width() - size.width()));
    if (large) return {x, topLeft.y() + view->height() - size.height() - 8};
    const int above = topLeft.y() - size.height() - 4;
    if (above >= 0) return {x, above};
    const int below = topLeft.y() + view->height() + 4;
    if (below + size.height() <= host->height()) return {x, below};
    // No room above or below: beside it, never over it.
    const int right = topLeft.x() + view->width() + 4;
    const int side =
        right + size.width() <= host->width() ? right : std::max(0, topLeft.x() - size.width() - 4);
    return {side, std::clamp(topLeft.y(), 0, std::max(0, host->height() - size.height()))};
}

// One tip at a time: the one showing, and those due meanwhile.
QPointer<NDemo> gShowing;
std::deque<QPointer<NDemo>> gWaiting;

} // namespace

NDemo* NDemo::ShowDemo(uint64_t bit, QWidget* view, NPrefs* prefs)
{
    auto* demo = new NDemo(prefs);
    demo->iAutoRelease = true;
    // A tip still due goes with the control it names.
    demo->setParent(view);
    QTimer::singleShot(1000, demo,
                       [demo, bit, anchor = QPointer<QWidget>(view)] { demo->Offer(bit, anchor); });
    return demo;
}

QString NDemo::TipText(uint64_t bit)
{
    const char* key = nullptr;
    switch (bit) {
    case kTipFavorites:
        key = "DemoFavorites";
        break;
    case kTipAddressBook:
        key = "DemoAddressBook";
        break;
    case kTipTransferManager:
        key = "DemoTransferManager";
        break;
    case kTipResizeMarker:
        key = "DemoResizeMarker";
        break;
    default:
        return {};
    }
    return QString::fromStdString(PLocalization::LookupUTF8(key));
}

NDemo::NDemo(NPrefs* prefs) : iPrefs(prefs) {}

NDemo::~NDemo()
{
    if (iPopover) disconnect(iPopover, nullptr, this, nullptr);
    delete iPopover;
    if (gShowing == this) LeaveTheStage();
}

void NDemo::Offer(uint64_t bit, QWidget* view)
{
    if (gShowing && gShowing != this && gShowing->iPopover) {
        iDemoNumber = bit;
        iWaitingView = view;
        gWaiting.emplace_back(this);
        return;
    }
    ShowPopoverWith(bit, view);
}

void NDemo::LeaveTheStage()
{
    gShowing = nullptr;
    while (!gWaiting.empty()) {
        QPointer<NDemo> next = gWaiting.front();
        gWaiting.pop_front();
        if (!next) continue;
        QTimer::singleShot(500, next, [next] { next->Offer(next->iDemoNumber, next->iWaitingView); });
        return;
    }
}

void NDemo::ShowPopoverWith(uint64_t bit, QWidget* view)
{
    // A view that left its window or is hidden meanwhile gets no tip; its
    // bit stays.
    if (!view || view->isWindow() || !view->window()->isVisible() || !view->isVisible()) {
        if (iAutoRelease) deleteLater();
        return;
    }
    iDemoNumber = bit;
    const QString text = TipText(bit);
    if (text.isEmpty()) {
        PopoverDidClose();
        return;
    }
    // A frame inside the anchor's window, above the other views: no window
    // of its own, so it never takes the focus or stands in for a question.
    // A list's tip stays with the list's page.
    iPopover = new QFrame(view->window());
    iPopover->setObjectName("DemoTip");
    iPopover->setFrameShape(QFrame::Box);
    iPopover->setAutoFillBackground(true);
    iPopover->setBackgroundRole(QPalette::ToolTipBase);
    iPopover->setForegroundRole(QPalette::ToolTipText);
    auto* layout = new QHBoxLayout(iPopover);
    auto* label = new QLabel(text, iPopover);
    label->setWordWrap(true);
    label->setMinimumWidth(220);
    label->setForegroundRole(QPalette::ToolTipText);
    layout->addWidget(label, 1);
    auto* close = new QToolButton(iPopover);
    close->setObjectName("DemoClose");
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    layout->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QToolButton::clicked, this, &NDemo::ClosePopover);
    iPopover->adjustSize();
    QWidget* host = TipHost(view, iPopover->size());
    if (host != iPopover->parentWidget()) iPopover->setParent(host);
    iPopover->move(TipPlace(view, host, iPopover->size()));
    iPopover->raise();
    iPopover->show();
    gShowing = this;
    // A tip that goes with its window makes way for the next, and a tip
    // shown on its own goes with it.
    connect(iPopover, &QObject::destroyed, this, [this] {
        if (gShowing == this) LeaveTheStage();
        if (iAutoRelease) deleteLater();
    });
}

void NDemo::ClosePopover()
{
    if (!iPopover) return;
    iPopover->hide();
    PopoverDidClose();
}

void NDemo::PopoverDidClose()
{
    // The program's preferences as they are when the tip closes.
    if (NPrefs* prefs = iPrefs ? iPrefs : NPrefs::Shared()) prefs->SetDontShowDemo(iDemoNumber);
    if (iPopover) {
        iPopover->deleteLater();
        iPopover = nullptr;
    }
    if (gShowing == this) LeaveTheStage();
    if (iAutoRelease) QTimer::singleShot(500, this, &QObject::deleteLater);
}
