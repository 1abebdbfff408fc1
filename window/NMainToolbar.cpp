/*
 * Runs a window's toolbar. Actions are made from a fixed item table or from address-book entries,
 * kept in a pool by identifier and placed by SetItemIdentifiers, through which start-up, the
 * customise dialog and address-book changes all pass. A click reaches tact, which switches on the
 * tag held in the action's data and ends with RefreshToolbar; there validateToolbarItem decides
 * what is enabled, mostly from the selected pane. Signals of the panes handed to SetFilterBrowser
 * lead to the same refresh.
 */
#include "window/NMainToolbar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>
#include <QWindow>

#include "CommandTable.h"
#include "ProtocolTable.h"
#include "MyDocumentController.h"
#include "addressbook/NABModels.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "addressbook/NConnectionHooks.h"
#include "addressbook/NQuickConn.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "browser/NSearchBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "document/NDocument.h"
#include "document/MenuValidation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "services/NAppHelp.h"
#include "services/NPrefs.h"
#include "window/NColorBgButton.h"
#include "window/NTabs.h"
#include "window/NToolbarCustomize.h"
#include "window/NWindowCommands.h"
#include "window/NWindowDocument.h"
#include "window/NWindowHooks.h"
#include "window/WndController.h"
#include "NFormat.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

// One fixed toolbar item. The tag becomes the action's data and selects the behaviour, while the
// identifier is what the user defaults store. The action name is run by the default case of tact;
// without one that case does nothing.
struct SItem {
    int tag;
    const char* identifier;
    const char* label;
    const char* theme;         // the icon theme's name
    // SP_CustomBase marks an item without an icon. IconFor returns early on it, before the null
    // theme name of such a row could be used.
    QStyle::StandardPixmap sp; // else the style's icon
    const char* action;        // the window command, if any
};

// The item table.
const SItem kItems[] = {
    {0, "-*MWSMg^", "ABook", "x-office-address-book", QStyle::SP_DriveNetIcon, nullptr},
    {1, "-*MFStop^", "AStop", "process-stop", QStyle::SP_BrowserStop, nullptr},
    {2, "-*MFRefr^", "ARefr", "view-refresh", QStyle::SP_BrowserReload, nullptr},
    {3, "-*MFCopy^", "ACopy", "edit-copy", QStyle::SP_ArrowForward, Selector::kUpDownCopy},
    {4, "-*MFNFol^", "ANFol", "folder-new", QStyle::SP_FileDialogNewFolder, Selector::kNewFolder},
    {5, "-*MFCalc^", "ACalc", "accessories-calculator", QStyle::SP_FileDialogDetailedView,
     Selector::kCalcDirSize},
    {6, "-*MFView^", "AView", "document-preview", QStyle::SP_FileDialogContentsView, Selector::kViewFile},
    {7, "-*MFDele^", "ADel", "edit-delete", QStyle::SP_TrashIcon, Selector::kDeleteItem},
    {8, "-*MFFind^", "AFind", "edit-find", QStyle::SP_FileDialogContentsView, Selector::kFindFile},
    {9, "-*MFEdit^", "AEdit", "accessories-text-editor", QStyle::SP_FileIcon, Selector::kBBEdit},
    {10, "-*MFInfo^", "AInfo", "document-properties", QStyle::SP_MessageBoxInformation, Selector::kGetInfo},
    {11, "-*MFSync^", "ASync", "view-refresh", QStyle::SP_BrowserReload, nullptr},
    {12, "-*MFQCon^", "AQConn", "network-connect", QStyle::SP_DriveNetIcon, nullptr},
    {14, "-*MFQBrn^", "ABurn", "media-optical-burn", QStyle::SP_DriveCDIcon, nullptr},
    {15, "-*MFQDis^", "ADisc", "network-offline", QStyle::SP_DialogCloseButton, Selector::kDisconnectFtp},
    {16, "-*MFQMal^", "AMail", "mail-send", QStyle::SP_DialogYesButton, Selector::kSendMailWithLink},
    {17, "-*MFTrQu^", "ATmQu", "view-list-details", QStyle::SP_FileDialogListView, Selector::kShowTM},
    {18, "-*MFUpld^", "AUpld", "go-up", QStyle::SP_ArrowUp, nullptr},
    {20, "-*MFConD^", "ADisc", "network-offline", QStyle::SP_DialogCloseButton, nullptr},
    {21, "-*MFShar^", "AShare", "emblem-shared", QStyle::SP_DirLinkIcon, nullptr},
    {22, "-*MFFilt^", "AFilter", nullptr, QStyle::SP_CustomBase, nullptr},
    {24, "-*MFHidd^", "AUhidden", "view-hidden", QStyle::SP_FileDialogContentsView, nullptr},
    {25, "-*MFSnBr^", "ASynBrws", "media-playlist-repeat", QStyle::SP_ArrowRight, nullptr},
    {99, "-*MFPanel^", "APanels", nullptr, QStyle::SP_CustomBase, nullptr},
};

