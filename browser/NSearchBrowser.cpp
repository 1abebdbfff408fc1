/*
 * Passes text both ways between the field and its bound pane: typing goes through Action to the
 * pane, binding loads the pane's filter. Focus events tell the owner which pane is current.
 */
#include "browser/NSearchBrowser.h"

#include <optional>

#include "browser/NFileBrowser.h"

NSearchBrowser::NSearchBrowser(QWidget* parent) : QLineEdit(parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QLineEdit::textChanged, this, [this] { Action(); });
}

NFileBrowser* NSearchBrowser::iBrowser() const
{
    return iPane;
}

void NSearchBrowser::setIBrowser(NFileBrowser* pane)
{
    if (pane == iPane) return;
    iPane = pane;
    setFocusPolicy(pane ? Qt::StrongFocus : Qt::NoFocus);
    if (!pane) {
        if (hasFocus()) clearFocus();
        return;
    }
    // Without the block, showing the pane's filter would run Action and set that same filter
    // again.
    QSignalBlocker block(this);
    setText(pane->iFilterString());
}

void NSearchBrowser::Action()
{
    // An emptied field removes the filter instead of setting an empty one.
    if (iPane) iPane->setIFilterString(text().isEmpty() ? std::nullopt : std::optional<QString>(text()));
}

void NSearchBrowser::focusInEvent(QFocusEvent* event)
{
    if (!iPane) {
        clearFocus();
        return;
    }
    if (iOwner) iOwner->BecomeFirstResponder(iPane);
    QLineEdit::focusInEvent(event);
}

void NSearchBrowser::focusOutEvent(QFocusEvent* event)
{
    // The pane of the field stays the current one: its opposite resigns.
    if (iPane && iOwner && iPane->iOppositeBrowser) iOwner->ResignFirstResponder(iPane->iOppositeBrowser);
    QLineEdit::focusOutEvent(event);
}
