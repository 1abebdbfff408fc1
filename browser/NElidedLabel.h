#pragma once
// NElidedLabel: a one-line status text that, when the room is too narrow,
// ends in "…" instead of being cut off mid-character. text() stays whole;
// a coloured (rich) text that does not fit is shown plain, shortened.
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTextDocumentFragment>

class NElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QString plain =
            Qt::mightBeRichText(text()) ? QTextDocumentFragment::fromHtml(text()).toPlainText() : text();
        const QRect room = contentsRect();
        if (fontMetrics().horizontalAdvance(plain) <= room.width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        const QString shown = fontMetrics().elidedText(plain, Qt::ElideRight, room.width());
        style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                              foregroundRole());
    }
};