// Null means the identifier is no fixed item; MakeItem and LabelFor then take it for a server's
// address.
const SItem* ItemByIdentifier(const QString& identifier)
{
    for (const SItem& item : kItems)
        if (identifier == QLatin1String(item.identifier)) return &item;
    return nullptr;
}

const SItem* ItemByTag(int tag)
{
    for (const SItem& item : kItems)
        if (item.tag == tag) return &item;
    return nullptr;
}

// These identifiers may occur several times in one toolbar, so the pool numbers them to give each
// occurrence its own action.
bool IsSpace(const QString& identifier)
{
    return identifier == NMainToolbar::kFlexibleSpace || identifier == NMainToolbar::kSpace ||
           identifier == NMainToolbar::kSeparator;
}

// Null when there is no shared address-book window. A book that is returned may still be closed,
// so callers test IsOpen too.
NNewAddrBook* Book()
{
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    return book != nullptr ? &book->Store() : nullptr;
}

bool AddressBookInTab()
{
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    return book != nullptr && book->pNABOpenState() == NNewAddrBookWindow::AB_IN_TAB;
}

// An absent or closed address book counts as having no such server.
bool ServerExists(const QString& uri)
{
    NNewAddrBook* book = Book();
    return book != nullptr && book->IsOpen() && book->GetEntryForObjectURL(uri.toStdString()).has_value();
}

void QuickConnect()
{
    if (NNewAddrBook* book = Book(); book != nullptr && book->IsOpen())
        NQuickConn::OpenForFrontWindow(*book, NConnectionHooks::Shared().quickConnect);
}

} // namespace

NMainToolbar::NMainToolbar(WndController* window) : QToolBar(window), iWindow(window)
{
    setObjectName(kDefaultsKey);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setMovable(false);
    // Made before the items, because SetItemIdentifiers reads its pane and MakeItem puts it into
    // the filter item.
    iFilter = new NSearchBrowser(this);
    iFilter->setObjectName("filter");
    iFilter->setPlaceholderText(L("AFilter"));
    iFilter->setClearButtonEnabled(true);
    iFilter->setMaximumWidth(180);
    iFilter->setIMainWnd(window);
    // Has to run before the items are placed: RefreshToolbarItems, called from SetItemIdentifiers,
    // reads the choice made here.
    SetButtonColor();
    QStringList stored;
    for (const PropertyValue& value : UserDefaults::Standard().Array(kDefaultsKey))
        if (value.IsString()) stored.append(QString::fromStdString(value.AsString()));
    // An empty stored list reads the same as a missing one, so a toolbar saved without items comes
    // back with the standard set. Nothing is written at start-up, which leaves the user's stored
    // list as it was.
    SetItemIdentifiers(stored.isEmpty() ? DefaultItemIdentifiers() : stored, false);
    // The drawer switch shows which drawers are open, however they opened.
    connect(window, &WndController::DrawersChanged, this, [this](int drawers) {
        SelectPanelSwitchSegment(0, drawers & WndController::WndDrawerAddressBook);
        SelectPanelSwitchSegment(1, drawers & WndController::WndDrawerTransfers);
        SelectPanelSwitchSegment(2, drawers & WndController::WndDrawerPreview);
    });
}

QStringList NMainToolbar::DefaultItemIdentifiers()
{
    // Stop and Refresh stay at hand beside the address book.
    QStringList ids{"-*MWSMg^", "-*MFStop^", "-*MFRefr^"};
    NPrefs* prefs = NPrefs::Shared();
    // One place in the standard set is open to a preference: if V3Started is false and a default
    // item is set, that item stands here, otherwise -*MFTrQu^ does.
    const std::optional<std::string> item =
        prefs != nullptr && !prefs->V3Started() ? prefs->ABDefItem() : std::nullopt;
    ids.append(item && !item->empty() ? QString::fromStdString(*item) : QString("-*MFTrQu^"));
    ids << kFlexibleSpace << "-*MFHidd^"
        << "-*MFSnBr^"
        << "-*MFFind^"
        << "-*MFFilt^"
        << "-*MFConD^";
    return ids;
}

QStringList NMainToolbar::AllowedItemIdentifiers() const
{
    QStringList ids{"-*MWSMg^",  "-*MFStop^", "-*MFNFol^", "-*MFCalc^", "-*MFView^", "-*MFDele^", "-*MFFind^",
                    "-*MFEdit^", "-*MFInfo^", "-*MFQMal^", "-*MFTrQu^", "-*MFUpld^", "-*MFConD^", "-*MFShar^",
                    "-*MFFilt^", "-*MFRefr^", "-*MFHidd^", "-*MFSnBr^", "-*MFPanel^"};
    if (NNewAddrBook* book = Book(); book != nullptr && book->IsOpen()) {
        // Entries that reach the same account are offered once. The first one in the order of
        // AllServerIds is kept and later matches are passed over.
        std::vector<NServerNode> offered;
        for (ABObjectID id : book->AllServerIds()) {
            const std::optional<NServerNode> entry = book->GetEntryForObjectID(id);
            if (!entry || ArrayContainsServer(offered, *entry)) continue;
            offered.push_back(*entry);
            ids.append(QString::fromStdString(NNewAddrBook::URIForObjectID(id)));
        }
    }
    ids << kSeparator << kSpace << kFlexibleSpace;
    return ids;
}

