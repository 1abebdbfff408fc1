#pragma once
// Text fields that leave room for buttons embedded in them: the text keeps
// clear of the buttons when it is drawn, selected and edited, and is grey
// while the field is read-only.
// NComboBoxCell: a button at the leading edge (20 points; the line edit of
// an editable combo box). NTextCell: with tag 1 a button at the trailing
// edge (26 points), otherwise buttons at both edges (20 and 26).
// NSecureTextCell: a password field with a button at the trailing edge.
#include <QLineEdit>

class NButtonRoomField : public QLineEdit {
    Q_OBJECT
public:
    NButtonRoomField(int leading, int trailing, QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowEditable();
};

class NComboBoxCell : public NButtonRoomField {
    Q_OBJECT
public:
    explicit NComboBoxCell(QWidget* parent = nullptr);
};

class NTextCell : public NButtonRoomField {
    Q_OBJECT
public:
    explicit NTextCell(int tag, QWidget* parent = nullptr);
    int Tag() const { return iTag; }

private:
    int iTag;
};

class NSecureTextCell : public NButtonRoomField {
    Q_OBJECT
public:
    explicit NSecureTextCell(QWidget* parent = nullptr);
};
