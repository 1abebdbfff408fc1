/*
 * Builds the drop-down menus of the panes' buttons and fills in their bookmark entries each time
 * they open. GetMenuFor makes the fixed head of a connection menu and ties its opening to
 * FillMenu, which drops the former entries, has numberOfItemsInMenu count the new ones and lets
 * updateItem fill them. The count must come first: it sets the selected group and the batch
 * groups, and marks the title with the letter from which updateItem learns the mode. Submenus take
 * the same path when they open. A remote pane's favourites menu is built whole at once.
 */
#include "window/NPaneButtonMenus.h"

#include <QAction>
#include <QFileIconProvider>
#include <QMenu>

#include <algorithm>

#include "CommandTable.h"
#include "EBrowserType.h"
#include "EClientKind.h"
#include "ProtocolTable.h"
#include "addressbook/NABModels.h"
#include "addressbook/NNewAddrBook.h"
#include "browser/NFavoritesMenu.h"
#include "browser/NFileBrowser.h"
#include "browser/NSideBar.h"
#include "engine/ftp/ROzoClient.h"
#include "services/NFormat.h"

namespace {

constexpr int kBatchIndex = AB_GROUP_BATCH; // a sortIndex of 60 or more: a batch group
// The connect or disconnect item, the address book item and the separator; a sign-in item makes
// the head one longer. This must match what GetMenuFor adds, or FillMenu deletes part of the head
// or keeps old bookmarks.
constexpr int kFixedItems = 3;
constexpr int kSignInTag = 4;

QAction* Fixed(QMenu* menu, const char* key, const char* action, int tag, NFileBrowser* pane)
{
    QAction* item = menu->addAction(L(key));
    item->setProperty("tag", tag);
    item->setProperty("action", QString::fromLatin1(action));
    item->setData(QVariant::fromValue<QObject*>(pane));
    return item;
}

bool IsCloud(const NFileBrowser* pane)
{
    // The checks run in this order so that the protocol row is looked up only for a remote pane
    // that has a connection record.
    if (pane == nullptr || pane->Type() != BT_REMOTE || pane->ConnectInfo() == nullptr) return false;
    return ProtocolRow(pane->ConnectInfo()->iProtocol).editor.signIn;
}

constexpr const char* kTitle = "menuTitle";

// The menu's title with its markers.
QString Title(const QMenu* menu)
{
    // Top-level menus lack the property, so their real title carries the marker; for a submenu the
    // real title is the visible group name.
    const QVariant own = menu->property(kTitle);
    return own.isValid() ? own.toString() : menu->title();
}

QIcon Sized(const QIcon& icon)
{
    return icon.isNull() ? icon : QIcon(icon.pixmap(18, 18));
}

} // namespace

NPaneButtonMenus::NPaneButtonMenus(NNewAddrBook* book, QObject* parent) : QObject(parent), iBook(book) {}

std::vector<NGroupNode> NPaneButtonMenus::Groups() const
{
    std::vector<NGroupNode> groups;
    // Without a book there are no groups, which also keeps ServersOfSelected from reaching iBook,
    // since no index is in range of an empty list.
    if (iBook == nullptr) return groups;
    for (const NGroupNode& group : iBook->Groups())
        if (group.IsUserGroup()) groups.push_back(group);
    return groups;
}

std::vector<NServerNode> NPaneButtonMenus::ServersOfSelected() const
{
    const std::vector<NGroupNode> groups = Groups();
    // iSelectedGroup is a position in the list Groups() returns now, and may have been set when
    // that list was longer, so it is checked on each use.
    if (iSelectedGroup < 0 || iSelectedGroup >= static_cast<int>(groups.size())) return {};
    return iBook->GetServersFromGroup(groups[static_cast<size_t>(iSelectedGroup)].id);
}

bool NPaneButtonMenus::HasSignIn(QMenu* menu) const
{
    // Bookmark items get no "tag" property and read as 0, so they cannot be mistaken for the
    // sign-in item.
    for (const QAction* item : menu->actions())
        if (item->property("tag").toInt() == kSignInTag && item->property("action").isValid()) return true;
    return false;
}