// Decides whether an equal account is already in the list. The protocols must match; then either
// the password field alone decides, where the protocol identifies accounts by token, or user and
// address must both agree. Two entries that differ just in their display name therefore count as
// one.
bool NMainToolbar::ArrayContainsServer(const std::vector<NServerNode>& pairs, const NServerNode& entry)
{
    for (const NServerNode& other : pairs) {
        if (other.protocol != entry.protocol) continue;
        if (CapabilitiesOf(entry.protocol).sameAccountByToken) {
            if (other.password == entry.password) return true;
        } else if (other.user == entry.user && other.address == entry.address) {
            return true;
        }
    }
    return false;
}

QStringList NMainToolbar::ItemIdentifiers() const
{
    return iIdentifiers;
}

// Takes the toolbar's own items out and puts the wanted ones back in order, reusing pooled actions
// so that widgets such as the filter field survive. iIdentifiers records what was actually placed,
// so it is shorter than the argument when a server no longer exists.
void NMainToolbar::SetItemIdentifiers(const QStringList& identifiers, bool store)
{
    // The widgets after the items (the lock button) stay at the end.
    QList<QAction*> own;
    for (QAction* action : actions())
        if (action->property("tbIdent").isValid()) own.append(action);
    // Read before the filter item can leave the toolbar, to know which pane's filter to clear
    // below.
    NFileBrowser* filtered = iFilter->iBrowser();
    for (QAction* action : own)
        removeAction(action);
    // With the own items gone, the first action left is one added from outside. New items go in
    // front of it, or at the end when there is none.
    QAction* end = actions().isEmpty() ? nullptr : actions().front();
    iIdentifiers.clear();
    QHash<QString, int> spaces;
    for (const QString& identifier : identifiers) {
        QString key = identifier;
        // Two plain spaces get keys ending in #0 and #1. With a shared key the second insertion
        // would only move the first space.
        if (IsSpace(identifier)) key += "#" + QString::number(spaces[identifier]++);
        QAction* action = iPool.value(key);
        // A server button lives as long as its address-book entry.
        if (action != nullptr && action->data().toInt() == kServer && !ServerExists(identifier)) {
            // Taking the entry out of the pool along with the delete leaves no pointer to the dead
            // action behind.
            delete iPool.take(key);
            continue;
        }
        if (action == nullptr) {
            action = MakeItem(identifier);
            if (action == nullptr) continue; // a server no longer in the address book
            iPool.insert(key, action);
        }
        insertAction(end, action);
        // Qt hides an action's default widget when the action leaves the toolbar, so a reused one
        // has to be made visible again.
        if (QWidget* widget = widgetForAction(action)) widget->setVisible(true);
        iIdentifiers.append(identifier);
    }
    // A filter taken away clears the filter of its pane.
    if (!iIdentifiers.contains("-*MFFilt^") && filtered != nullptr) {
        filtered->setIFilterString("");
        iFilter->clear();
    }
    if (store) {
        // Saves the identifiers that were placed, not the ones asked for, so a server that could
        // not be made drops out of the stored list too.
        PropertyValue::Array values;
        for (const QString& identifier : iIdentifiers)
            values.push_back(PropertyValue::String(identifier.toStdString()));
        UserDefaults::Standard().Set(kDefaultsKey, PropertyValue::MakeArray(std::move(values)));
        UserDefaults::Standard().Synchronize();
    }
    // Pooled actions missed the refreshes made while they were out, since those walk the toolbar's
    // actions only. Tint, connect label and enabled state are therefore brought up to date here.
    RefreshToolbarItems();
    SetConnDisToolbarIcon();
    RefreshToolbar();
}

QIcon NMainToolbar::IconFor(int tag) const
{
    const SItem* item = ItemByTag(tag);
    if (item == nullptr || item->sp == QStyle::SP_CustomBase) return QIcon();
    // The style's standard icon stands in when the icon theme lacks the name.
    return QIcon::fromTheme(item->theme, style()->standardIcon(item->sp));
}

