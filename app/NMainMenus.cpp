// The menu bar: built from NMenuTable, validated each time a menu opens.
#include "NMain.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <map>

#include "CommandTable.h"
#include "Localization.h"
#include "MenuValidation.h"
#include "MyDocumentController.h"
#include "NCrashLog.h"
#include "NFtpHandler.h"
#include "NMenuTable.h"
#include "addressbook/NQuickConn.h"
#include "browser/NFileBrowser.h"
#include "document/NDocument.h"
#include "window/MenuAnswerIcon.h"
#include "window/NWindowCommands.h"
#include "window/NWindowDocument.h"
#include "window/WndController.h"

namespace {

// The property holds an item's action name and its data holds the tag. CommandOf needs both to
// find the item's row again.
const char* const kActionProperty = "menuAction";

QString AppName()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Tarvo FTP") : name;
}

// The localised title of a key; "#AppName" becomes the display name.
QString Title(const char* key)
{
    QString text = QString::fromStdString(PLocalization::LookupUTF8(key));
    return text.replace(QStringLiteral("#AppName"), AppName());
}

QString ActionOf(const QAction* item)
{
    // An item without the property gives an empty string. The code below takes that as the sign of
    // a separator or of an item that only opens a submenu.
    return item->property(kActionProperty).toString();
}

int TagOf(const QAction* item)
{
    return item->data().toInt();
}

// The connection window the menus act on: the active one, else the first.
NWindowDocument* ActiveConnectionWindow()
{
    // When a dialog or another kind of window is active, no document matches and the front
    // connection window is used. The result can be null, so callers test it.
    if (QWidget* active = QApplication::activeWindow())
        for (MyDocument* doc : MyDocumentController::Shared().documents())
            if (auto* window = dynamic_cast<NWindowDocument*>(doc); window && window->WC() == active)
                return window;
    return NWindowDocument::FrontWindow();
}

// The command of the bar's item.
const SCommand* CommandOf(const QAction* item)
{
    const QString action = ActionOf(item);
    // The tag is compared too, because rows may share one action and differ only in their tag.
    for (const SMenuRow& row : NMenuTable::Rows())
        if (row.command && action == QLatin1String(row.command->selector) && TagOf(item) == row.command->tag)
            return row.command;
    return nullptr;
}

// A help item with nothing to open on this system is not shown.
bool HiddenWhenOff(const QAction* item)
{
    const SCommand* command = CommandOf(item);
    return command && command->show == ECommandShow::HiddenWhenOff;
}

// An item is offered when its action has a command.
bool Offered(const std::string& action)
{
    return NMain::HasMainCommand(action) || FindWindowCommand(action) != nullptr;
}

// The check marks of the View menu: the trace drawer (4), both sides
// shown (5), the preview drawer (7), the side bar (8).
void UpdateTraceState(QMenu* menu, const WndController* window)
{
    const int drawers = window ? window->iWndDrawerState() : 0;
    for (QAction* item : menu->actions()) {
        bool on = false;
        switch (TagOf(item)) {
        case 4:
            // The drawers are bits of one number, so several marks can be on together. Without a
            // window the number is 0 and every mark handled here goes off.
            on = drawers & WndController::WndDrawerTransfers;
            break;
        case 5:
            on = window && window->CollapsedSide() == WndController::WndCollapsedNone;
            break;
        case 7:
            on = drawers & WndController::WndDrawerPreview;
            break;
        case 8:
            on = drawers & WndController::WndDrawerAddressBook;
            break;
        default:
            // Items with other tags are skipped, not unchecked, so their state survives.
            continue;
        }
        item->setChecked(on);
    }
}

// The transfer-type menu: the item of the current type is checked.
void UpdateTT(QMenu* menu)
{
    const int type = NDocument::TransferType();
    for (QAction* item : menu->actions())
        item->setChecked(TagOf(item) == type);
}

void Configure(QAction* item, const SMenuRow& row)
{
    // The row must have a command, so MainMenus deals with separators first. The strings are
    // tested by their first character: an unset one has to be empty, not null.
    const SCommand& command = *row.command;
    item->setProperty(kActionProperty, QString::fromLatin1(command.selector));
    item->setData(command.tag);
    if (*row.objectName) item->setObjectName(QString::fromLatin1(row.objectName));
    if (*row.icon) item->setIcon(QIcon::fromTheme(QString::fromLatin1(row.icon)));
    if (*command.shortcut) item->setShortcut(QKeySequence(QString::fromLatin1(command.shortcut)));
    item->setCheckable(command.show == ECommandShow::CheckMark);
    item->setEnabled(Offered(command.selector));
}

