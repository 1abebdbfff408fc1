/*
 * Turns a plain string into rich text with bold numbers and keeps a companion widget's visibility
 * in step. setStringValue stores the string, builds a temporary document, colours it, has
 * ChangeDigitsToBold format the stretches found by BoldRuns, and shows the resulting HTML.
 */
#include "NTextField2.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>

NTextField2::NTextField2(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
}

NTextField2::~NTextField2() = default;

QList<QPair<int, int>> NTextField2::BoldRuns(const QString& text)
{
    QList<QPair<int, int>> runs;
    const int end = int(text.size());
    int p = 0;
    while (p < end) {
        int digit = p;
        while (digit < end && !text.at(digit).isDigit())
            ++digit;
        if (digit == end) break;
        // In "Files: 12 of 3" the first digit is at 7 and the next letter at 10, giving (7, 3)
        // with the blank included; the last run is (13, 1).
        int letter = digit + 1;
        while (letter < end && !text.at(letter).isLetter())
            ++letter;
        runs.append({digit, letter - digit});
        // The letter that ended the run cannot start another, so it is skipped.
        p = letter + 1;
    }
    return runs;
}

void NTextField2::ChangeDigitsToBold(QTextDocument& text) const
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    QTextCharFormat format;
    format.setFont(bold);
    if (iColor.isValid()) format.setForeground(iColor);
    QTextCursor cursor(&text);
    for (const auto& [start, length] : BoldRuns(text.toPlainText())) {
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        // This replaces the run's whole format, including the colour set earlier, which is why the
        // format carries iColor again.
        cursor.setCharFormat(format);
    }
}

void NTextField2::setStringValue(const QString& text)
{
    if (iTextField2) iTextField2->setHidden(text.isEmpty());
    iString = text;
    QTextDocument document;
    // Taken as plain text, so characters such as "<" appear literally instead of acting as markup.
    document.setPlainText(text);
    if (iColor.isValid()) {
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        QTextCharFormat color;
        color.setForeground(iColor);
        all.mergeCharFormat(color);
    }
    if (!text.isEmpty()) ChangeDigitsToBold(document);
    setText(text.isEmpty() ? QString() : document.toHtml());
}

void NTextField2::setVisible(bool visible)
{
    // The companion still shows only while there is text.
    if (iTextField2) iTextField2->setVisible(visible && !iString.isEmpty());
    QLabel::setVisible(visible);
}

void NTextField2::setITextField2(QWidget* companion)
{
    iTextField2 = companion;
    if (iTextField2) iTextField2->setHidden(iString.isEmpty());
}

void NTextField2::setIColor(const QColor& color)
{
    iColor = color;
    // The colour is part of the generated HTML, so the text has to be built again.
    setStringValue(iString);
}