// Tries the spaces, then the item table, then the address book; null can come only from that last
// step. The tbIdent property set on each action marks it as one of the toolbar's own, which
// SetItemIdentifiers, Item and RefreshToolbar rely on.
QAction* NMainToolbar::MakeItem(const QString& identifier)
{
    if (IsSpace(identifier)) {
        if (identifier == kSeparator) {
            auto* separator = new QAction(this);
            separator->setSeparator(true);
            separator->setProperty("tbIdent", identifier);
            // -1 matches no item's tag and tells RefreshToolbar to leave the action's enabled
            // state alone.
            separator->setData(-1);
            return separator;
        }
        auto* spacer = new QWidget(this);
        if (identifier == kFlexibleSpace)
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        else
            spacer->setFixedWidth(16);
        auto* action = new QWidgetAction(this);
        action->setDefaultWidget(spacer);
        action->setProperty("tbIdent", identifier);
        action->setData(-1);
        return action;
    }
    const SItem* item = ItemByIdentifier(identifier);
    if (item == nullptr) return MakeServerItem(identifier);
    const int tag = item->tag;
    QAction* action = nullptr;
    if (tag == kFilter) {
        auto* widget = new QWidgetAction(this);
        // The action takes ownership of the field, so deleting this action would destroy iFilter
        // as well. It stays in the pool when the user removes the filter from the toolbar.
        widget->setDefaultWidget(iFilter);
        action = widget;
    } else if (tag == kPanelSwitch) {
        iPanelSwitch = new QWidget(this);
        iPanelSwitch->setObjectName("panelSwitch");
        auto* row = new QHBoxLayout(iPanelSwitch);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        const char* keys[] = {"ABook", "ATmQu", "MnPreview"};
        const char* themes[] = {"x-office-address-book", "view-list-details", "document-preview"};
        for (int segment = 0; segment < 3; ++segment) {
            auto* button = new QToolButton(iPanelSwitch);
            button->setCheckable(true);
            button->setIcon(
                QIcon::fromTheme(themes[segment], style()->standardIcon(QStyle::SP_TitleBarNormalButton)));
            button->setToolTip(L(keys[segment]));
            button->setProperty("segment", segment);
            // Capturing segment by value gives each button its own number after the loop has moved
            // on.
            connect(button, &QToolButton::clicked, this, [this, segment] { PanelSwitchPressed(segment); });
            row->addWidget(button);
            iSegments[segment] = button;
        }
        // The switch may be added while drawers are already open, so it reads their state once;
        // later changes arrive through DrawersChanged.
        const int drawers = iWindow->iWndDrawerState();
        SelectPanelSwitchSegment(0, drawers & WndController::WndDrawerAddressBook);
        SelectPanelSwitchSegment(1, drawers & WndController::WndDrawerTransfers);
        SelectPanelSwitchSegment(2, drawers & WndController::WndDrawerPreview);
        auto* widget = new QWidgetAction(this);
        widget->setDefaultWidget(iPanelSwitch);
        action = widget;
    } else {
        action = new QAction(IconFor(tag), L(item->label), this);
        action->setToolTip(L(item->label));
        // Qt flips the check mark before it sends triggered, so tact reads the new state from the
        // item.
        action->setCheckable(tag == kHidden || tag == kSynchro);
        // The untinted icon is kept aside, so that each refresh tints the original and not a
        // picture already tinted.
        action->setProperty("plainIcon", action->icon());
        connect(action, &QAction::triggered, this, [this, tag] { tact(tag); });
    }
    action->setData(tag);
    action->setProperty("tbIdent", identifier);
    return action;
}

// Null when the address book is closed or has no such entry, which makes SetItemIdentifiers leave
// the server out.
QAction* NMainToolbar::MakeServerItem(const QString& uri)
{
    NNewAddrBook* book = Book();
    const std::optional<NServerNode> entry =
        book != nullptr && book->IsOpen() ? book->GetEntryForObjectURL(uri.toStdString()) : std::nullopt;
    if (!entry) return nullptr;
    const QString name = QString::fromStdString(entry->DisplayName());
    auto* action = new QWidgetAction(this);
    action->setIcon(NABIcons::IconForProtocol(entry->protocol));
    action->setText(name);
    action->setToolTip(QString::fromStdString(entry->address));
    action->setData(kServer);
    action->setProperty("tbIdent", uri);
    action->setProperty("plainIcon", action->icon());
    auto* button = new NColorBgButton(this);
    button->iRetina = iRetina;
    button->itemIdentifier = uri;
    button->label = name;
    button->setIcon(action->icon());
    button->setIconSize(QSize(20, 20));
    button->setToolTip(action->toolTip());
    // The narrow width fits the 20-pixel icon alone; the wider one leaves room for the face drawn
    // around it.
    button->setMinimumSize(iRetina ? 22 : 40, 20);
    action->setDefaultWidget(button);
    // The button's click is passed on to the action, so a press on the button and a trigger of the
    // action end in the same tact call with this server's address.
    connect(button, &QToolButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::triggered, this, [this, uri] { tact(kServer, uri); });
    return action;
}

// Takes effect on server buttons alone, as no other item changes its look with the screen's
// resolution here.
void NMainToolbar::SetRetina(bool retina)
{
    iRetina = retina;
    for (QAction* action : actions())
        if (action->data().toInt() == kServer)
            if (auto* button = dynamic_cast<NColorBgButton*>(widgetForAction(action))) {
                button->iRetina = iRetina;
                button->setMinimumWidth(iRetina ? 22 : 40);
                button->update();
            }
}

