/*
 * Paints a rounded box in one colour and builds three overlays from it, each with its own starting
 * size, object name and labels. The constructor hides the box, so what a factory returns stays
 * invisible until its caller shows it. Labels belong to their box and the box to the parent passed
 * in, so nothing here is deleted by hand.
 */
#include "window/NColorRoundedView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "platform/foundation/Localization.h"

namespace {

QLabel* WhiteLabel(QWidget* parent, int pointSize)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

NColorRoundedView::NColorRoundedView(QWidget* parent) : QWidget(parent)
{
    // Clicks go to the widgets beneath, so an overlay does not block the panes it covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void NColorRoundedView::SetColor(const QColor& color)
{
    iColor = color;
    update();
}

// Searches all descendants, not just direct children. A widget without the property reads as tag
// 0, so asking for 0 returns the first untagged one.
QWidget* NColorRoundedView::ViewWithTag(int tag) const
{
    for (QWidget* child : findChildren<QWidget*>())
        if (child->property("tag").toInt() == tag) return child;
    return nullptr;
}

void NColorRoundedView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(iColor);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

NColorRoundedView* NColorRoundedView::MakeMessageBox(QWidget* parent, QLabel** text)
{
    auto* box = new NColorRoundedView(parent);
    box->setObjectName(QStringLiteral("PopupMsgView"));
    box->resize(360, 90);
    QLabel* label = WhiteLabel(box, 14);
    label->setObjectName(QStringLiteral("PopupMsgText"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(label);
    // The caller may pass null when it does not need the label; the box owns it either way.
    if (text) *text = label;
    return box;
}

NColorRoundedView* NColorRoundedView::MakeBadge(QWidget* parent)
{
    auto* badge = new NColorRoundedView(parent);
    badge->setObjectName(QStringLiteral("NotifyView"));
    badge->resize(151, 56);
    auto* image = new QLabel(badge);
    image->setProperty("tag", 2);
    image->setFixedSize(32, 32);
    QLabel* text = WhiteLabel(badge, 20);
    text->setProperty("tag", 1);
    // WhiteLabel turns wrapping on, and the badge needs its text on one line.
    text->setWordWrap(false);
    auto* layout = new QHBoxLayout(badge);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(image);
    layout->addWidget(text, 1);
    return badge;
}

NColorRoundedView* NColorRoundedView::MakeDragHint(QWidget* parent)
{
    auto* hint = new NColorRoundedView(parent);
    hint->setObjectName(QStringLiteral("DndPopup"));
    hint->resize(420, 60);
    QLabel* text = WhiteLabel(hint, 12);
    text->setText(QString::fromStdString(PLocalization::LookupUTF8("DragHint")));
    auto* layout = new QHBoxLayout(hint);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(text);
    return hint;
}