// Whether the item is enabled now, and what it shows. Titles and icons
// follow the answer even while the item's command is still to come.
SMenuAnswer Validate(const NMain& main, const QAction* item, const SMenuFacts& facts)
{
    const std::string action = ActionOf(item).toStdString();
    // The facts decide first, then the lines below adjust the answer. With no connection window
    // hasPane is false, so a controller's item such as the preferences is set to enabled and then
    // needs only validateMenuItem to agree. A window command keeps the answer it got here.
    SMenuAnswer answer = ValidateMenuAction(action, TagOf(item), facts);
    // The controller's own items ask the pane only when there is one.
    if (NMain::HasMainCommand(action) && !facts.hasPane) answer.enabled = true;
    answer.enabled = answer.enabled && Offered(action) && main.validateMenuItem(action, TagOf(item));
    return answer;
}

SMenuFacts FactsOfActiveWindow()
{
    SMenuFacts facts;
    if (NWindowDocument* front = ActiveConnectionWindow())
        facts = front->MenuFacts();
    else
        facts.hasPane = false;
    return facts;
}

} // namespace

QList<QMenu*> NMain::MainMenus()
{
    // The menus are built once, and later calls return the same objects.
    if (!iMenus.isEmpty()) return iMenus;

    // The items the address book and the history log make for themselves.
    QMenu serviceFile, serviceWindow;
    // The items found below are children of these two local menus and would be deleted with them
    // on return. The setParent call in the loop is what keeps the ones in use.
    AddressBook().AddMenuItems(&serviceFile, &serviceWindow);
    HistoryLog().AddMenuItems(&serviceWindow);
    auto serviceItem = [&](const char* name) -> QAction* {
        for (QMenu* menu : {&serviceFile, &serviceWindow})
            if (QAction* item = menu->findChild<QAction*>(QString::fromLatin1(name))) return item;
        return nullptr;
    };

    // This map holds the bar's menus and the submenus by number, while iMenus gets only those of
    // the bar. A submenu's rows may come before or after the row that opens it, since whichever is
    // first creates the menu.
    std::map<int, QMenu*> menus;
    for (const SMenuTitle& title : NMenuTable::Menus()) {
        auto* menu = new QMenu(Title(title.title));
        menu->setObjectName(QString::fromLatin1(title.objectName));
        menu->menuAction()->setData(title.tag);
        menus[title.tag] = menu;
        iMenus.append(menu);
    }
    for (const SMenuRow& row : NMenuTable::Rows()) {
        QMenu* menu = menus[row.menu];
        if (!menu) {
            menu = new QMenu; // a submenu, placed by the row that opens it
            menu->menuAction()->setData(row.menu);
            menus[row.menu] = menu;
        }
        if (!row.command) {
            menu->addSeparator();
            continue;
        }
        QAction* item = nullptr;
        if (row.service) {
            item = serviceItem(row.objectName);
            if (!item) continue; // the service offers no such item
            // A service item is given the action and tag so that it is validated like the others,
            // but it is not connected to RunMenuItem: its maker's own handler does the work.
            item->setParent(menu);
            item->setProperty(kActionProperty, QString::fromLatin1(row.command->selector));
            item->setData(row.command->tag);
            item->setEnabled(Offered(row.command->selector));
            menu->addAction(item);
            continue;
        }
        if (row.submenu) {
            // The reference is to the map's slot, so a menu created here is also the one that
            // later rows of that number are added to.
            QMenu*& sub = menus[row.submenu];
            if (!sub) sub = new QMenu;
            sub->setTitle(Title(row.command->titleKey));
            sub->setObjectName(QString::fromLatin1(row.objectName));
            // From here on the submenu carries the command's tag in place of its row number.
            // ValidateMenu reads this value to recognise a menu.
            sub->menuAction()->setData(row.command->tag);
            // The flags are passed again because setParent with a parent alone resets them, and
            // the submenu would become an embedded child instead of a popup.
            sub->setParent(menu, sub->windowFlags());
            menu->addMenu(sub);
            continue;
        }
        item = new QAction(Title(row.command->titleKey), menu);
        Configure(item, row);
        menu->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { RunMenuItem(item); });
    }

    for (auto& [tag, menu] : menus) {
        QMenu* m = menu;
        // Submenus are connected as well, so each is validated when it opens itself, not along
        // with its parent.
        connect(m, &QMenu::aboutToShow, this, [this, m] { ValidateMenu(m); });
        // Between openings every offered item stays enabled, so that its
        // shortcut reaches RunMenuItem, which validates first.
        connect(m, &QMenu::aboutToHide, this, [m] {
            for (QAction* item : m->actions())
                if (!ActionOf(item).isEmpty()) item->setEnabled(Offered(ActionOf(item).toStdString()));
        });
    }
    if (QAction* quit = menus[NMenuTable::kFile]->findChild<QAction*>(QStringLiteral("QuitAction"))) {
        // The shortcut then works whichever of the program's windows is active, not just one that
        // shows this menu.
        quit->setShortcutContext(Qt::ApplicationShortcut);
        quit->setMenuRole(QAction::QuitRole);
    }
    return iMenus;
}

