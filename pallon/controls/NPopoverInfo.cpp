/*
 * Builds a popup frame with a wrapped message and a check box, and stores the box's state when the
 * frame is hidden. The static ShowInfo checks the default before creating anything, then records
 * the key, fills in the message and places the frame. Hiding it leads through hideEvent to
 * popoverWillClose and then popoverDidClose, once per object.
 */
#include "NPopoverInfo.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "PLDefaults.h"
#include "PLStrings.h"

NPopoverInfo::NPopoverInfo(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("PopoverInfo"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    iMessage = new QLabel(this);
    iMessage->setObjectName(QStringLiteral("iMessage"));
    iMessage->setWordWrap(true);
    iMessage->setMaximumWidth(320);
    iDontShowBtn = new QCheckBox(PLLocalized(QStringLiteral("dontShowInfo")), this);
    iDontShowBtn->setObjectName(QStringLiteral("iDontShowBtn"));
    layout->addWidget(iMessage);
    layout->addWidget(iDontShowBtn);
}

NPopoverInfo::~NPopoverInfo() = default;

NPopoverInfo* NPopoverInfo::ShowInfo(const QString& message, QWidget* view, const QRect& rect,
                                     const QString& dontShow)
{
    if (PLDefaults::Shared().Bool(dontShow)) return nullptr;
    auto* popover = new NPopoverInfo(view ? view->window() : nullptr);
    popover->iDontShow = dontShow;
    popover->ShowInfo(message, view, rect);
    return popover;
}

void NPopoverInfo::ShowInfo(const QString& message, QWidget* view, const QRect& rect)
{
    iMessage->setText(message);
    // The size has to follow the new text before width() is used below to centre the frame.
    adjustSize();
    QPoint at = view ? view->mapToGlobal(QPoint(rect.center().x(), rect.bottom() + 1)) : QPoint();
    at.rx() -= width() / 2;
    move(at);
    show();
}

void NPopoverInfo::popoverWillClose()
{
    // A popover without a key stores nothing.
    if (!iDontShow.isEmpty()) PLDefaults::Shared().SetBool(iDontShow, iDontShowBtn->isChecked());
}

void NPopoverInfo::popoverDidClose()
{
    // Deferred because hideEvent of this same object is still running.
    deleteLater();
}

void NPopoverInfo::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // A later hide must not store the state or request deletion again.
    if (iClosed) return;
    iClosed = true;
    popoverWillClose();
    popoverDidClose();
}
