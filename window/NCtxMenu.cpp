/*
 * Builds one pane menu from the row table and reshapes it by moving actions in and out instead of
 * rebuilding it. Prepare parks the items of the other kind and returns this kind's parked ones
 * beside anchor items found by tag. Validate then sets enabled state, titles and icons, and since
 * it visits just the items now in the menu it has to follow Prepare. Parked actions still belong
 * to the menu or its submenus; the slots merely refer to them.
 */
#include "window/NCtxMenu.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QWidget>

#include "CommandTable.h"
#include "MenuValidation.h"
#include "browser/EBrowserType.h"
#include "platform/foundation/Localization.h"
#include "services/NAppHelp.h"
#include "window/MenuAnswerIcon.h"
#include "window/NCtxMenuTable.h"
#include "window/NWindowCommands.h"
#include "NFormat.h"

using namespace NCtxMenuTable;

namespace {

const char* const kActionProperty = "ctxAction";

} // namespace

NCtxMenu::NCtxMenu(QWidget* parent) : QObject(parent), iMenu(new QMenu(parent))
{
    iMenu->setObjectName(QStringLiteral("PaneContextMenu"));
    for (const SCtxMenuRow& row : Rows()) {
        if (!row.command) {
            iMenu->addSeparator();
            continue;
        }
        QAction* item = nullptr;
        if (row.submenu) {
            auto* sub = new QMenu(L(row.command->titleKey), iMenu);
            sub->setObjectName(QString::fromLatin1(row.objectName));
            // A submenu is represented by its menuAction, so it can be tagged, parked and put back
            // like a plain item.
            item = sub->menuAction();
            (row.tag == kOpenWithMenu ? iOpenWith : iShare) = sub;
        } else {
            item = new QAction(L(row.command->titleKey), iMenu);
            if (*row.objectName) item->setObjectName(QString::fromLatin1(row.objectName));
        }
        item->setProperty(kActionProperty, QString::fromLatin1(row.command->selector));
        item->setData(row.tag);
        if (*row.icon) item->setIcon(QIcon::fromTheme(QString::fromLatin1(row.icon)));
        iMenu->addAction(item);
    }
}

NCtxMenu::~NCtxMenu() = default;

std::string NCtxMenu::ActionOf(const QAction* item)
{
    return item->property(kActionProperty).toString().toStdString();
}

// Separators answer -1 because their empty data would read as 0, a tag that several real rows
// carry.
int NCtxMenu::TagOf(const QAction* item)
{
    return item->isSeparator() ? -1 : item->data().toInt();
}

bool NCtxMenu::Offered(const std::string& action)
{
    return FindWindowCommand(action) != nullptr;
}

int NCtxMenu::IndexOf(int tag) const
{
    const QList<QAction*> items = iMenu->actions();
    for (int i = 0; i < items.size(); ++i)
        if (TagOf(items[i]) == tag) return i;
    return -1;
}

QAction* NCtxMenu::Item(int tag) const
{
    const int index = IndexOf(tag);
    return index < 0 ? nullptr : iMenu->actions()[index];
}

QAction* NCtxMenu::Take(int tag)
{
    QAction* item = Item(tag);
    if (item) iMenu->removeAction(item);
    return item;
}

// Leaves the slot alone when the tag is not in the menu, so preparing the same kind twice in a row
// keeps the item parked the first time.
void NCtxMenu::Park(int tag, QPointer<QAction>& slot)
{
    if (QAction* item = Take(tag)) slot = item;
}

// An index outside the menu appends, as insertAction does with a null anchor. An action that is
// already in the menu is moved.
void NCtxMenu::InsertAt(QAction* item, int index)
{
    const QList<QAction*> items = iMenu->actions();
    iMenu->insertAction(index >= 0 && index < items.size() ? items[index] : nullptr, item);
}

// A missing anchor gives -1 + 1 = 0 and would put the item at the top, so the callers check the
// anchor first.
void NCtxMenu::InsertAfter(int anchorTag, QAction* item)
{
    InsertAt(item, IndexOf(anchorTag) + 1);
}

