#pragma once
// NCtxMenu: the one context menu all panes of a window share, built from
// NCtxMenuTable. Before it opens it is prepared for the kind of the pane it
// opens on: the other kind's items are parked (kept out of the menu) and
// the parked items of this kind return to their places, so that however
// often local and remote panes alternate each kind sees the same items.
#include <QList>
#include <QObject>
#include <QPointer>

#include <string>

class QAction;
class QMenu;
class QWidget;
struct SMenuFacts;

class NCtxMenu : public QObject {
    Q_OBJECT
public:
    explicit NCtxMenu(QWidget* parent);
    ~NCtxMenu() override;

    QMenu* Menu() const { return iMenu; }
    // Prepares the menu for a remote or a local pane.
    void PrepareRemoteCtxMenu();
    void PrepareLocalCtxMenu();
    // The pane's kind picks the preparation (EBrowserType); other kinds
    // leave the menu unchanged.
    void Prepare(int paneType);
    // Enables the items from the facts of the pane the menu opens on (its
    // context rows) and sets the titles the validation gives.
    void Validate(const SMenuFacts& facts, bool hasContextRows);
    // The item in the menu with the tag, or null.
    QAction* Item(int tag) const;
    // The empty submenus the pane fills: the applications to open the item
    // with (tag 20) and the share services (tag 50).
    QMenu* OpenWithMenu() const { return iOpenWith; }
    QMenu* ShareMenu() const { return iShare; }
    // The action name and tag of an item.
    static std::string ActionOf(const QAction* item);
    static int TagOf(const QAction* item);
    // The item has a command now (not one of those that come later).
    static bool Offered(const std::string& action);

private:
    int IndexOf(int tag) const;
    // Takes the item with the tag out of the menu into the slot (kept
    // there when the slot holds it already).
    void Park(int tag, QPointer<QAction>& slot);
    // Inserts the item at index (the end past the last).
    void InsertAt(QAction* item, int index);
    void InsertAfter(int anchorTag, QAction* item);
    QAction* Take(int tag);

    QMenu* iMenu;
    QMenu* iOpenWith = nullptr;
    QMenu* iShare = nullptr;
    QPointer<QAction> iCtxMenuItem1; // 20
    QPointer<QAction> iCtxMenuItem2; // 22
    QPointer<QAction> iCtxMenuItem3; // 14
    QPointer<QAction> iCtxMenuItem4; // 23
    QPointer<QAction> iCtxMenuItem5; // 46
    QPointer<QAction> iCtxMenuItem6; // 45
    QList<QAction*> iCtxMenuItems;   // 40, 41, 9 and 8
    QPointer<QAction> iSeparator;    // the one before 40, while parked
};
