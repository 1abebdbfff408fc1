/*
 * Passes dragged file paths to its owner's callbacks and turns the answers into a copy action and
 * a highlight. iAccept decides on entry and again at the drop, then iDrop takes the paths; an
 * unset callback refuses.
 */
#include "NDnDView.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

NDnDView::NDnDView(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
}

NDnDView::~NDnDView()
{
    if (iDestroyed) iDestroyed();
}

QStringList NDnDView::PathsOf(const QMimeData* data)
{
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    // A URL that is not a local file leaves an empty string, so the list keeps one entry per URL
    // and the owner can notice it.
    for (const QUrl& url : data->urls())
        paths.append(url.isLocalFile() ? url.toLocalFile() : QString());
    return paths;
}

void NDnDView::dragEnterEvent(QDragEnterEvent* event)
{
    const bool ok = iAccept && iAccept(PathsOf(event->mimeData()));
    if (ok) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    iShouldDrawFocusRing = ok;
    update();
}

void NDnDView::dragLeaveEvent(QDragLeaveEvent*)
{
    iShouldDrawFocusRing = false;
    update();
}

void NDnDView::dropEvent(QDropEvent* event)
{
    iShouldDrawFocusRing = false;
    update();
    const QStringList paths = PathsOf(event->mimeData());
    if (iAccept && iAccept(paths) && iDrop && iDrop(paths)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void NDnDView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!iShouldDrawFocusRing) return;
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), 3);
    painter.setPen(pen);
    // drawRect reaches one pixel past the width it is given, so the far edges move by 3: at width
    // 100 the lines centre on 2 and 97.
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
}

void NDnDView::closeEvent(QCloseEvent* event)
{
    if (iWillClose) iWillClose();
    QWidget::closeEvent(event);
}
