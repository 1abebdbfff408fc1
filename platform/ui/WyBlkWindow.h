#pragma once
// WyBlkWindow: the connection window's class, a locked window that restores
// its saved state on its first showing and can hide its title. A hidden
// title empties the window's title text (the window manager's decorations
// stay); titles set meanwhile come back when it is shown again. The title
// visibility is process-wide: changing it tells every locked window, whose
// lock button shows only with titles.
//
//   for (QWidget* w : QApplication::topLevelWidgets())
//       if (auto* window = qobject_cast<WyBlkWindow*>(w)) window->SetTitleVisibility(shown);
#include "platform/ui/NLockedWindow.h"

class WyBlkWindow : public NLockedWindow {
    Q_OBJECT
public:
    explicit WyBlkWindow(QWidget* parent = nullptr);

    void SetTitleVisibility(bool visible);
    bool TitleVisible() const { return !iTitleHidden; }
    // The title the window shows while its title is visible.
    QString ShownTitle() const { return iTitleHidden ? iShownTitle : windowTitle(); }
    // Hiding the windows while the application is inactive: not done here.
    static void SetHideWindows(bool /*hide*/) {}

protected:
    bool event(QEvent* event) override;

private:
    void ApplyTitleVisibility(bool visible);

    bool iTitleHidden = false;
    bool iEmptying = false;
    QString iShownTitle;
};
