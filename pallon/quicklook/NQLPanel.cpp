/*
 * Runs the single preview window. A window takes control through setController, and the data
 * source supplies the items; reloadData clamps the current index and ShowItem picks the page,
 * trying picture, then text, then general information. iShown and iInfoPath record what is on
 * display, and resizing and late detail answers check them before touching a page. The data source
 * and the controller are plain pointers the panel does not own, so each has to be withdrawn before
 * it is destroyed.
 */
#include "NQLPanel.h"

#include <QFile>
#include <QGuiApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "NQLPreview.h"

namespace {
// Room kept for the window manager's title bar above the panel and its
// borders around it.
constexpr int kTitleRoom = 24;
constexpr int kBorder = 4;

QPointer<NQLPanel>& Shared()
{
    // A QPointer turns null when the panel is deleted, so the next sharedPreviewPanel makes a new
    // one and existingPreviewPanel returns nullptr, not a dead pointer.
    static QPointer<NQLPanel> panel;
    return panel;
}

NQLPanel::DetailReader& Reader()
{
    static NQLPanel::DetailReader reader;
    return reader;
}

bool IsText(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    return type.inherits(QStringLiteral("text/plain"));
}
} // namespace

NQLPanelController::~NQLPanelController() = default;

NQLPanel* NQLPanel::sharedPreviewPanel()
{
    if (!Shared()) Shared() = new NQLPanel;
    return Shared();
}

void NQLPanel::SetDetailReader(DetailReader reader)
{
    Reader() = std::move(reader);
}

NQLPanel* NQLPanel::existingPreviewPanel()
{
    return Shared();
}

NQLPanel::NQLPanel() : QWidget(nullptr, Qt::Tool)
{
    setObjectName(QStringLiteral("QuickLookPanel"));
    setWindowTitle(QStringLiteral(" "));
    resize(520, 440);
    auto* layout = new QVBoxLayout(this);
    iTitle = new QLabel(this);
    iTitle->setAlignment(Qt::AlignCenter);
    iTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    iPages = new QStackedWidget(this);
    iImage = new QLabel(iPages);
    iImage->setAlignment(Qt::AlignCenter);
    // Without this the label would ask for at least its pixmap's size, and the window could not be
    // made smaller than the picture shown.
    iImage->setMinimumSize(1, 1);
    iText = new QPlainTextEdit(iPages);
    iText->setReadOnly(true);
    iText->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* info = new QWidget(iPages);
    auto* infoLayout = new QVBoxLayout(info);
    iIcon = new QLabel(info);
    iIcon->setAlignment(Qt::AlignCenter);
    iInfo = new QLabel(info);
    iInfo->setAlignment(Qt::AlignCenter);
    infoLayout->addStretch();
    infoLayout->addWidget(iIcon);
    infoLayout->addWidget(iInfo);
    infoLayout->addStretch();
    // The order of these calls fixes the page numbers that ShowItem and ShowInfo use: 0 blank, 1
    // image, 2 text, 3 information.
    iPages->addWidget(new QWidget(iPages));
    iPages->addWidget(iImage);
    iPages->addWidget(iText);
    iPages->addWidget(info);
    layout->addWidget(iTitle);
    layout->addWidget(iPages, 1);
}

void NQLPanel::setDataSource(NQLPreview* source)
{
    iSource = source;
}

void NQLPanel::setController(NQLPanelController* controller)
{
    if (controller == iController) return;
    // The old controller is told while it is still recorded. The field is then cleared before the
    // new one is asked, so a refusal leaves the panel with no controller.
    if (iController) iController->endPreviewPanelControl(this);
    iController = nullptr;
    if (controller && controller->acceptsPreviewPanelControl(this)) {
        iController = controller;
        controller->beginPreviewPanelControl(this);
    }
}

void NQLPanel::releaseController(NQLPanelController* controller)
{
    // A controller that has already lost the panel changes nothing here, so it cannot end its
    // successor's control.
    if (controller && controller == iController) setController(nullptr);
}

void NQLPanel::reloadData()
{
    const int count = iSource ? iSource->numberOfPreviewItemsInPreviewPanel(this) : 0;
    // Keeps the place as far as the new list allows: index 5 of 3 items becomes 2, -1 becomes 0,
    // and an empty list gives -1, the blank page.
    ShowItem(count > 0 ? qBound(0, iIndex, count - 1) : -1);
}

void NQLPanel::makeKeyAndOrderFront()
{
    if (!isVisible()) KeepOnScreen();
    show();
    raise();
    activateWindow();
}

void NQLPanel::KeepOnScreen()
{
    // The panel opens whole on the free area of its screen: no larger, and
    // a placed one moved back inside (a title bar's room kept above it).
    const QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    // On a free area of 1920 by 1080 this allows at most 1912 by 1052. The bound also keeps the
    // upper limits of the clamps below from falling under the lower ones, which std::clamp
    // requires.
    const QSize size =
        this->size().boundedTo(QSize(area.width() - 2 * kBorder, area.height() - kTitleRoom - kBorder));
    const bool placed = testAttribute(Qt::WA_Moved);
    resize(size);
    if (!placed) return;
    // The place is the frame's top left corner.
    move(std::clamp(x(), area.left(), area.right() + 1 - size.width() - 2 * kBorder),
         std::clamp(y(), area.top(), area.bottom() + 1 - size.height() - kTitleRoom - kBorder));
}

