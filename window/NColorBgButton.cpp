#include "window/NColorBgButton.h"

#include <QPainter>
#include <QStyleOptionToolButton>

#include <algorithm>

NColorBgButton::NColorBgButton(QWidget* parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

QImage NColorBgButton::Recoloured(const QImage& face)
{
    QImage out = face.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // No saturation: the luminance in every channel.
            const double grey = 0.2125 * qRed(p) + 0.7154 * qGreen(p) + 0.0721 * qBlue(p);
            const auto channel = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0) + 0.5); };
            line[x] = qRgba(channel(0.8 * grey), channel(0.8 * grey), channel(3 * grey), qAlpha(p));
        }
    }
    return out;
}

QImage NColorBgButton::Render() const
{
    const int w = width();
    const int h = height();
    QImage look(w, h, QImage::Format_ARGB32_Premultiplied);
    look.fill(Qt::transparent);
    QPainter painter(&look);
    // The y axis runs up from the bottom edge.
    painter.translate(0, h);
    painter.scale(1, -1);
    if (!iRetina) {
        // The normal button (its face only; the icon comes below) apart,
        // turned over, grey and tinted.
        QImage face(w, h, QImage::Format_ARGB32_Premultiplied);
        face.fill(Qt::transparent);
        {
            QPainter facePainter(&face);
            QStyleOptionToolButton option;
            initStyleOption(&option);
            option.icon = QIcon();
            option.text.clear();
            // A normal button: raised, whatever the toolbar makes of its buttons.
            option.state &= ~QStyle::State_AutoRaise;
            option.state |= QStyle::State_Raised;
            style()->drawComplexControl(QStyle::CC_ToolButton, &option, &facePainter, this);
        }
        painter.drawImage(QPoint(0, 0), Recoloured(face.mirrored(false, true)));
    }
    // The icon turned half round and mirrored left to right, centred.
    const QImage icon =
        this->icon().pixmap(iconSize()).toImage().transformed(QTransform().rotate(180)).mirrored(true, false);
    const QSize shown = icon.deviceIndependentSize().toSize();
    painter.drawImage(QRect(QPoint((w - shown.width()) / 2, (h - shown.height()) / 2), shown), icon);
    return look;
}

void NColorBgButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Render());
}