// Goes through the spaces, the item table and the address book in turn. An identifier that none of
// them knows serves as its own label.
QString NMainToolbar::LabelFor(const QString& identifier) const
{
    if (identifier == kFlexibleSpace) return L("TbFlexibleSpace");
    if (identifier == kSpace) return L("TbSpace");
    if (identifier == kSeparator) return L("TbSeparator");
    if (const SItem* item = ItemByIdentifier(identifier)) return L(item->label);
    NNewAddrBook* book = Book();
    const std::optional<NServerNode> entry = book != nullptr && book->IsOpen()
                                                 ? book->GetEntryForObjectURL(identifier.toStdString())
                                                 : std::nullopt;
    return entry ? QString::fromStdString(entry->DisplayName()) : identifier;
}

// Looks just at actions marked with tbIdent. An action added from outside has no data, which reads
// as 0, and would otherwise be mistaken for the item with tag 0.
QAction* NMainToolbar::Item(int tag) const
{
    for (QAction* action : actions())
        if (action->property("tbIdent").isValid() && action->data().toInt() == tag) return action;
    return nullptr;
}

QAction* NMainToolbar::ItemWithIdentifier(const QString& identifier) const
{
    for (QAction* action : actions())
        if (action->property("tbIdent").toString() == identifier) return action;
    return nullptr;
}

// Finds the open document whose window controller is this toolbar's window. The result is null
// while no such document is registered, so callers test it before use.
NWindowDocument* NMainToolbar::Document() const
{
    for (MyDocument* document : MyDocumentController::Shared().documents())
        if (auto* window = dynamic_cast<NWindowDocument*>(document); window && window->WC() == iWindow)
            return window;
    return nullptr;
}

void NMainToolbar::tact(int tag, const QString& identifier)
{
    // Delegate, pane and document are fetched separately and each may be null, so the cases test
    // what they need before they act.
    NPaneDelegate* delegate = iWindow->Document();
    NFileBrowser* pane = iWindow->SelectedBrowser();
    NWindowDocument* window = Document();
    switch (tag) {
    case kAddressBook:
        if (NWindowHooks::Shared().showAddressBook) NWindowHooks::Shared().showAddressBook();
        break;
    case kStop:
        if (delegate && pane) delegate->StopFtp(pane);
        break;
    case kRefresh:
        iWindow->RefreshDouble(0);
        break;
    case kHidden:
        if (NPrefs* prefs = NPrefs::Shared()) prefs->SetShowHidden(Item(kHidden)->isChecked());
        // The preference is stored first, so the refresh already works with the new setting.
        iWindow->RefreshDouble(0);
        break;
    case kSynchro:
        if (delegate) delegate->SetSynchroBrowsing(Item(kSynchro)->isChecked());
        break;
    case kFilter:
        iFilter->Action();
        break;
    // The label can lag behind the pane, because SetConnDisToolbarIcon holds a change back while
    // the pointer is on the button. If the pane turned remote in the meantime but the button still
    // offers to connect, the click opens quick connect and does not cut the new connection.
    case kConnDisc:
        // The click does what the item showed when it came.
        if (QAction* shown = Item(kConnDisc);
            pane && pane->Type() == BT_REMOTE && (!shown || shown->text() == L("ADisc"))) {
            if (delegate) delegate->DisconnectFtp(pane);
        } else {
            QuickConnect();
        }
        break;
    case kQuickConnect:
        QuickConnect();
        break;
    case kUpload:
        if (window) window->UploadItems();
        break;
    case kShare:
        ShareBtn();
        break;
    case kServer:
        ServerButton(identifier);
        break;
    default:
        // The remaining table items run as window commands by their action name. An item without
        // one, or a window without a document, makes the click do nothing.
        if (const SItem* item = ItemByTag(tag); item && item->action && window)
            PerformWindowCommand(*window, item->action, 0);
        break;
    }
    // Commands may change the pane or the preferences, so enabled states and check marks are read
    // afresh after each click.
    RefreshToolbar();
}

