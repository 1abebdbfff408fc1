#include "NDemo.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "Localization.h"
#include "NPrefs.h"

NDemo* NDemo::ShowDemo(uint64_t bit, QWidget* view, NPrefs* prefs)
{
    auto* demo = new NDemo(prefs);
    demo->iAutoRelease = true;
    QTimer::singleShot(1000, demo, [demo, bit, anchor = QPointer<QWidget>(view)] {
        demo->ShowPopoverWith(bit, anchor.data());
    });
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

NDemo::NDemo(NPrefs* prefs) : iPrefs(prefs ? prefs : NPrefs::Shared()) {}

NDemo::~NDemo()
{
    delete iPopover;
}

void NDemo::ShowPopoverWith(uint64_t bit, QWidget* view)
{
    // A view that left its window meanwhile gets no tip; its bit stays.
    if (!view || view->isWindow() || !view->window()->isVisible()) {
        if (iAutoRelease) deleteLater();
        return;
    }
    iDemoNumber = bit;
    const QString text = TipText(bit);
    if (text.isEmpty()) {
        PopoverDidClose();
        return;
    }
    iPopover = new QFrame(view->window(), Qt::ToolTip | Qt::FramelessWindowHint);
    iPopover->setObjectName("DemoTip");
    iPopover->setFrameShape(QFrame::Box);
    auto* layout = new QHBoxLayout(iPopover);
    auto* label = new QLabel(text, iPopover);
    label->setWordWrap(true);
    label->setMinimumWidth(220);
    layout->addWidget(label, 1);
    auto* close = new QToolButton(iPopover);
    close->setObjectName("DemoClose");
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    layout->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QToolButton::clicked, this, &NDemo::ClosePopover);
    iPopover->adjustSize();
    // Above the view, its left edge at the view's.
    const QPoint topLeft = view->mapToGlobal(QPoint(0, 0));
    iPopover->move(topLeft.x(), std::max(0, topLeft.y() - iPopover->height() - 4));
    iPopover->show();
}

void NDemo::ClosePopover()
{
    if (!iPopover) return;
    iPopover->hide();
    PopoverDidClose();
}

void NDemo::PopoverDidClose()
{
    if (iPrefs) iPrefs->SetDontShowDemo(iDemoNumber);
    if (iPopover) {
        iPopover->deleteLater();
        iPopover = nullptr;
    }
    if (iAutoRelease) QTimer::singleShot(500, this, &QObject::deleteLater);
}
