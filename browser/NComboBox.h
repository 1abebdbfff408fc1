#pragma once
// NComboBox: a combo box with its own cursor over all of it but the first
// 20 points (the arrow until told otherwise; none leaves Qt's cursors).
// NTextField: a text field that keeps the arrow cursor over its text.
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <optional>

class NComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NComboBox(QWidget* parent = nullptr);
    const std::optional<QCursor>& iCursor() const { return _iCursor; }
    void setICursor(std::optional<QCursor> cursor);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void ShowCursorAt(int x);
    std::optional<QCursor> _iCursor;
};

class NTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit NTextField(QWidget* parent = nullptr) : QLineEdit(parent) { setCursor(Qt::ArrowCursor); }
};
