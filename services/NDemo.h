#pragma once
// NDemo: a one-time tip beside a control, in a frameless frame with a close
// button. Closing it clears the tip's bit of the preference "showDemo", so
// each tip shows once until the tips are reset.
#include <QObject>
#include <QPointer>

#include <cstdint>

#include <QFrame>
class QWidget;
class NPrefs;

class NDemo : public QObject {
    Q_OBJECT
public:
    static constexpr uint64_t kTipFavorites = 2;
    static constexpr uint64_t kTipAddressBook = 4;
    static constexpr uint64_t kTipTransferManager = 8;
    static constexpr uint64_t kTipResizeMarker = 32;

    // Shows the tip of bit at view one second later; while another tip
    // shows, it waits until that one closed. Without prefs the program's
    // preferences take the closed tip's bit.
    static NDemo* ShowDemo(uint64_t bit, QWidget* view, NPrefs* prefs = nullptr);
    // The text of a tip, empty for a bit without a tip here.
    static QString TipText(uint64_t bit);

    explicit NDemo(NPrefs* prefs = nullptr);
    ~NDemo() override;

    void ShowPopoverWith(uint64_t bit, QWidget* view);
    void ClosePopover();
    QFrame* Popover() const { return iPopover.data(); }
    uint64_t DemoNumber() const { return iDemoNumber; }

    bool iAutoRelease = false;

private:
    // The tip now, or in the queue when another shows.
    void Offer(uint64_t bit, QWidget* view);
    void PopoverDidClose();
    // The tip of this object no longer shows: the next waiting one comes.
    void LeaveTheStage();
    QPointer<QWidget> iWaitingView;
    NPrefs* iPrefs;
    QPointer<QFrame> iPopover;
    uint64_t iDemoNumber = 0;
};
