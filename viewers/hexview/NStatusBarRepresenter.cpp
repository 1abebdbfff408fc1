/*
 * Builds one line of text from the controller's selection, length, unreadable count and edit mode,
 * and puts it in a label whenever one of these is reported as changed. The text is worked out
 * afresh each time, so no state is kept here.
 */
#include "NStatusBarRepresenter.h"

#include <QLabel>

#include "NHexController.h"

namespace {

QString Bytes(uint64_t count)
{
    return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

} // namespace

QWidget* NStatusBarRepresenter::createView()
{
    auto* label = new QLabel;
    label->setContentsMargins(6, 0, 6, 0);
    label->setFixedHeight(int(kHeight));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Empty without a controller. Five bytes selected at 16 in a document of 200 read "5 bytes
// selected at offset 16 out of 200 bytes", followed by the edit mode; several ranges show their
// number instead of an offset.
QString NStatusBarRepresenter::statusText() const
{
    const NHexController* c = controller();
    if (!c) return {};
    const uint64_t length = c->contentsLength();
    const HFRange selection = c->selectionUnion();
    QString text;
    if (c->selectedRanges().size() > 1)
        text = QStringLiteral("%1 selected in %2 ranges out of %3")
                   .arg(Bytes(selection.length))
                   .arg(c->selectedRanges().size())
                   .arg(Bytes(length));
    else if (selection.length > 0)
        text = QStringLiteral("%1 selected at offset %2 out of %3")
                   .arg(Bytes(selection.length))
                   .arg(selection.location)
                   .arg(Bytes(length));
    else
        text = QStringLiteral("Offset %1 out of %2").arg(selection.location).arg(Bytes(length));
    if (c->unreadableByteCount() > 0)
        text += QStringLiteral(" \u2014 %1 unreadable").arg(Bytes(c->unreadableByteCount()));
    // The edit mode, whichever it is, so that typing holds no surprise.
    const int mode = c->editMode();
    // Any mode other than overwrite and read-only reads as Insert.
    text += mode == kHexOverwriteMode  ? QStringLiteral(" \u2014 Overwrite")
            : mode == kHexReadOnlyMode ? QStringLiteral(" \u2014 Read-only")
                                       : QStringLiteral(" \u2014 Insert");
    return text;
}

void NStatusBarRepresenter::controllerDidChange(uint32_t bits)
{
    // Checked first so that a notification does not create the view. The cast below relies on
    // createView returning a QLabel.
    if (!hasView()) return;
    if (bits & (kHexChangeSelection | kHexChangeContentLength | kHexChangeUnreadable |
                kHexChangeContentValue | kHexChangeEditMode))
        static_cast<QLabel*>(view())->setText(statusText());
}
