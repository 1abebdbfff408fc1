/*
 * Lets local files be dropped on a line edit and outlines the field while such a drag is over it.
 * The first path becomes the field's text, a second goes to the delegate for the opposite field,
 * and the delegate is then asked to check the folders. iDragIsOver links the drag handlers to the
 * painting.
 */
#include "NDropTextField.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "PallonModule.h"

NDropTextField::NDropTextField(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(true);
}

NDropTextField::~NDropTextField() = default;

QStringList NDropTextField::DroppedPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

void NDropTextField::dragEnterEvent(QDragEnterEvent* event)
{
    // The base handler is not called, so dragged plain text is refused too.
    if (DroppedPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Editing ends in the window before the drop.
    if (QWidget* focus = window()->focusWidget()) focus->clearFocus();
    iDragIsOver = true;
    update();
    // Reports a copy, so a source that also offers a move does not remove its files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void NDropTextField::dragMoveEvent(QDragMoveEvent* event)
{
    if (!iDragIsOver) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void NDropTextField::dragLeaveEvent(QDragLeaveEvent* event)
{
    iDragIsOver = false;
    update();
    event->accept();
}

void NDropTextField::dropEvent(QDropEvent* event)
{
    const QStringList paths = DroppedPaths(event->mimeData());
    if (!paths.isEmpty()) PerformDragOperation(paths);
    // A drop is not followed by a leave event, so the outline has to be cleared here.
    iDragIsOver = false;
    update();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void NDropTextField::PerformDragOperation(const QStringList& paths)
{
    // Needs at least one path. The opposite side goes first, so the check at the end runs after
    // both paths are handed over; a third path is ignored.
    if (paths.size() >= 2) SetOppositeTo(paths.at(1));
    setText(paths.first());
    CheckComparedFolders();
}

void NDropTextField::SetOppositeTo(const QString& path)
{
    if (iDelegate) iDelegate->SetOppositeTo(this, path);
}

void NDropTextField::CheckComparedFolders()
{
    if (iDelegate) iDelegate->CheckComparedFolders();
}

void NDropTextField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!iDragIsOver) return;
    QPainter painter(this);
    painter.save();
    // A 5-point line on the bounds: half of it shows inside the field.
    painter.setPen(QPen(QColor::fromRgbF(0.58f, 0.77f, 1.0f), 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()));
    painter.restore();
}
