#pragma once
// NLockedWindow: a top-level window with a lock button. The windows whose
// lock is on form one group, held by the application controller (through
// NLockedWindowGroup): dragging one moves the others by as much, minimising
// one hides the others until it comes back, and activating one raises them.
//
// A drag is seen from the leader's move events (the window manager moves
// it); the first 0.1 s without a move ends it, and the followers are then
// put at their exact offsets. Moves the program makes itself (followers,
// restored frames) and the window manager's placement of a window being
// shown lead nothing. Locking exists only while window titles are shown.
//
// On its first showing a numbered window takes its saved frame, lock, tab
// id and key state ("MOKTWindow%d" and the keys named after it).
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <cstdint>

class NLockedWindow;
class QToolButton;

// The group side, installed by the application controller.
class NLockedWindowGroup {
public:
    virtual ~NLockedWindowGroup() = default;
    virtual void OrderFrontExcept(NLockedWindow* window) = 0;
    virtual void LockedWindowWillMove(NLockedWindow* window) = 0;
    virtual void MoveLockedWindowsBy(NLockedWindow* window) = 0;
    virtual void MovingFinished(NLockedWindow* window) = 0;
    virtual void MiniaturizeLockedWindows(NLockedWindow* window) = 0;
    virtual void DeminiaturizeLockedWindows(NLockedWindow* window) = 0;
    // The window being made was asked for by the user (a new document).
    virtual bool UserNewDocument() const { return false; }
};

class NLockedWindow : public QMainWindow {
    Q_OBJECT
public:
    // firstTime: the window restores its saved state on its first showing.
    explicit NLockedWindow(QWidget* parent = nullptr, bool firstTime = false);
    ~NLockedWindow() override;

    static void SetGroup(NLockedWindowGroup* group);
    static NLockedWindowGroup* Group();
    // Whether window titles are shown (the process-wide title-bar flag).
    static bool TitleBarShown();
    static void SetTitleBarShown(bool shown);

    QToolButton* iLockBtn() const { return iLock; }
    bool IsLocked() const;
    void SetLocked(bool locked);

    // Leader side: a drag of this window starts.
    void WindowWillMove();
    // Follower side.
    void SetStartMovingFrame(const QRect& leaderFrame);
    void GetDeltaX(int* dx, int* dy) const;
    void MoveFrameOriginDeltaX(int dx, int dy);
    void CorrectFrame(const QRect& leaderFrame);
    // Places numbered windows side by side until "sorvLaunchedAlready".
    void CheckForFirstLaunch();

    // The title bar changed visibility: the lock button shows only with titles.
    void MainWndTitleVisibilityHasChanged();
    void AddViewToTitleBar(QWidget* /*view*/, int /*x*/) {}
    void RemoveViewFromTitleBar(QWidget* /*view*/) {}
    void AdjustLockBtnLocation() {}

    bool iIsHidden() const { return iHidden; }
    void setIIsHidden(bool hidden) { iHidden = hidden; }
    uint32_t iWindowNumber() const { return iNumber; }
    void setIWindowNumber(uint32_t number) { iNumber = number; }
    uint64_t iTabId() const { return iTab; }
    void setITabId(uint64_t id) { iTab = id; }
    QRect iStartFrame() const { return iStart; }
    void setIStartFrame(const QRect& frame) { iStart = frame; }
    QRect iCurrentFrame() const { return iCurrent; }
    QPoint iLastOrigin() const { return iLast; }
    void setILastOrigin(const QPoint& origin) { iLast = origin; }
    bool IsMoving() const { return iMoving; }
    // The frame: its origin where move() puts it, its size the outer one.
    QRect Frame() const { return QRect(pos(), frameGeometry().size()); }

    // How long a drag may pause before it counts as ended, in milliseconds.
    static constexpr int kMoveEndMs = 100;
    // How long moves after the program placed or showed a window lead nothing.
    static constexpr int kSettleMs = 400;

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The panes of the window's active lists hear of key changes.
    virtual void NotifyBrowsersBySelector(bool /*becameKey*/) {}
    // The split stored under the window number, on the first showing.
    virtual void SetSplitFromPrefs(uint32_t /*n*/) {}
    // The window's own answer to a change of title visibility.
    virtual void TitleVisibilityHasChanged() {}
    // Moves the window by the program: no group move follows.
    void PlaceAt(const QPoint& origin);

private:
    void FirstShowing();
    void UpdateLockImages(bool key);
    void Settle() { iSettled.start(); }
    bool Settling() const { return !iSettled.isValid() || iSettled.elapsed() < kSettleMs; }
    void ContinueMove(const QPoint& origin);
    void EndMove();

    QToolButton* iLock = nullptr;
    bool iMoving = false;
    bool iFirstTime = false;
    bool iUserAsked = false;
    bool iHidden = false;
    uint32_t iNumber = 0;
    uint64_t iTab = 0;
    QRect iStart;
    QRect iCurrent;
    QPoint iLast;
    QPoint iDistanceToLeader;
    QPoint iKnownOrigin; // the frame's origin at the last move seen
    QTimer iMoveEnd;
    QElapsedTimer iSettled; // since the program last placed or showed the window
};
