#include "platform/ui/PWindowPlace.h"

#include <QApplication>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The frame (with the window manager's title bar and borders) and the inside
// a window had when saveGeometry saved it: the data begins with a magic
// number, a version and the two rectangles.
bool ReadSavedRects(const QByteArray& saved, QRect* frame, QRect* inside)
{
    QDataStream stream(saved);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    stream >> magic >> major >> minor >> *frame >> *inside;
    return stream.status() == QDataStream::Ok && magic == 0x1D9D0CB && frame->isValid() && inside->isValid();
}

// The saved data with the two rectangles (and the inside's copy that newer
// versions keep after them) replaced.
QByteArray WithRects(const QByteArray& saved, const QRect& frame, const QRect& inside)
{
    QByteArray moved = saved;
    QDataStream stream(&moved, QIODevice::ReadWrite);
    stream.setVersion(QDataStream::Qt_4_0);
    stream.device()->seek(8);
    stream << frame << inside;
    constexpr int kInsideCopy = 50; // after the screen number, two states and the screen width
    if (moved.size() >= kInsideCopy + 16) {
        stream.device()->seek(kInsideCopy);
        stream << inside;
    }
    return moved;
}

// The screen that holds most of the frame, else the one nearest to it.
QScreen* ScreenFor(const QRect& frame)
{
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestArea = -1;
    qint64 bestDistance = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(frame);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        const QPoint gap = screen->geometry().center() - frame.center();
        const qint64 distance = qint64(gap.x()) * gap.x() + qint64(gap.y()) * gap.y();
        if (area > bestArea || (area == bestArea && distance < bestDistance)) {
            best = screen;
            bestArea = area;
            bestDistance = distance;
        }
    }
    return best;
}

// The frame moved into the area; one larger than the area keeps its size,
// with its top left corner in the area (its title bar stays reachable).
QRect Within(const QRect& frame, const QRect& area)
{
    const int x =
        std::clamp(frame.x(), area.left(), std::max(area.left(), area.left() + area.width() - frame.width()));
    const int y =
        std::clamp(frame.y(), area.top(), std::max(area.top(), area.top() + area.height() - frame.height()));
    return QRect(QPoint(x, y), frame.size());
}

// The size a window's frame takes: a window not yet shown has no frame, so
// a title bar's height is allowed for.
QSize FrameSize(const QWidget* window)
{
    const QSize inside =
        window->testAttribute(Qt::WA_Resized) || window->isVisible() ? window->size() : window->sizeHint();
    const QSize frame = window->frameGeometry().size();
    const int bar = std::max(frame.height() - window->height(), 32);
    return QSize(std::max(frame.width(), inside.width()), inside.height() + bar);
}

} // namespace

namespace PWindowPlace {

void PlaceOver(QWidget* window, const QWidget* parent)
{
    if (!window) return;
    if (!parent) parent = QApplication::activeWindow();
    if (parent == window) parent = nullptr;
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect over = parent ? parent->frameGeometry() : primary ? primary->availableGeometry() : QRect();
    QRect frame(QPoint(), FrameSize(window));
    frame.moveCenter(over.center());
    QScreen* screen = ScreenFor(over);
    window->move(screen ? Within(frame, screen->availableGeometry()).topLeft() : frame.topLeft());
}

void MoveOnScreen(QWidget* window, const QPoint& point)
{
    if (!window) return;
    const QRect frame(point, FrameSize(window));
    QScreen* screen = ScreenFor(QRect(point, QSize(1, 1)));
    window->move(screen ? Within(frame, screen->availableGeometry()).topLeft() : point);
}

void BringForward(QWidget* window)
{
    if (!window) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

std::string SavedFrame(const QWidget* window)
{
    return window->saveGeometry().toBase64().toStdString();
}

bool RestoreFrame(QWidget* window, const std::string& saved)
{
    QByteArray data = QByteArray::fromBase64(QByteArray::fromStdString(saved));
    QRect frame;
    QRect inside;
    if (ReadSavedRects(data, &frame, &inside)) {
        // A frame that no longer lies within the free area of a screen is
        // moved into it before it is applied; restoreGeometry's
        // own correction of such a frame moves it by a title bar's height.
        QScreen* screen = ScreenFor(frame);
        const QRect kept = screen ? Within(frame, screen->availableGeometry()) : frame;
        if (kept != frame) {
            const QRect keptInside = inside.translated(kept.topLeft() - frame.topLeft());
            data = WithRects(data, kept, keptInside);
        }
    }
    return !saved.empty() && window->restoreGeometry(data);
}

} // namespace PWindowPlace
