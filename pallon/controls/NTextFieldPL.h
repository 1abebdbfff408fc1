// The name-filter field with its clear button inside.
#pragma once

#include <QLineEdit>
#include <QRect>

#include "PallonExport.h"

class QToolButton;

// The text area of the field: it keeps 20 points at the right edge free
// for the clear button, for drawing and for editing.
class PALLON_EXPORT NTextCellPL {
public:
    static constexpr int kButtonWidth = 20;
    static QRect RectWithoutButtons(const QRect& frame);
    // The control text colour when editable, the system grey otherwise.
    static QColor TextColor(bool editable, const QPalette& palette);
};

class PALLON_EXPORT NTextFieldPL : public QLineEdit {
    Q_OBJECT
public:
    explicit NTextFieldPL(QWidget* parent = nullptr);
    ~NTextFieldPL() override;

    // Hides the clear button when the field is empty.
    void awakeFromNib();
    // The clear button's action: empties the field, hides the button and
    // stores the empty filter under "filenameFilter".
    void Clear();
    // The module shows the button again when the text becomes non-empty.
    void ShowClearButton(bool show);

    QToolButton* iButton = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceButton();
    void ApplyTextColor();
};
