#pragma once
// Buttons of the panes that never take the keyboard focus: a click leaves
// it in the file list.
#include <QComboBox>
#include <QToolButton>

class NFocusButton : public QToolButton {
    Q_OBJECT
public:
    explicit NFocusButton(QWidget* parent = nullptr) : QToolButton(parent) { setFocusPolicy(Qt::NoFocus); }
};

class NPopUpFocusButton : public QComboBox {
    Q_OBJECT
public:
    explicit NPopUpFocusButton(QWidget* parent = nullptr) : QComboBox(parent) { setFocusPolicy(Qt::NoFocus); }
};