bool NMainToolbar::validateToolbarItem(int tag)
{
    // These four stay usable without a pane and while the address book occupies the tab; the
    // others are disabled by the test that follows.
    if (tag == kAddressBook || tag == kQueue || tag == kHidden || tag == kSynchro) return true;
    NFileBrowser* pane = iWindow->SelectedBrowser();
    if (AddressBookInTab() || pane == nullptr) return false;
    const bool remote = pane->Type() == BT_REMOTE;
    switch (tag) {
    case kStop:
        return remote && pane->Locked();
    case kRefresh:
    case kFilter:
    case kServer:
    case kPanelSwitch:
        return true;
    case kConnDisc:
    case kQuickConnect: {
        // Disconnects a remote pane; quick connect needs the address book.
        if (tag == kConnDisc && (remote || pane->Type() == BT_BATCH)) return true;
        NNewAddrBook* book = Book();
        return book != nullptr && book->IsOpen();
    }
    // A remote pane only has to be unlocked. From any other pane the opposite one must be remote
    // and unlocked, and CollapsedSide must be 0.
    case kUpload: {
        if (remote) return !pane->Locked();
        const NFileBrowser* opposite = pane->iOppositeBrowser;
        return opposite != nullptr && opposite->Type() == BT_REMOTE && !opposite->Locked() &&
               iWindow->CollapsedSide() == 0;
    }
    case kShare:
        // Stays disabled once ShareBtn has left the links to the service, so the request is not
        // repeated by another click.
        return !iWaitingForShare;
    default:
        break;
    }
    const SItem* item = ItemByTag(tag);
    NWindowDocument* window = Document();
    // An item without a window command counts as enabled, as does one whose window has no
    // document; tact makes the same tests before it runs anything.
    if (item == nullptr || item->action == nullptr || window == nullptr) return true;
    // Uses the validation the menus use, so a toolbar item and the menu command with the same
    // action name agree.
    return ValidateMenuAction(item->action, 0, window->MenuFacts()).enabled;
}

void NMainToolbar::RefreshToolbar()
{
    for (QAction* action : actions())
        if (action->property("tbIdent").isValid() && action->data().toInt() != -1)
            action->setEnabled(validateToolbarItem(action->data().toInt()));
    if (QAction* hidden = Item(kHidden); hidden && NPrefs::Shared()) {
        // The mark follows the stored preference here and not a click, so the item must not report
        // a change of its own.
        QSignalBlocker block(hidden);
        hidden->setChecked(NPrefs::Shared()->ShowHidden());
    }
    if (QAction* synchro = Item(kSynchro); synchro && iWindow->Document()) {
        QSignalBlocker block(synchro);
        synchro->setChecked(iWindow->Document()->SynchroBrowsing());
    }
    SetConnDisToolbarIcon();
}

// Binds the filter field to a pane and makes the toolbar follow that pane's signals. Null is
// accepted: the filter is then bound to none and just the refresh runs.
void NMainToolbar::SetFilterBrowser(NFileBrowser* pane)
{
    iFilter->setIBrowser(pane);
    // The items follow the pane as its commands start and end and as its
    // selection changes.
    if (pane != nullptr) {
        // UniqueConnection allows the same pane to be set again without refreshing twice per
        // signal. Earlier panes stay connected, which costs an extra refresh at most, since
        // RefreshToolbar reads the selected pane on each call.
        connect(pane, &NFileBrowser::BusyChanged, this, &NMainToolbar::RefreshToolbar, Qt::UniqueConnection);
        connect(pane, &NFileBrowser::TypeChanged, this, &NMainToolbar::RefreshToolbar, Qt::UniqueConnection);
        connect(pane, &NFileBrowser::FolderChanged, this, &NMainToolbar::RefreshToolbar,
                Qt::UniqueConnection);
        if (pane->Browser() && pane->Browser()->selectionModel())
            connect(pane->Browser()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    &NMainToolbar::RefreshToolbar, Qt::UniqueConnection);
    }
    RefreshToolbar();
}

// Colour needs both the tbColor default, which counts as on when unset, and a light appearance. In
// dark mode the icons are tinted whatever the setting says.
void NMainToolbar::SetButtonColor()
{
    iColoredIcons = UserDefaults::Standard().Bool("tbColor", true) && !NAppHelp::DarkModeQuick();
}

void NMainToolbar::RefreshToolbarItems()
{
    for (QAction* action : actions()) {
        // Spaces, the filter and the panel switch carry no plain icon and are passed over.
        const QVariant plain = action->property("plainIcon");
        if (!plain.isValid()) continue;
        const QIcon icon = plain.value<QIcon>();
        // An empty icon has no picture to tint, so it is set back unchanged even when tinting is
        // on.
        if (iColoredIcons || icon.isNull()) {
            action->setIcon(icon);
            continue;
        }
        const QSize size = iconSize().isValid() ? iconSize() : QSize(24, 24);
        action->setIcon(
            QIcon(QPixmap::fromImage(NAppHelp::TintedImage(icon.pixmap(size).toImage(), nullptr))));
    }
}