void NCtxMenu::PrepareRemoteCtxMenu()
{
    Park(kOpenWithMenu, iCtxMenuItem1);
    Park(kShowInFiles, iCtxMenuItem3);
    for (int tag : {kLocal40, kLocal41, kLocal9, kLocal8}) {
        const int index = IndexOf(tag);
        if (index < 0) continue;
        QAction* item = iMenu->actions()[index];
        // The separator before 40 goes with it; the local menu puts one back.
        if (tag == kLocal40 && index > 0) {
            QAction* before = iMenu->actions()[index - 1];
            if (before->isSeparator()) {
                iMenu->removeAction(before);
                iSeparator = before;
            }
        }
        iMenu->removeAction(item);
        if (!iCtxMenuItems.contains(item)) iCtxMenuItems.append(item);
    }
    // An empty slot means the web item was not parked, so it is still in the menu and gets its
    // icon; otherwise it returns to the top.
    if (!iCtxMenuItem4) {
        if (QAction* web = Item(kOpenInWeb))
            NAppHelp::SetMenuIconFromFile(NAppHelp::DefaultBrowserIcon().c_str(), nullptr, web);
    } else if (!Item(kOpenInWeb)) {
        InsertAt(iCtxMenuItem4, 0);
        iCtxMenuItem4 = nullptr;
    }
    // Inserted at the top after the web item, so 22 ends up above 23 as in the table.
    if (iCtxMenuItem2 && !Item(kOpenRemote)) {
        InsertAt(iCtxMenuItem2, 0);
        iCtxMenuItem2 = nullptr;
    }
    // 46 marks the place where 45 belongs, so 45 goes in before 46 is parked below.
    if (iCtxMenuItem6 && !Item(kRemoteOnly)) {
        if (const int local = IndexOf(kLocalOnly); local >= 0) InsertAt(iCtxMenuItem6, local);
    }
    iCtxMenuItem6 = nullptr;
    Park(kLocalOnly, iCtxMenuItem5);
}

void NCtxMenu::PrepareLocalCtxMenu()
{
    Park(kOpenRemote, iCtxMenuItem2);
    Park(kOpenInWeb, iCtxMenuItem4);
    if (iCtxMenuItem1 && !Item(kOpenWithMenu)) {
        InsertAt(iCtxMenuItem1, 0);
        iCtxMenuItem1 = nullptr;
    }
    if (iCtxMenuItem3 && !Item(kShowInFiles) && IndexOf(kAnchor21) >= 0) {
        InsertAfter(kAnchor21, iCtxMenuItem3);
        iCtxMenuItem3 = nullptr;
    }
    // The reverse exchange: 46 goes in after 45 while 45 is still there to mark the place.
    if (iCtxMenuItem5 && !Item(kLocalOnly) && IndexOf(kRemoteOnly) >= 0)
        InsertAfter(kRemoteOnly, iCtxMenuItem5);
    iCtxMenuItem5 = nullptr;
    Park(kRemoteOnly, iCtxMenuItem6);

    auto parked = [this](int tag) -> QAction* {
        for (QAction* item : iCtxMenuItems)
            if (TagOf(item) == tag) return item;
        return nullptr;
    };
    int returned = 0;
    if (iCtxMenuItems.size() >= 2 && IndexOf(kAnchor13) >= 0) {
        int at = IndexOf(kAnchor13) + 1;
        // Without a parked separator a new one is made at the end of the menu, and InsertAt then
        // moves it behind 13.
        QAction* separator = iSeparator ? iSeparator.data() : iMenu->insertSeparator(nullptr);
        iSeparator = nullptr;
        InsertAt(separator, at++);
        for (int tag : {kLocal40, kLocal41})
            if (QAction* item = parked(tag); item && !Item(tag)) {
                InsertAt(item, at++);
                ++returned;
            }
    }
    if (iCtxMenuItems.size() >= 4 && IndexOf(kAnchor6) >= 0) {
        // Adding the count of returned items steps over 6 itself and the delete row. With the
        // table's rows 6 is at index 14 here and two items came back, so 9 goes to 16 and 8 to 17,
        // behind delete at 15.
        int at = IndexOf(kAnchor6) + returned;
        for (int tag : {kLocal9, kLocal8})
            if (QAction* item = parked(tag); item && !Item(tag)) InsertAt(item, at++);
    }
    iCtxMenuItems.clear();
}

// A pane of any other kind keeps the last arrangement, though its copy item gets the local title.
void NCtxMenu::Prepare(int paneType)
{
    if (paneType == BT_REMOTE) PrepareRemoteCtxMenu();
    if (paneType == BT_LOCAL) PrepareLocalCtxMenu();
    if (QAction* copy = Item(kCopyPath); copy && ActionOf(copy) == Selector::kCopyPath)
        copy->setText(L(paneType == BT_REMOTE ? "HttpUrl" : "MenuCopyFileUrl"));
}

void NCtxMenu::Validate(const SMenuFacts& facts, bool hasContextRows)
{
    for (QAction* item : iMenu->actions()) {
        if (item->isSeparator()) continue;
        const int tag = TagOf(item);
        // Submenu items have an empty action name, so validation is skipped and the context rows
        // alone decide.
        if (item->menu()) {
            item->setEnabled(hasContextRows);
            continue;
        }
        const std::string action = ActionOf(item);
        // A valid command still stays disabled when no window command carries its action name.
        const SMenuAnswer answer = ValidateMenuAction(action, tag, facts);
        bool enabled = answer.enabled && Offered(action);
        // Open with an application needs candidates in the open-with submenu.
        if (tag == kOpenRemote) enabled = enabled && iOpenWith && !iOpenWith->actions().isEmpty();
        item->setEnabled(enabled);
        if (answer.titleKey) item->setText(L(answer.titleKey));
        if (answer.icon) item->setIcon(MenuAnswerIcon(answer.icon));
    }
}