std::unique_ptr<QMenu> NPaneButtonMenus::GetMenuFor(int tag, NFileBrowser* left, NFileBrowser* right)
{
    if (tag == 3 || tag == 20 || tag == 8 || tag == 21) {
        NFileBrowser* pane = tag == 3 || tag == 20 ? left : right;
        auto menu = std::make_unique<QMenu>();
        menu->setTitle(tag == 3 || tag == 20 ? QStringLiteral("ABL") : QStringLiteral("ABR"));
        if (tag == 20 || tag == 21) {
            // The batch buttons offer this item whatever the pane is connected to; the plain
            // buttons choose between disconnect and connect by the pane's type.
            Fixed(menu.get(), "ADiscBatch", Selector::kABChosen, 5, pane);
        } else if (pane != nullptr && pane->Type() == BT_REMOTE) {
            Fixed(menu.get(), "ADisc", Selector::kQuickConnect, 2, pane);
        } else {
            Fixed(menu.get(), "MBtnQCon", Selector::kQuickConnect, 3, pane);
        }
        // This item goes in second place and lengthens the head from 3 to 4; FillMenu,
        // numberOfItemsInMenu and updateItem each allow for it through HasSignIn.
        if (IsCloud(pane)) Fixed(menu.get(), "UpToolYT", Selector::kABChosen, kSignInTag, pane);
        Fixed(menu.get(), "ABook", Selector::kABChosen, 1, pane);
        menu->addSeparator();
        Watch(menu.get());
        return menu;
    }
    if (tag != 2 && tag != 7) return nullptr;
    NFileBrowser* pane = tag == 2 ? left : right;
    if (pane == nullptr) return nullptr;
    if (pane->Type() == BT_LOCAL) return NFavoritesMenu::FavoritesMenuFor(tag == 2, NSideBar::Shared());
    if (pane->Type() != BT_REMOTE) return nullptr;
    if (pane->Ftp() != nullptr && pane->Ftp()->GetProtocolKind() == CLIENT_KIND_YOUTUBE) return nullptr;
    const CServerInfo* record = pane->ConnectInfo();
    const auto id = record != nullptr ? std::static_pointer_cast<ABObjectID>(record->GetABObject()) : nullptr;
    if (iBook == nullptr || !id) return nullptr;
    // The connection's record leads to its book entry, and the entry to the one GetOryginalOf
    // gives; the favourites are read under that last id. If either step finds nothing, the button
    // has no menu.
    std::optional<NServerNode> entry = iBook->GetEntryForObjectID(*id);
    if (entry) entry = iBook->GetOryginalOf(*entry);
    if (!entry) return nullptr;
    auto menu = std::make_unique<QMenu>();
    menu->setTitle(tag == 2 ? QStringLiteral("FVReL") : QStringLiteral("FVReR"));
    const QFileIconProvider icons;
    for (const NPathNode& favor : iBook->GetPathsOf(entry->id)) {
        QAction* item = menu->addAction(
            icons.icon(favor.type == "D" ? QFileIconProvider::Folder : QFileIconProvider::File),
            QString::fromStdString(favor.name));
        // The type is put directly before the path: type "D" and path "/pub" are stored as
        // "D/pub".
        item->setData(QString::fromStdString(favor.type + favor.path));
        item->setProperty("action", QLatin1String(Selector::kABChosen));
    }
    if (menu->actions().isEmpty()) return nullptr;
    return menu;
}

void NPaneButtonMenus::Watch(QMenu* menu)
{
    // Qt drops the connection when either the menu or this object is destroyed, so the captured
    // menu pointer is not used after the menu is gone.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillMenu(menu); });
}

void NPaneButtonMenus::FillMenu(QMenu* menu)
{
    const bool submenu = Title(menu).endsWith(QLatin1Char('*'));
    const int head = submenu ? 0 : kFixedItems + (HasSignIn(menu) ? 1 : 0);
    // The bookmark items are made anew each time the menu opens.
    const QList<QAction*> items = menu->actions();
    // The list is a copy, so removing actions does not disturb the loop. An action does not own
    // its submenu, which would otherwise stay a child of this menu after each reopening.
    for (int i = head; i < items.size(); ++i) {
        menu->removeAction(items[i]);
        if (items[i]->menu() != nullptr && items[i]->menu()->parent() == menu)
            items[i]->menu()->deleteLater();
        delete items[i];
    }
    const int count = numberOfItemsInMenu(menu);
    // Indexes count the head: with no sign-in item and five groups the count is 8 and the loop
    // runs from 3 to 7. A submenu has no head and starts at 0.
    for (int index = head; index < count; ++index) {
        QAction* item = menu->addAction(QStringLiteral("Untitled"));
        updateItem(menu, item, index);
    }
}