// Turns the connect item into its disconnect form or back, according to the pane, or the selected
// pane when none is given. Remote and batch panes show the disconnect form and the others the
// connect form.
void NMainToolbar::SetConnDisToolbarIcon(NFileBrowser* pane)
{
    if (pane == nullptr) pane = iWindow->SelectedBrowser();
    QAction* item = Item(kConnDisc);
    if (item == nullptr || pane == nullptr) return;
    const bool remote = pane->Type() == BT_REMOTE || pane->Type() == BT_BATCH;
    const QString label = L(remote ? "ADisc" : "AQConn");
    // The label stands for the item's whole state: if it already fits, the icon and tooltip do
    // too.
    if (item->text() == label) return;
    // The button does not turn into its opposite under the pointer: it
    // follows the pane once the pointer has left it.
    if (QWidget* button = widgetForAction(item); button != nullptr && button->underMouse()) {
        // eventFilter repeats the update when the pointer leaves. Installing a filter that is
        // already there merely moves it, so refreshes under the pointer do not pile up.
        button->installEventFilter(this);
        return;
    }
    const QIcon icon = remote ? IconFor(kDisconnect) : IconFor(kQuickConnect);
    // The plain icon has to change as well, or the next tinting would bring the previous picture
    // back.
    item->setProperty("plainIcon", icon);
    item->setText(label);
    item->setToolTip(label);
    item->setIcon(icon);
    if (!iColoredIcons) RefreshToolbarItems();
}

void NMainToolbar::SelectPanelSwitchSegment(int segment, bool select)
{
    // The segment buttons exist only once the panel switch has been made, so a call before that
    // does nothing.
    if (segment < 0 || segment > 2 || iSegments[segment] == nullptr) return;
    QSignalBlocker block(iSegments[segment]);
    iSegments[segment]->setChecked(select);
}

void NMainToolbar::PanelSwitchPressed(int segment)
{
    // Gives the number TogglePreview takes for each segment: 0 passes 8, 1 passes 1 and 2 passes
    // 7. The click has already flipped the button's mark; DrawersChanged later sets it to what the
    // window really shows.
    static const int drawers[] = {8, 1, 7};
    if (segment < 0 || segment > 2) return;
    if (NWindowDocument* window = Document()) window->TogglePreview(drawers[segment]);
}

// Collects links for the chosen items and opens the share menu with them. When there is no answer
// and the remote pane's protocol gets its links from a service, the item is disabled and no menu
// opens in this call. Any other missing answer becomes empty text, for which the menu opens with
// both entries disabled.
void NMainToolbar::ShareBtn()
{
    iWaitingForShare = false;
    NWindowDocument* window = Document();
    NFileBrowser* pane = iWindow->SelectedBrowser();
    if (window == nullptr || pane == nullptr) return;
    std::optional<QString> links = window->LinksOfChosenItems(true, nullptr, false, pane);
    if (!links && pane->Type() == BT_REMOTE && pane->ConnectInfo() &&
        CapabilitiesOf(pane->ConnectInfo()->iProtocol).LinksFromService()) {
        iWaitingForShare = true;
        RefreshToolbar();
        return;
    }
    // The text from NoURLSet is a notice and not a link, so the links are asked for again with the
    // first argument false.
    if (links && *links == QString::fromUtf8(NDocument::NoURLSet()))
        links = window->LinksOfChosenItems(false, nullptr, false, pane);
    ShowShareMenu(links.value_or(QString()));
}