void NMain::InstallMenuBar(QMainWindow* window)
{
    // Each window's bar shows the same menu objects, and addMenu does not take ownership. A change
    // to an item is therefore seen in all the bars.
    for (QMenu* menu : MainMenus())
        window->menuBar()->addMenu(menu);
}

bool NMain::validateMenuItem(std::string_view action, int /*tag*/) const
{
    // Until the controller has started, every item is refused, whatever its action.
    if (!iStarted) return false;
    if (action == Selector::kQuickConnect) {
        // The item is off while a quick connect window is visible.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<NQuickConn*>(w) && w->isVisible()) return false;
        return true;
    }
    if (action == Selector::kShowManual || action == Selector::kShowHelp ||
        action == Selector::kOpenHelpAnchor || action == Selector::kZEMBonline ||
        action == Selector::kAskForSupport)
        return !PageAddress(action).empty();
    if (action == Selector::kReportBugs)
        return NCrashLog::CanSend(iDefaults); // a relay and a mailbox are set
    return true;
}

void NMain::ValidateMenu(QMenu* menu, const SMenuFacts* given)
{
    // Facts passed by the caller replace those of the active window for the whole menu.
    const SMenuFacts facts = given ? *given : FactsOfActiveWindow();
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) continue;
        // This is an item that only opens a submenu. The upload item can have a menu too, but it
        // also has an action, so it goes on to full validation.
        if (item->menu() && ActionOf(item).isEmpty()) {
            item->setEnabled(iStarted);
            continue;
        }
        if (ActionOf(item).isEmpty()) continue;
        const SMenuAnswer answer = Validate(*this, item, facts);
        // On a local pane the upload item opens the menu of remote panes.
        if (ActionOf(item) == QLatin1String(Selector::kUploadDownload))
            item->setMenu(answer.upDownSubmenu ? UploadToMenu() : nullptr);
        item->setEnabled(answer.enabled);
        // Before the start every answer is off, which says nothing about this system, so the item
        // stays visible until then.
        if (HiddenWhenOff(item)) item->setVisible(answer.enabled || !iStarted);
        if (answer.titleKey) item->setText(Title(answer.titleKey));
        if (answer.icon) item->setIcon(MenuAnswerIcon(answer.icon));
        if (ActionOf(item) == QLatin1String(Selector::kSynchroBrowse)) item->setChecked(answer.checked);
        if (ActionOf(item) == QLatin1String(Selector::kSetHelper)) {
            const auto handler = NFtpHandler::Current();
            item->setChecked(handler && NFtpHandler::IsOurs(handler->id));
        }
    }
    const int tag = menu->menuAction()->data().toInt();
    if (tag == NMenuTable::kView) {
        // With given facts no window is looked up, and the View menu's marks are cleared.
        NWindowDocument* front = given ? nullptr : ActiveConnectionWindow();
        UpdateTraceState(menu, front ? front->WC() : nullptr);
    }
    if (tag == NMenuTable::kTransferType) UpdateTT(menu);
}

QMenu* NMain::UploadToMenu()
{
    if (iUploadCtxMenu == nullptr) {
        iUploadCtxMenu = new QMenu;
        iUploadCtxMenu->setObjectName("UploadToMenu");
        // The menu is created empty and filled at each opening, so it lists the connections of
        // that moment.
        connect(iUploadCtxMenu, &QMenu::aboutToShow, this, &NMain::FillUploadToMenu);
    }
    return iUploadCtxMenu;
}

void NMain::FillUploadToMenu()
{
    // Clearing comes before the test for a pane, so that without one the menu is empty and shows
    // no old entries.
    iUploadCtxMenu->clear();
    NWindowDocument* front = ActiveConnectionWindow();
    NFileBrowser* pane = front && front->WC() ? front->WC()->SelectedBrowser() : nullptr;
    if (pane == nullptr) return;
    for (const SRemoteConnection& entry : RemoteConnections(pane->iOppositeBrowser)) {
        if (entry.name == "-") {
            iUploadCtxMenu->addSeparator();
            continue;
        }
        // The window or the target pane may be closed between the opening of the menu and the
        // click. The guarded pointers turn null and the upload is dropped.
        QPointer<NWindowDocument> window(front);
        QPointer<NFileBrowser> target(entry.brws);
        iUploadCtxMenu->addAction(entry.name, this, [window, target] {
            if (window && target) window->UploadTo(target);
        });
    }
}

void NMain::RunMenuItem(QAction* item)
{
    // A shortcut gets here without the menu having opened, so the item's enabled state may be out
    // of date and is worked out again.
    if (!Validate(*this, item, FactsOfActiveWindow()).enabled) return;
    const std::string action = ActionOf(item).toStdString();
    // The controller's table comes first. A window command runs only for an action that is not in
    // it, and only when there is a connection window.
    if (PerformMainCommand(action, item)) return;
    if (NWindowDocument* front = ActiveConnectionWindow()) PerformWindowCommand(*front, action, TagOf(item));
}
