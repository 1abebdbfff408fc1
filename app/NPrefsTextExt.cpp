/*
 * Shows the list of text extensions in a label and lets it be edited in a pop-over under a button.
 * The editing field lives in iViewCtrl, a single widget that moves into a fresh frame when the
 * pop-over opens and back to the box when it closes. Its text therefore outlasts the pop-over, and
 * Store can read it at any time. Fill must come before Store, which would otherwise write an empty
 * list.
 */
#include "NPrefsTextExt.h"

#include <QEvent>
#include <functional>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "NFormat.h"
#include "NPrefs.h"

namespace {

// A popup frame that reports its closing.
class PopoverFrame : public QFrame {
public:
    PopoverFrame(QWidget* parent, std::function<void()> closed)
        : QFrame(parent, Qt::Popup), iClosed(std::move(closed))
    {
        setFrameShape(QFrame::StyledPanel);
        setObjectName("iPopover");
    }

protected:
    // However the popup is closed, by a click outside it or by close(), it ends up hidden, so this
    // one place catches every closing.
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        if (auto closed = std::move(iClosed)) closed();
    }

private:
    std::function<void()> iClosed;
};

} // namespace

NPrefsTextExt::NPrefsTextExt(NPrefs& prefs, QWidget* parent) : QWidget(parent), iPrefs(prefs)
{
    iTxtExtLabel = new QLabel(this);
    iTxtExtLabel->setObjectName("iTxtExtLabel");
    iTxtExtLabel->setWordWrap(true);
    // A wrapped label's own minimum is one word per line: the window, sized
    // to its pane, would grow taller than the screen. Its height follows its
    // width instead.
    iTxtExtLabel->setMinimumSize(360, iTxtExtLabel->fontMetrics().height());
    iTxtExtBtn = new QPushButton(L("TxtExtEdit"), this);
    iTxtExtBtn->setObjectName("iTxtExtBtn");
    connect(iTxtExtBtn, &QPushButton::clicked, this, [this] { ModifyTextExt(iTxtExtBtn); });

    iViewCtrl = new QWidget(this);
    iViewCtrl->setObjectName("iViewCtrl");
    iViewCtrl->hide();
    iAsText = new QLineEdit(iViewCtrl);
    iAsText->setObjectName("iAsText");
    iAsText->setMinimumWidth(420);
    auto* content = new QVBoxLayout(iViewCtrl);
    content->addWidget(new QLabel(L("TxtExtPrompt"), iViewCtrl));
    content->addWidget(iAsText);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(iTxtExtLabel, 1);
    layout->addWidget(iTxtExtBtn, 0, Qt::AlignTop);
}

NPrefsTextExt::~NPrefsTextExt()
{
    // Closing here runs popoverDidClose while the box's members still exist, and brings the
    // content back to be deleted with the box.
    if (iPopover) iPopover->close();
}

void NPrefsTextExt::Fill()
{
    const QString list = QString::fromStdString(iPrefs.AsText());
    iTxtExtLabel->setText(list);
    iAsText->setText(list);
}

void NPrefsTextExt::Store()
{
    iPrefs.SetAsText(iAsText->text().toStdString());
}

void NPrefsTextExt::ModifyTextExt(QWidget* sender)
{
    // There is only one content widget, so a second frame would take it away from the first.
    if (iPopover) return;
    iPopover = new PopoverFrame(this, [this] { popoverDidClose(); });
    auto* layout = new QVBoxLayout(iPopover);
    layout->setContentsMargins(6, 6, 6, 6);
    iViewCtrl->setParent(iPopover);
    layout->addWidget(iViewCtrl);
    // A widget is hidden by setParent and has to be shown again; adjustSize can then count it in.
    iViewCtrl->show();
    iPopover->adjustSize();
    iPopover->move(sender->mapToGlobal(QPoint(0, sender->height())));
    iPopover->show();
    popoverDidShow();
}

void NPrefsTextExt::popoverDidShow()
{
    iAsText->setFocus();
    // With the cursor at the end, typing adds to the list.
    if (!iAsText->text().isEmpty()) iAsText->setCursorPosition(iAsText->text().size());
}

void NPrefsTextExt::popoverDidClose()
{
    // The content stays for the next pop-over; the frame goes.
    iViewCtrl->hide();
    // The content must leave before the frame is deleted, since a frame deletes its children and
    // iAsText would go with it.
    iViewCtrl->setParent(this);
    // This runs inside the frame's own hideEvent, so the frame may not be deleted on the spot.
    if (iPopover) iPopover->deleteLater();
    // Cleared at once, without waiting for the deletion, so that the next click can open a new
    // pop-over.
    iPopover = nullptr;
    iTxtExtLabel->setText(QString::fromStdString(iPrefs.AsText()));
}