int NPaneButtonMenus::numberOfItemsInMenu(QMenu* menu)
{
    const QString title = Title(menu);
    if (title.endsWith(QLatin1Char('*'))) {
        auto* parentMenu = qobject_cast<QMenu*>(menu->parent());
        if (parentMenu == nullptr) return 0;
        const QList<QAction*> items = parentMenu->actions();
        const auto carrier =
            std::find_if(items.begin(), items.end(), [menu](QAction* a) { return a->menu() == menu; });
        if (carrier == items.end()) return 0;
        // The carrying item's data is the group's position in Groups(), stored by updateItem.
        // Setting it here makes the calls to ServersOfSelected during this fill return this
        // submenu's servers.
        iSelectedGroup = (*carrier)->data().toInt();
        return static_cast<int>(ServersOfSelected().size());
    }
    const int signIn = HasSignIn(menu) ? 1 : 0;
    iBatchGroups.clear();
    const std::vector<NGroupNode> groups = Groups();
    int ordinary = static_cast<int>(groups.size());
    if (groups.size() > 1) {
        ordinary = 0;
        for (const NGroupNode& group : groups) {
            if (group.sortIndex >= kBatchIndex)
                iBatchGroups.push_back(group);
            else
                ++ordinary;
        }
    }
    // One ordinary group needs no submenu, so its servers are listed directly, followed by the
    // batch groups. With sortIndex values 60, 0 and 61, the selected position is 1 and two batches
    // follow; four servers then give 4 + 2 + 3 = 9 items, or 10 with sign-in. A lone group is
    // listed by its servers whatever its sortIndex.
    if (groups.size() == 1 || (groups.size() > 1 && ordinary == 1)) {
        iSelectedGroup = 0;
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i].sortIndex < kBatchIndex) {
                iSelectedGroup = static_cast<int>(i);
                break;
            }
        menu->setTitle(title + QLatin1Char('S'));
        return static_cast<int>(ServersOfSelected().size() + iBatchGroups.size()) + kFixedItems + signIn;
    }
    // Each opening appends another letter, so "ABL" becomes "ABLG" and then "ABLGG". Just the last
    // letter is read, so the latest mode counts.
    menu->setTitle(title + QLatin1Char('G'));
    return static_cast<int>(groups.size()) + kFixedItems + signIn;
}

bool NPaneButtonMenus::updateItem(QMenu* menu, QAction* item, int index)
{
    const QString title = Title(menu);
    const bool submenu = title.endsWith(QLatin1Char('*'));
    if (!submenu) {
        // Turns the menu index into a bookmark index: with a sign-in item, index 4 becomes 3 and
        // then 0, the first bookmark.
        if (HasSignIn(menu)) --index;
        if (index < kFixedItems) return true;
        index -= kFixedItems;
    }
    const std::vector<NGroupNode> groups = Groups();
    const NGroupNode* group = nullptr;
    if (!submenu && title.endsWith(QLatin1Char('G'))) {
        if (index < static_cast<int>(groups.size())) group = &groups[static_cast<size_t>(index)];
    } else {
        const std::vector<NServerNode> servers = ServersOfSelected();
        if (index < static_cast<int>(servers.size())) {
            const NServerNode& server = servers[static_cast<size_t>(index)];
            // An entry with an empty name keeps the text "Untitled" and gets neither data nor an
            // action.
            if (server.name.empty()) return true;
            item->setText(QString::fromStdString(server.name));
            item->setIcon(Sized(NABIcons::IconForProtocol(server.protocol)));
            item->setData(QVariant::fromValue<qint64>(server.id));
            item->setProperty("action", QLatin1String(Selector::kABChosen));
            return true;
        }
        // Positions past the servers fall on the batch groups: with four servers, index 5 is batch
        // 1. A submenu's count ends at its last server, so it does not get this far.
        const int batch = index - static_cast<int>(servers.size());
        if (batch >= 0 && batch < static_cast<int>(iBatchGroups.size()))
            group = &iBatchGroups[static_cast<size_t>(batch)];
    }
    if (group == nullptr || group->name.empty()) return true;
    // The fixed groups store the key of their localised name.
    item->setText(group->isSpecialGroup ? L(group->name.c_str()) : QString::fromStdString(group->name));
    item->setIcon(NABIcons::IconForGroup(group->sortIndex));
    if (group->sortIndex < kBatchIndex) {
        // The parent must be the menu itself: numberOfItemsInMenu finds the carrying item through
        // it, and FillMenu deletes the submenu by it. It stays empty until it is opened.
        auto* groupMenu = new QMenu(menu);
        item->setMenu(groupMenu);
        // A submenu's title is its item's text: its own title is kept aside.
        groupMenu->setProperty(kTitle, title + QLatin1Char('*'));
        const auto at = std::find_if(groups.begin(), groups.end(),
                                     [group](const NGroupNode& g) { return g.id == group->id; });
        item->setData(static_cast<int>(at - groups.begin()));
        Watch(groupMenu);
    } else {
        item->setData(QVariant::fromValue<qint64>(group->id));
        item->setProperty("action", QLatin1String(Selector::kABChosenBatch));
    }
    return true;
}
