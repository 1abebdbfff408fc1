#pragma once
// The drop-down menus of a pane's buttons, built when they open:
// - the connection menus "ABL" and "ABR" (tags 3 and 20 the left pane, 8
//   and 21 the right): quick connect or disconnect, sign in again for a
//   cloud server, the address book, then every bookmark: the servers of the
//   only ordinary group and the batch groups ("S" appended to the title),
//   or one submenu per group ("G"; a submenu's title, kept in its "menuTitle"
//   property, is its menu's and "*");
// - the favourites menus (tags 2 left, 7 right): the local favourites menu
//   of a local pane, the server's favourite folders ("FVReL", "FVReR") of a
//   remote one, none for a video server.
// Every item's "tag" property is its tag and its "action" property what
// choosing it does ("ABChosen:", "ABChosenBatch:", "QuickConnect:"); its
// data is what it stands for: the pane (a QObject) for the fixed items, a
// server's or a batch group's object id, a group's index, a favourite's
// typed path.
#include <QObject>

#include <memory>
#include <vector>

#include "addressbook/AddrBookModel.h"

class NFileBrowser;
class NNewAddrBook;
class QAction;
class QMenu;

class NPaneButtonMenus : public QObject {
    Q_OBJECT
public:
    explicit NPaneButtonMenus(NNewAddrBook* book, QObject* parent = nullptr);

    // A new menu for the button's tag, or none.
    std::unique_ptr<QMenu> GetMenuFor(int tag, NFileBrowser* left, NFileBrowser* right);
    // The items the menu shows (its fixed head counted); appends the mode marker.
    int numberOfItemsInMenu(QMenu* menu);
    // Fills the item at index; true.
    bool updateItem(QMenu* menu, QAction* item, int index);
    // Counts and fills the menu's items after its fixed head.
    void FillMenu(QMenu* menu);

    const std::vector<NGroupNode>& iBatchs() const { return iBatchGroups; }

private:
    std::vector<NGroupNode> Groups() const;
    std::vector<NServerNode> ServersOfSelected() const;
    bool HasSignIn(QMenu* menu) const;
    void Watch(QMenu* menu);

    NNewAddrBook* iBook;
    std::vector<NGroupNode> iBatchGroups;
    int iSelectedGroup = 0;
};