QString NQLPanel::shownTitle() const
{
    return iTitle->text();
}

QString NQLPanel::shownText() const
{
    switch (iShown) {
    case Shown::Text:
        return iText->toPlainText();
    case Shown::Info:
        return iInfo->text();
    default:
        return {};
    }
}

namespace {

bool IsPdf(const QString& path)
{
    return QMimeDatabase().mimeTypeForFile(path).inherits(QStringLiteral("application/pdf"));
}

// The first page at 96 dots per inch, on white.
QImage PdfFirstPage(const QString& path)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1) return {};
    // PDF sizes are in points, 72 to the inch: a page of 595 by 842 becomes 793 by 1123 pixels.
    const QSize size = (document.pagePointSize(0) * 96.0 / 72.0).toSize().boundedTo(QSize(2048, 2048));
    const QImage page = size.isEmpty() ? QImage() : document.render(0, size);
    if (page.isNull()) return {};
    QImage shown(page.size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    QPainter(&shown).drawImage(0, 0, page);
    return shown;
}

} // namespace

void NQLPanel::ShowItem(int index)
{
    iIndex = index;
    // Reset before anything is decided, so an early return leaves nothing of the last item on
    // record and a late detail answer for it no longer matches.
    iShown = Shown::Nothing;
    iInfoPath.clear();
    iPicture = QImage();
    iTitle->clear();
    const NQLItem* item = index >= 0 && iSource ? iSource->previewItemAtIndex(this, index) : nullptr;
    const QString path = item ? item->previewItemURL().toLocalFile() : QString();
    // iIndex keeps its value here, so the arrow keys can still move on from a missing file.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        iPages->setCurrentIndex(0);
        return;
    }
    iTitle->setText(item->previewItemTitle());
    QImageReader reader(path);
    if (QFileInfo(path).isFile() && (IsPdf(path) || reader.canRead())) {
        iPicture = IsPdf(path) ? PdfFirstPage(path) : reader.read();
        // A picture or PDF that fails to decode falls through to the text check and then to
        // ShowInfo.
        if (!iPicture.isNull()) {
            iShown = Shown::Image;
            ShowImage();
            iPages->setCurrentIndex(1);
            return;
        }
    }
    if (QFileInfo(path).isFile() && IsText(path)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            iText->setPlainText(QString::fromUtf8(file.read(kTextLimit)));
            iShown = Shown::Text;
            iPages->setCurrentIndex(2);
            return;
        }
    }
    ShowInfo(path);
}

void NQLPanel::ShowImage()
{
    if (iPicture.isNull()) return;
    const QSize room = iPages->size();
    // Scaled from the full iPicture each time, so enlarging the window brings detail back.
    // Pictures only shrink: 4000 by 3000 in a room of 500 by 400 becomes 500 by 375, and a small
    // one keeps its size.
    QPixmap pixmap = QPixmap::fromImage(iPicture);
    if (pixmap.width() > room.width() || pixmap.height() > room.height())
        pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    iImage->setPixmap(pixmap);
}

void NQLPanel::ShowInfo(const QString& path)
{
    const QFileInfo info(path);
    iIcon->setPixmap(QFileIconProvider().icon(info).pixmap(128, 128));
    const QString kind =
        info.isDir() ? QFileIconProvider().type(info) : QMimeDatabase().mimeTypeForFile(path).comment();
    QString text = kind;
    if (info.isFile()) text += QLatin1Char('\n') + QLocale().formattedDataSize(info.size());
    iInfo->setText(text);
    iShown = Shown::Info;
    iInfoPath = path;
    iPages->setCurrentIndex(3);
    if (!info.isFile() || !Reader()) return;
    // The answer may come after the panel is gone or has moved on, hence the QPointer and the
    // check that this file's information is still shown.
    const QPointer<NQLPanel> panel = this;
    Reader()(path, this, [panel, path](const QString& line) {
        if (!panel || panel->iShown != Shown::Info || panel->iInfoPath != path || line.isEmpty()) return;
        panel->iInfo->setText(panel->iInfo->text() + QLatin1Char('\n') + line);
    });
}

void NQLPanel::keyPressEvent(QKeyEvent* event)
{
    // The data source sees the key first and can take over even the closing and arrow keys.
    if (iSource && iSource->previewPanelHandleEvent(this, event)) return;
    const int count = iSource ? iSource->numberOfPreviewItemsInPreviewPanel(this) : 0;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
        orderOut();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (iIndex > 0) ShowItem(iIndex - 1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (iIndex + 1 < count) ShowItem(iIndex + 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void NQLPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the image is fitted by hand; the other pages are laid out by their widgets.
    if (iShown == Shown::Image) ShowImage();
}
