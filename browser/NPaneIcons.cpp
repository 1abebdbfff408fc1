/*
 * Gives each row an ordinary icon at once and swaps in a thumbnail later. IconFor stores the icon
 * in the row and queues suitable pictures; when the timer fires, StartIconTask hands the whole
 * queue to one detached thread. That thread works on QImage alone, since QPixmap belongs to the
 * GUI thread, and posts its results to the application object's thread. SetIcons then updates the
 * rows that still exist and has the pane redraw them. The worker does not touch the queue, the
 * counters or the folder cache, so they carry no lock.
 */
#include "NPaneIcons.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>

#include <thread>

#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "engine/FileInfoClass.h"
#include "localtools/NMacFS.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PImagePreview.h"
#include "services/NPrefs.h"

using tarvo::foundation::UserDefaults;

namespace {
constexpr int kStartDelayMs = 100;

// Callers hold a raw pointer, so the owning pointer is looked up in the parent's child list, first
// at iRowIndex and then by a full search in case that index is stale. A row without a parent or
// loaded siblings gives an empty pointer, and SetIcons drops its result.
std::weak_ptr<NFileBrowserRow> Shared(NFileBrowserRow* row)
{
    const NRowArray* siblings = row->pParent ? row->pParent->LoadedChildren() : nullptr;
    if (siblings == nullptr) return {};
    const size_t at = size_t(row->iRowIndex);
    if (at < siblings->size() && (*siblings)[at].get() == row) return (*siblings)[at];
    for (const NRowPtr& candidate : *siblings)
        if (candidate.get() == row) return candidate;
    return {};
}

QColor ToColor(const NColor& c)
{
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
}

bool IsPicture(const QString& path)
{
    static const QMimeDatabase db;
    // MatchExtension decides by the file name alone, so drawing a cell does not read file
    // contents.
    const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.name().startsWith(QLatin1String("image/")) ||
           type.inherits(QStringLiteral("application/pdf"));
}
} // namespace

NPaneIcons::NPaneIcons(NFileBrowser* pane, QObject* parent) : QObject(parent), iPane(pane)
{
    iStart.setSingleShot(true);
    connect(&iStart, &QTimer::timeout, this, [this] { StartIconTask(); });
}

QColor NPaneIcons::TextColorFor(uint32_t attributes)
{
    NPrefs* prefs = NPrefs::Shared();
    if (prefs == nullptr) return {};
    if (attributes & WENX_ATTR_HIDDEN) return ToColor(prefs->HiddenColor());
    if (attributes & WENX_ATTR_LINK) return ToColor(prefs->LinkColor());
    if (attributes & WENX_ATTR_ZIPTYPE) return ToColor(prefs->ZipColor());
    if (attributes & WENX_ATTR_PACKED) return ToColor(prefs->PackedColor());
    return {};
}

bool NPaneIcons::ThumbnailsAllowedIn(const QString& folder)
{
    // Just the last folder is remembered, which is enough while rows of one folder are drawn in
    // succession. An empty name is refused and does not count as a cache hit.
    if (folder == iAllowedFolder && !folder.isEmpty()) return iAllowed;
    iAllowedFolder = folder;
    iAllowed = !folder.isEmpty() && !NMacFS::IsEjectable(folder);
    return iAllowed;
}

QIcon NPaneIcons::IconFor(NFileBrowserRow* row)
{
    if (!row->iIcon.isNull()) return row->iIcon;
    const FileInfoClass* record = row->iItemID();
    QIcon icon;
    if (record && iPane->Type() == BT_LOCAL && !(record->iAttrib & WENX_ATTR_PACKED) &&
        record->iPath.GetLength()) {
        const QString path = QString::fromUtf8(record->iPath.Value);
        const int mode = int(UserDefaults::Standard().Integer("picturePreview", 2));
        const int tags = int(UserDefaults::Standard().Integer("colorTags", 2));
        const QColor color = record->HasColor() ? NMacFS::IntToNSColor(record->GetColor()) : QColor();
        icon = NFileBrowser::GetRemoteIcon(record);
        const QFileInfo info(path);
        if (mode != 0 && path != QLatin1String("/") && info.isFile() && IsPicture(path) &&
            ThumbnailsAllowedIn(info.path())) {
            iQueue.push_back({path, Shared(row), color});
            // Starting a running timer restarts it, so a burst of new rows ends up in one batch.
            iStart.start(kStartDelayMs);
        }
        if (color.isValid()) {
            if (tags == 1)
                icon = QIcon(QPixmap::fromImage(AddColorLabel(icon.pixmap(kIconSize).toImage(), color)));
            else if (tags == 2)
                row->iColor = color;
        }
    } else {
        icon = NFileBrowser::GetRemoteIcon(record);
    }
    // The row must get an icon that is not null; otherwise the next draw would pass the early
    // return and queue the file again.
    if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::File);
    row->SetIcon(icon);
    return icon;
}