void NMainToolbar::ShowShareMenu(const QString& links, QWidget* button)
{
    // Without a given button the menu opens under the share item, and if that is not in the
    // toolbar there is no place to open it.
    if (button == nullptr) {
        QAction* share = Item(kShare);
        button = share ? widgetForAction(share) : nullptr;
    }
    if (button == nullptr) return;
    // The lines are links already: they are read as they stand.
    QList<QUrl> urls;
    // Empty lines and lines that are not strictly valid encoded addresses are dropped: of three
    // lines with one malformed, two reach the clipboard or the mail.
    for (const QString& line : links.split('\n', Qt::SkipEmptyParts))
        if (const QUrl url = QUrl::fromEncoded(line.trimmed().toUtf8(), QUrl::StrictMode); url.isValid())
            urls.append(url);
    auto* menu = new QMenu(button);
    menu->setObjectName("ShareMenu");
    // popup returns at once, so the menu has to outlive this call and delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QStringList lines;
    for (const QUrl& url : urls)
        lines.append(QString::fromUtf8(url.toEncoded()));
    const QString text = lines.join('\n');
    QAction* copy =
        menu->addAction(L("MenuCopyFileUrl"), [text] { QApplication::clipboard()->setText(text); });
    // A handler in sOpenUrl, when one is set, takes the place of the desktop's own way of opening
    // the mail address. The text is captured by value because the choice is made after this
    // function has returned.
    QAction* mail = menu->addAction(L("MnSendLink"), [text] {
        if (NWindowDocument::sOpenUrl)
            NWindowDocument::sOpenUrl(NWindowDocument::MailUrlWithBody(text));
        else
            QDesktopServices::openUrl(NWindowDocument::MailUrlWithBody(text));
    });
    copy->setEnabled(!urls.isEmpty());
    mail->setEnabled(!urls.isEmpty());
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// Connects a pane to the server behind a toolbar button. The preference picks the side, a new tab
// is opened when the pane is already taken, and nothing happens when the document, the open
// address book, the entry or a free pane is missing.
void NMainToolbar::ServerButton(const QString& uri)
{
    NWindowDocument* window = Document();
    NNewAddrBook* book = Book();
    if (window == nullptr || book == nullptr || !book->IsOpen()) return;
    NPrefs* prefs = NPrefs::Shared();
    const int side = prefs != nullptr ? prefs->ToolSelect() : 0;
    // ToolSelect 1 and 2 name a fixed side and any other value means the selected pane. If that
    // yields no pane, the active one of side 2 is tried.
    NFileBrowser* pane = side == 1   ? iWindow->ActiveBrowser(1)
                         : side == 2 ? iWindow->ActiveBrowser(2)
                                     : iWindow->SelectedBrowser();
    if (pane == nullptr) pane = iWindow->ActiveBrowser(2);
    if (pane == nullptr || pane->LockedForLocal()) return;
    const std::optional<NServerNode> entry = book->GetEntryForObjectURL(uri.toStdString());
    if (!entry) return;
    // A pane that is already remote, or the selected one while the address book is shown in the
    // tab, is not reused. The server gets a new tab on the same strip, and if none can be made the
    // click ends here.
    if (pane->Type() == BT_REMOTE || (AddressBookInTab() && iWindow->SelectedBrowser() == pane)) {
        auto* strip = static_cast<NTabs*>(pane->iTabs);
        NFileBrowser* added =
            strip != nullptr
                ? NWindowDocument::CreateNewTab(QString::fromStdString(entry->DisplayName()), strip, false)
                : nullptr;
        if (added == nullptr) return;
        pane = added;
    }
    const CServerInfo server = book->CServerInfoOfOryginal(entry->id);
    window->ConnectPane(pane, server, QString::fromStdString(PStringToUTF8(server.iRemote.Get())), true);
}

// Drops a server's button before its entry leaves the address book. Servers that are not on the
// toolbar need no work, and the shortened list is stored at once.
void NMainToolbar::ABServerRemoving(const QString& uri)
{
    if (!iIdentifiers.contains(uri)) return;
    QStringList ids = iIdentifiers;
    ids.removeOne(uri);
    // Deleting the action also takes it off the toolbar, so SetItemIdentifiers finds neither it
    // nor a pool entry.
    delete iPool.take(uri);
    SetItemIdentifiers(ids, true);
}

// The two lists run in parallel: uris[k] is the new address of previous[k], and surplus entries of
// the longer list are ignored. The button keeps its position, so A, X, B with X moved to Y becomes
// A, Y, B.
void NMainToolbar::ABServerMoved(const QStringList& uris, const QStringList& previous)
{
    QStringList ids = iIdentifiers;
    for (int k = 0; k < uris.size() && k < previous.size(); ++k) {
        const int at = ids.indexOf(previous[k]);
        if (at < 0) continue;
        ids[at] = uris[k];
        // The old action carries the old address in its click handler, so it is deleted and
        // SetItemIdentifiers makes a new one.
        delete iPool.take(previous[k]);
    }
    // Without a match the list is unchanged, and neither a rebuild nor a write to the defaults is
    // needed.
    if (ids != iIdentifiers) SetItemIdentifiers(ids, true);
}

void NMainToolbar::Customize()
{
    NToolbarCustomize dialog(this);
    // Cancelling the dialog leaves both the toolbar and the stored list as they were.
    if (dialog.exec() == QDialog::Accepted) SetItemIdentifiers(dialog.Chosen(), true);
}

void NMainToolbar::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // The dialog opens once the menu has closed and let go of the mouse.
    menu.addAction(L("TbCustomize"), this, [this] { QTimer::singleShot(0, this, &NMainToolbar::Customize); });
    menu.exec(event->globalPos());
}

// Completes the change that SetConnDisToolbarIcon put off while the pointer was on the connect
// button.
bool NMainToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Leave && watched == widgetForAction(Item(kConnDisc))) {
        // One Leave is enough; a later change that has to be put off installs the filter again.
        watched->removeEventFilter(this);
        // Waits for the event loop, so the button is not altered in the middle of handling its own
        // event.
        QTimer::singleShot(0, this, [this] { SetConnDisToolbarIcon(); });
    }
    return QToolBar::eventFilter(watched, event);
}

bool NMainToolbar::event(QEvent* event)
{
    // The native window handle is there only once the window has been created, so the screen is
    // looked at on Show and not in the constructor.
    if (event->type() == QEvent::Show && window()->windowHandle()) {
        if (!iWatchingScreen)
            connect(window()->windowHandle(), &QWindow::screenChanged, this,
                    [this] { SetRetina(window()->devicePixelRatioF() > 1.01); });
        // Later Show events skip the connect above, so moving to another screen calls SetRetina
        // once.
        iWatchingScreen = true;
        // A ratio above 1.01 counts as high resolution: 1.25 and 2 do, 1.0 does not. It is read on
        // each Show, as the window may have changed screens while hidden.
        SetRetina(window()->devicePixelRatioF() > 1.01);
    }
    return QToolBar::event(event);
}
