/*
 * Shows one file in a label, as a picture fitted to the label's size or, when no picture can be
 * read, as the file's icon; a resize runs Fill again while a picture is shown.
 */
#include "NQLView.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QResizeEvent>

#include "platform/ui/PImagePreview.h"

NQLView::NQLView(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("QuickLookView"));
    setAlignment(Qt::AlignCenter);
    // Without this the pixmap would set the smallest size, and the view could not shrink.
    setMinimumSize(1, 1);
}

void NQLView::SetPreviewItem(const QString& path)
{
    iPath = path;
    Fill();
}

void NQLView::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (iPicture && event->oldSize() != event->size()) Fill();
}

void NQLView::Fill()
{
    iPicture = false;
    clear();
    if (iPath.isEmpty()) return;
    const QFileInfo info(iPath);
    if (info.isFile()) {
        // A view that is still 1 by 1 asks for 64 by 64.
        const QImage image = PImagePreview::ReadScaled(iPath, size().expandedTo(QSize(64, 64)));
        if (!image.isNull()) {
            setPixmap(QPixmap::fromImage(image));
            iPicture = true;
            return;
        }
    }
    setPixmap(QFileIconProvider().icon(info).pixmap(128, 128));
}
