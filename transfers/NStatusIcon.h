#pragma once
// The tray item of the transfer queue: the program's icon, with the run's
// percentage drawn onto it ("statBarProg"), a context menu, and a small
// frameless panel with the bytes moved, rate and time left, a bar and a stop
// button. The queue feeds it its state (ShowWithState), the start and end of
// transfers and the run's totals (SetIleCzego).
//
// The tray and the clock are injectable: tests give a recording tray and a
// clock they advance by hand.
//
//   NStatusIcon icon({&queue});
//   icon.ShowWithState(2);
//   icon.SetIleCzego(&queue.Status().iAll);
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ServiceInterfaces.h"

class NMTM;
class NStatusIcon;
struct NStatusForObject;
class QWidget;

namespace Ui {
class StatusIcon;
}

// What the item needs of a tray.
class IStatusTray {
public:
    virtual ~IStatusTray() = default;
    virtual bool Available() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetIcon(const QIcon& icon) = 0;
    virtual void SetToolTip(const QString& text) = 0;
    virtual void SetMenu(QMenu* menu) = 0;
    // Where the icon sits on the screen (empty when unknown).
    virtual QRect Geometry() const = 0;
    // A left click on the icon.
    std::function<void()> iClicked;
};

// Delayed calls by name; a new call under a name replaces the pending one.
class IStatusClock {
public:
    virtual ~IStatusClock() = default;
    virtual void Perform(const std::string& name, double seconds, std::function<void()> call) = 0;
    virtual void Cancel(const std::string& name) = 0;
    virtual bool Pending(const std::string& name) const = 0;
};

// Lays out the item's icon: the image alone (28 wide) or the image with
// the percentage (62 wide, as high: trays place icons in squares).
class NStatusView {
public:
    static constexpr int kNarrow = 28;
    static constexpr int kWide = 62;
    explicit NStatusView(NStatusIcon* delegate) : iDelegate(delegate) {}
    bool iProgress() const { return _iProgress; }
    void setIProgress(bool on);
    int iProgressValue = 0;
    // Draws the icon anew and gives it to the tray.
    void setNeedsDisplay();
    int Length() const { return _iProgress ? kWide : kNarrow; }
    // The icon's image for the current state.
    QPixmap Image(bool dark, bool highlighted) const;

private:
    NStatusIcon* iDelegate;
    bool _iProgress = false;
};

class NStatusIcon : public QObject, public IStatusIcon {
    Q_OBJECT

public:
    struct Options {
        NMTM* manager = nullptr;
        // None: a QSystemTrayIcon, when the desktop has a tray.
        std::unique_ptr<IStatusTray> tray;
        // None: the main event loop's timers.
        std::unique_ptr<IStatusClock> clock;
    };
    static constexpr double kHideDelay = 2.0;
    enum Tag { kTagWindow = 1, kTagPanel = 2, kTagInfo = 4, kTagQuit = 9 };

    explicit NStatusIcon(Options options);
    ~NStatusIcon() override;

    // ---- IStatusIcon ----
    void AppIsActive(bool active) override;
    void SetToObserver(bool background) override;

    bool ShowWithState(int32_t state);
    void setIState(int32_t state);
    int32_t iState() const { return _iState; }
    void GetSettings() override;
    void Hide();
    void TransferStarted(bool running);
    void SetIleCzego(const NStatusForObject* totals);
    void HideProgress();
    void ShowForce(bool force);
    bool ShowStatProgress() const { return iStatBarProg; }
    bool iClosedByUser() const { return _iClosedByUser; }
    void StatusIconClicked();
    void CloseWindow();
    void WindowWillOpen();
    void setIDarkMode(bool dark);
    bool iDarkMode() const { return _iDarkMode; }

    // Parts for the program and its tests.
    bool HasItem() const { return iView != nullptr; }
    NStatusView* View() const { return iView.get(); }
    IStatusTray* Tray() const { return iTray.get(); }
    QWidget* Panel() const { return iPanel; }
    QMenu* Menu() const { return iMenu; }
    const Ui::StatusIcon& PanelUi() const { return *iUi; }
    bool PanelVisible() const;
    // The menu's commands beyond the panel: a new window, the program
    // brought forward, the preferences; quitting ends the application.
    std::function<void()> iNewWindow, iOpenApp, iShowPrefs;
    // Hands the current icon to the tray (the view calls it).
    void Refresh();

signals:
    void StateChanged(int32_t state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateItem();
    void ShowPanel();
    void ClosePanel();
    void RefreshTotals();
    void MenuWillOpen();
    bool ThemeIsDark() const;
    int32_t RateLeftTag() const;
    void SetRateLeftTag(int32_t tag);

    QPointer<NMTM> iMTM;
    std::unique_ptr<IStatusTray> iTray;
    std::unique_ptr<IStatusClock> iClock;
    std::unique_ptr<Ui::StatusIcon> iUi;
    QPointer<QWidget> iPanel;
    QPointer<QMenu> iMenu;
    std::unique_ptr<NStatusView> iView;
    int32_t _iState = 0;
    bool _iClosedByUser = false;
    bool iActive = false;
    bool iStatBarProg = false;
    bool iShowProgView = false;
    bool iLockProgView = false;
    bool _iDarkMode = false;
    bool iBackground = false;
    bool iHighlighted = false;
};

// The timers of the main event loop.
class NStatusClock : public IStatusClock {
public:
    NStatusClock() = default;
    ~NStatusClock() override;
    void Perform(const std::string& name, double seconds, std::function<void()> call) override;
    void Cancel(const std::string& name) override;
    bool Pending(const std::string& name) const override;
};
