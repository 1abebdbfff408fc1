#pragma once
// NButtonInCombo: a button embedded in a text field whose press opens a
// menu from its delegate under the field. Ctrl+click acts as a right click
// (the button's context menu); without a menu it is a plain button.
#include <QPointer>
#include <QToolButton>

class QLineEdit;
class QMenu;
class NButtonInCombo;

class NButtonInComboDelegate {
public:
    virtual ~NButtonInComboDelegate() = default;
    // The menu the button opens, or none; stays the delegate's.
    virtual QMenu* GetButtonMenuFor(NButtonInCombo* /*button*/) { return nullptr; }
};

class NButtonInCombo : public QToolButton {
    Q_OBJECT
public:
    explicit NButtonInCombo(QWidget* parent = nullptr);

    NButtonInComboDelegate* iDelegate() const { return _iDelegate; }
    void setIDelegate(NButtonInComboDelegate* delegate) { _iDelegate = delegate; }
    QLineEdit* iTextField() const { return _iTextField; }
    void setITextField(QLineEdit* field) { _iTextField = field; }

    // Where the menu opens, in global coordinates.
    QPoint MenuPosition() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    NButtonInComboDelegate* _iDelegate = nullptr;
    QPointer<QLineEdit> _iTextField;
};
