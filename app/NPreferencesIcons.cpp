// The pictures of the preferences window's pane buttons: a picture of the
// resources when there is one, else a line drawing of our own in the
// neutral tint.
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <map>

#include "Localization.h"
#include "NAppHelp.h"
#include "NPreferencesParts.h"
#include "NFormat.h"

namespace {

using Drawing = std::function<void(QPainter&)>;

// QLineF is built from four bare numbers, so the drawings below can list their strokes as {x1, y1,
// x2, y2}.
void Lines(QPainter& p, std::initializer_list<QLineF> lines)
{
    for (const QLineF& line : lines)
        p.drawLine(line);
}

// Built on the first call and kept until the program ends, so the reference and its iterators stay
// valid. The coordinates lie on a grid 32 units wide and high, which PaneIcon scales up to its
// pixmap.
const std::map<std::string, Drawing>& Drawings()
{
    static const std::map<std::string, Drawing> drawings = {
        {"general",
         [](QPainter& p) {
             p.drawEllipse(QPointF(16, 16), 4.5, 4.5);
             p.drawEllipse(QPointF(16, 16), 9, 9);
             // Eight short spokes, 45 degrees apart, between radius 10 and 13 from the centre. For
             // i = 2 the angle is 90 degrees and the stroke runs from (16, 26) to (16, 29),
             // downwards because y grows down.
             for (int i = 0; i < 8; ++i) {
                 const double a = i * M_PI / 4;
                 p.drawLine(QPointF(16 + 10 * std::cos(a), 16 + 10 * std::sin(a)),
                            QPointF(16 + 13 * std::cos(a), 16 + 13 * std::sin(a)));
             }
         }},
        {"browser",
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({{3, 8}, {12, 8}, {15, 11}, {29, 11}, {29, 26}, {3, 26}}));
             Lines(p, {{3, 14, 29, 14}});
         }},
        {"ftppref",
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(5, 4, 22, 8), 1.5, 1.5);
             p.drawRoundedRect(QRectF(5, 15, 22, 8), 1.5, 1.5);
             Lines(p, {{9, 8, 10, 8}, {9, 19, 10, 19}, {16, 23, 16, 28}, {10, 28, 22, 28}});
         }},
        {"transfer",
         [](QPainter& p) {
             Lines(p, {{10, 27, 10, 6},
                       {4, 12, 10, 6},
                       {10, 6, 16, 12},
                       {22, 5, 22, 26},
                       {16, 20, 22, 26},
                       {22, 26, 28, 20}});
         }},
        {"action",
         [](QPainter& p) {
             p.drawPolygon(QPolygonF({{18, 3}, {7, 18}, {15, 18}, {13, 29}, {25, 13}, {17, 13}}));
         }},
        {"transmgr",
         [](QPainter& p) {
             Lines(p, {{11, 8, 28, 8},
                       {11, 16, 28, 16},
                       {11, 24, 28, 24},
                       {4, 8, 6, 8},
                       {4, 16, 6, 16},
                       {4, 24, 6, 24}});
         }},
        {"prnotif",
         [](QPainter& p) {
             QPainterPath bell(QPointF(8, 22));
             bell.lineTo(8, 14);
             // Starts at the left end of the circle, (8, 14), where the path already stands. The
             // negative sweep goes clockwise over the top to (24, 14), so the next line carries on
             // without a jump.
             bell.arcTo(QRectF(8, 6, 16, 16), 180, -180);
             bell.lineTo(24, 22);
             bell.lineTo(27, 25);
             bell.lineTo(5, 25);
             bell.closeSubpath();
             p.drawPath(bell);
             // drawArc counts in sixteenths of a degree, unlike arcTo above. From 180 degrees,
             // half a turn counter-clockwise gives the lower half of the circle.
             p.drawArc(QRectF(13, 25, 6, 6), 180 * 16, 180 * 16);
         }},
        {"prsshkeys",
         [](QPainter& p) {
             p.drawEllipse(QPointF(10, 16), 6, 6);
             Lines(p, {{16, 16, 29, 16}, {24, 16, 24, 21}, {28, 16, 28, 20}});
         }},
    };
    return drawings;
}

} // namespace

namespace prefs_parts {

// A name with neither a picture nor a drawing gives a null icon.
QIcon PaneIcon(const std::string& name)
{
    const QString path = QString::fromStdString(PLocalization::ResourcesDir() + "/icons/" + name + ".png");
    if (QFileInfo::exists(path)) return QIcon(path);
    auto it = Drawings().find(name);
    if (it == Drawings().end()) return QIcon();
    QPixmap picture(64, 64);
    // A new pixmap has undefined contents until it is filled.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 32-unit grid onto the 64 pixels. The pen is scaled too: its width of 2.2 becomes
    // 4.4 pixels.
    painter.scale(2, 2);
    QPen pen(NAppHelp::NeutralTint(), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    it->second(painter);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(picture);
}

} // namespace prefs_parts
