/*
 * Shows text in a separate read-only window that is destroyed when it closes. Open must come
 * first, since SetTitle, SetText and Show do nothing without a window; an Open repeated before
 * Show replaces the window along with its text. SetTextFromFile reads up to a limit and hands the
 * bytes to DecodeText, which tries UTF-8 and falls back to Latin-1. iWindow turns null by itself
 * when the window goes, so it is tested before iUi is used.
 */
#include "viewers/NTextViewer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTimer>

#include "TextConversion.h"
#include "ui_TextViewer.h"

NTextViewer::NTextViewer() = default;

NTextViewer* NTextViewer::InitAsSelfReleased()
{
    auto* viewer = new NTextViewer;
    viewer->iSelfRelease = true;
    return viewer;
}

NTextViewer::~NTextViewer()
{
    // Cut the link first, or deleting the window would call WindowWillClose on an object that is
    // going away.
    if (iWindow) iWindow->disconnect(this);
    delete iWindow.data();
}

void NTextViewer::Open()
{
    if (IsOpen()) return;
    // A window made but not shown counts as not open and is replaced; without the disconnect a
    // self-releasing viewer would schedule its own deletion here.
    if (iWindow) iWindow->disconnect(this);
    delete iWindow.data();
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("TextViewerWindow"));
    iUi = std::make_unique<Ui::TextViewer>();
    iUi->setupUi(window);
    iUi->iEdit->setReadOnly(true);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    iUi->iEdit->setFont(font);
    iWindow = window;
    connect(window, &QObject::destroyed, this, [this] { WindowWillClose(); });
}

void NTextViewer::WindowWillClose()
{
    // The delay lets the window's destruction finish first, and with this as context the call is
    // dropped if the viewer is deleted sooner.
    if (iSelfRelease) QTimer::singleShot(100, this, [this] { delete this; });
}

void NTextViewer::Show()
{
    if (!iWindow) return;
    iWindow->show();
    iWindow->raise();
    iWindow->activateWindow();
}

bool NTextViewer::IsOpen() const
{
    return iWindow && (iWindow->isVisible() || iWindow->isMinimized());
}

QPlainTextEdit* NTextViewer::View() const
{
    return iWindow ? iUi->iEdit : nullptr;
}

void NTextViewer::SetTitle(const QString& title)
{
    if (iWindow) iWindow->setWindowTitle(title);
}

void NTextViewer::SetText(const QString& text)
{
    if (QPlainTextEdit* view = View()) view->setPlainText(text);
}

QString NTextViewer::DecodeText(const QByteArray& bytes, bool convert, bool cut)
{
    CTextConverter* converter = convert ? GetUTF8ReaderConverter() : nullptr;
    if (converter == nullptr) return QString::fromLatin1(bytes);
    std::vector<char16_t> out;
    try {
        // Room for 1048576 units, enough for kMaxBytes of UTF-8, as no sequence gives more units
        // than it has bytes.
        out.resize(kConvertBytes / sizeof(char16_t));
    } catch (const std::bad_alloc&) {
        return QString::fromLatin1(bytes);
    }
    // The converter is shared, so the lock covers the whole use, and the resets keep leftovers of
    // one text out of the next.
    std::lock_guard lock(TextConverterMutex());
    converter->Reset();
    size_t written = 0;
    const ETextConversionStatus status = converter->Convert(bytes.constData(), size_t(bytes.size()),
                                                            out.data(), kConvertBytes, nullptr, &written);
    converter->Reset();
    // A sequence cut where the reading stopped is left out, not an error.
    const bool converted = status == ETextConversionStatus::kDone ||
                           status == ETextConversionStatus::kOutputFull ||
                           status == ETextConversionStatus::kFlushPending ||
                           (cut && status == ETextConversionStatus::kIncompleteInput);
    if (!converted) return QString::fromLatin1(bytes);
    return QString(reinterpret_cast<const QChar*>(out.data()), qsizetype(written / sizeof(char16_t)));
}

bool NTextViewer::SetTextFromFile(const std::string& path, bool convert, QPlainTextEdit* target)
{
    if (target == nullptr) target = View();
    if (target == nullptr) return false;
    // A link is sized by its target.
    struct stat st {};
    size_t amount = kMaxBytes;
    bool cut = true;
    // A 3 MiB file, or one whose size is unknown, is read up to 1048576 bytes and counts as cut.
    if (stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) <= kMaxBytes) {
        amount = static_cast<size_t>(st.st_size);
        cut = false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    QByteArray bytes(static_cast<qsizetype>(amount), Qt::Uninitialized);
    size_t got = 0;
    while (got < amount) {
        const ssize_t n = read(fd, bytes.data() + got, amount - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    bytes.truncate(static_cast<qsizetype>(got));
    // If the file ended before the limit, an incomplete last sequence is a real error and not the
    // effect of cutting.
    target->setPlainText(DecodeText(bytes, convert, cut && got == amount));
    return true;
}
