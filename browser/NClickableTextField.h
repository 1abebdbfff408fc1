#pragma once
// NClickableTextField: the first status text of a pane. A click flips the
// process-wide status mode ("statusSecondVer": the transfer's item name
// instead of its amounts) and asks for a fresh status at once.
// NJustClickableTextField: a status text whose click sends its own action
// and leaves the mode alone.
#include <QMouseEvent>
#include <functional>

#include "browser/NElidedLabel.h"

class NClickableTextField : public NElidedLabel {
    Q_OBJECT
public:
    // Reads the mode; stores NO when it was never stored.
    explicit NClickableTextField(QWidget* parent = nullptr);

    // A clickable field shows the pointing hand over all of it.
    void SetClickable(bool clickable);
    bool IsClickable() const { return iClickable; }

    // The process-wide mode.
    static bool SecondVersion();
    // Run after a click changed the mode (the transfer manager refreshes).
    static void SetModeListener(std::function<void()> listener);

protected:
    struct KeepMode {};
    NClickableTextField(KeepMode, QWidget* parent);
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool iClickable = false;
};

class NJustClickableTextField : public NClickableTextField {
    Q_OBJECT
public:
    using Action = std::function<void(QMouseEvent*)>;
    explicit NJustClickableTextField(QWidget* parent = nullptr);
    void SetAction(Action action) { iAction = std::move(action); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Action iAction;
};
