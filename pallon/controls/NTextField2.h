// A message field that prints its numbers in bold, with a companion view
// shown only while it has text.
#pragma once

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPair>

#include "PallonExport.h"

class QTextDocument;

class PALLON_EXPORT NTextField2 : public QLabel {
    Q_OBJECT
public:
    explicit NTextField2(QWidget* parent = nullptr);
    ~NTextField2() override;

    // Hides the companion for an empty text, then shows the text in iColor
    // (when set) with its numbers in bold.
    void setStringValue(const QString& text);
    QString stringValue() const { return iString; }
    // Gives each bold run of the document the bold system font, and iColor
    // when set.
    void ChangeDigitsToBold(QTextDocument& text) const;
    // The bold runs of a text as (start, length): from each decimal digit
    // up to the next letter after it, or to the end.
    static QList<QPair<int, int>> BoldRuns(const QString& text);
    // Hides or shows the companion with the field (shown only with text).
    void setVisible(bool visible) override;

    void setITextField2(QWidget* companion);
    void setIColor(const QColor& color);

    // Not owned.
    QWidget* iTextField2 = nullptr;
    // Invalid for the field's own colour.
    QColor iColor;

private:
    QString iString;
};