void NPaneIcons::StartIconTask()
{
    std::vector<Entry> entries;
    // Swapping leaves iQueue empty, so rows that join while this worker runs form the next batch.
    entries.swap(iQueue);
    if (entries.empty()) return;
    const bool asIcon = UserDefaults::Standard().Integer("picturePreview", 2) == 1;
    const bool badge = UserDefaults::Standard().Integer("colorTags", 2) == 1;
    ++iWorkers;
    ++iPending;
    iHanded += entries.size();
    QPointer<NPaneIcons> self(this);
    std::thread([entries = std::move(entries), asIcon, badge, self] {
        std::vector<Result> results;
        results.reserve(entries.size());
        for (const Entry& entry : entries) {
            QImage image = ImageWithPreviewOfFile(entry.path, QSize(kIconSize, kIconSize), asIcon, nullptr);
            if (!image.isNull() && entry.color.isValid() && badge) image = AddColorLabel(image, entry.color);
            results.push_back({entry.row, std::move(image), entry.color});
        }
        // The call is posted to the application object because the NPaneIcons may be gone by then;
        // self is tested when the call runs, not in the worker.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, results = std::move(results)] {
                if (self) self->SetIcons(results);
            },
            Qt::QueuedConnection);
    }).detach();
}

void NPaneIcons::SetIcons(const std::vector<Result>& results)
{
    --iPending;
    const bool badge = UserDefaults::Standard().Integer("colorTags", 2) == 1;
    std::vector<NFileBrowserRow*> changed;
    for (const Result& result : results) {
        const NRowPtr row = result.row.lock();
        // Failed thumbnails arrive as null images, and such rows keep their ordinary icon.
        if (!row || result.image.isNull() || row->LeftTree()) continue;
        if (!badge && result.color.isValid()) row->iColor = result.color;
        row->SetIcon(QIcon(QPixmap::fromImage(result.image)));
        changed.push_back(row.get());
    }
    for (NFileBrowserRow* row : changed)
        iPane->RefreshRowForObject(row);
}

QImage NPaneIcons::ImageWithPreviewOfFile(const QString& path, const QSize& size, bool asIcon,
                                          bool* isPreview)
{
    if (isPreview) *isPreview = false;
    if (path.isEmpty() || path == QLatin1String("/")) return {};
    const QSize room = asIcon ? size - QSize(2, 2) : size;
    const QImage thumbnail = PImagePreview::ReadScaled(path, room);
    if (thumbnail.isNull()) return {};
    if (isPreview) *isPreview = true;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QPoint at((size.width() - thumbnail.width()) / 2, (size.height() - thumbnail.height()) / 2);
    if (asIcon) {
        // For a 16 x 16 size and a 14 x 10 thumbnail, the picture sits at (1, 3) and the white
        // card covers 16 x 12 from (0, 2). The outline rectangle is one less each way because a
        // one pixel pen draws its right and bottom edges one pixel further out.
        painter.fillRect(QRect(at - QPoint(1, 1), thumbnail.size() + QSize(2, 2)), Qt::white);
        painter.setPen(QColor(0, 0, 0, 90));
        painter.drawRect(QRect(at - QPoint(1, 1), thumbnail.size() + QSize(1, 1)));
    }
    painter.drawImage(at, thumbnail);
    return image;
}

QImage NPaneIcons::AddColorLabel(const QImage& icon, const QColor& color, int size)
{
    QImage image = icon.isNull() ? QImage(size, size, QImage::Format_ARGB32_Premultiplied)
                                 : icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before the dot is drawn.
    if (icon.isNull()) image.fill(Qt::transparent);
    // At size 16, b is 9: the white disc is 9 wide at (8, -1) and the coloured one 7 wide at (9,
    // 0). Both centre on (12.5, 3.5), which leaves a rim of one pixel, cut off at the top and
    // right edges.
    const int b = size / 2 + 1;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Rectangles measured from the lower left corner, as the label is placed.
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(b - 1, size - (b - 1) - b, b, b));
    painter.setBrush(color);
    painter.drawEllipse(QRectF(b, size - b - (b - 2), b - 2, b - 2));
    return image;
}
