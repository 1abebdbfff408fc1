/*
 * Keeps a pane's visited paths in two stacks and drives the back and forward buttons with their
 * menus. The last entry of the back stack is the place shown now, so going back needs at least two
 * entries; the last entry of the forward stack is the nearest one ahead. Buttons, menu items and
 * GoBack or GoForward all end in Action, which moves entries between the stacks, refreshes the
 * buttons and then reports the new current entry to the delegate and through Moved.
 */
#include "browser/NBackFwd.h"

#include <QFileIconProvider>
#include <QMenu>
#include <QToolButton>
#include <algorithm>

#include "services/NAppHelp.h"
#include "browser/NFileBrowser.h"

NBackFwd::NBackFwd(QObject* parent) : QObject(parent) {}

// Records a visit. A path equal to the current one returns before the forward stack is cleared, so
// a handler that adds the path it was just sent to by Action doesn't lose the way forward. Any
// other path clears it, and beyond kMaxBack the oldest entry is dropped.
void NBackFwd::AddObject(const NBackFwdObject& entry)
{
    if (!iBackStack.empty() && iBackStack.back().pPath == entry.pPath) return;
    iFwdStack.clear();
    iBackStack.push_back(entry);
    if (iBackStack.size() > kMaxBack) iBackStack.erase(iBackStack.begin());
    SetControls();
}

void NBackFwd::AddPath(const QString& path)
{
    AddObject(NBackFwdObject::ObjectWithPath(path));
}

void NBackFwd::AddPathForZip(const QString& innerPath, const QString& archivePath)
{
    if (archivePath.isEmpty()) return;
    AddPath(archivePath + QLatin1String(kZipPathMarker) + innerPath);
}

// Replaces the first entry with this path in each stack, so a later return finds the new expanded
// folders and scroll position. A path in neither stack is ignored.
void NBackFwd::UpdatePath(const QString& path, const QStringList& expanded, QPointF scroll)
{
    for (auto* stack : {&iFwdStack, &iBackStack}) {
        auto it = std::find_if(stack->begin(), stack->end(),
                               [&](const NBackFwdObject& e) { return e.pPath == path; });
        if (it != stack->end()) *it = NBackFwdObject::ObjectWith(path, expanded, scroll);
    }
}

bool NBackFwd::GoBack()
{
    if (iBackStack.size() < 2) return false;
    Action(kBackTag);
    return true;
}

bool NBackFwd::GoForward()
{
    if (iFwdStack.empty()) return false;
    Action(kForwardTag);
    return true;
}

void NBackFwd::Clear()
{
    iBackStack.clear();
    iFwdStack.clear();
    SetControls();
}

void NBackFwd::SetControls()
{
    if (iBackButton) iBackButton->setEnabled(iBackStack.size() > 1);
    if (iFwdButton) iFwdButton->setEnabled(!iFwdStack.empty());
}

void NBackFwd::SetEnabled(bool enabled)
{
    if (enabled) {
        SetControls();
        return;
    }
    if (iBackButton) iBackButton->setEnabled(false);
    if (iFwdButton) iFwdButton->setEnabled(false);
}

// Drops every entry with this path from both stacks, the current one included. Only the buttons
// are refreshed; no move is reported.
void NBackFwd::SetFolderAsNotValid(const QString& path)
{
    if (path.isEmpty()) return;
    for (auto* stack : {&iBackStack, &iFwdStack})
        stack->erase(std::remove_if(stack->begin(), stack->end(),
                                    [&](const NBackFwdObject& e) { return e.pPath == path; }),
                     stack->end());
    SetControls();
}

void NBackFwd::Notify(int code, const NBackFwdObject& entry)
{
    const NBackFwdObject copy = entry; // the stacks may change in the handler
    if (iDelegate) iDelegate->BackFwdAction(code, copy);
    emit Moved(code, copy);
}

void NBackFwd::Action(int tag)
{
    if (tag == kBackTag) {
        if (iBackStack.size() > 1) {
            iFwdStack.push_back(iBackStack.back());
            iBackStack.pop_back();
            // The stacks and buttons are final before the handler runs, so it can query or change
            // them.
            SetControls();
            Notify(kBackTag, iBackStack.back());
        }
    } else if (tag == kForwardTag) {
        if (!iFwdStack.empty()) {
            iBackStack.push_back(iFwdStack.back());
            iFwdStack.pop_back();
            SetControls();
            Notify(kForwardTag, iBackStack.back());
        }
    } else if (tag < 0) {
        // Menu tags below zero hold a back stack index as -(index + 1): tag -2 means index 1, the
        // second oldest entry. The test that follows refuses the current entry and tags beyond the
        // stack.
        const size_t k = static_cast<size_t>(-tag - 1);
        if (k + 1 < iBackStack.size()) {
            iFwdStack.push_back(iBackStack.back());
            iBackStack.resize(k + 1);
            SetControls();
            // Code 0 tells a menu jump from a single step, which reports its button's tag.
            Notify(0, iBackStack.back());
        }
    } else if (tag > 0) {
        const size_t k = static_cast<size_t>(tag - 1);
        if (k < iFwdStack.size()) {
            iBackStack.push_back(iFwdStack[k]);
            iFwdStack.resize(k);
            SetControls();
            Notify(0, iBackStack.back());
        }
    }
    // Needed after the handler as well, since it may have changed the stacks.
    SetControls();
}

// Lists the nearest entry first. For the back menu the current entry is skipped: with three
// entries, index 1 comes first with tag -2, then index 0 with tag -1. Tags are stack positions, so
// a filled menu is only right until the stacks change.
void NBackFwd::FillMenu(QMenu* menu, int tag)
{
    menu->clear();
    QStringList shown;
    auto addItem = [&](const NBackFwdObject& entry, int itemTag) {
        QString text = entry.pPath;
        QIcon icon = NFileBrowser::FolderIcon();
        if (text.contains(QLatin1String(kZipPathMarker))) {
            // A path that ends in the marker is the archive's own root: it is shown without the
            // trailing slash and with a document icon, while folders inside keep the folder icon.
            const bool archiveItself = text.endsWith(QLatin1String(kZipPathMarker));
            text.replace(QLatin1String(kZipPathMarker), QStringLiteral("/"));
            if (text.endsWith(QLatin1Char('/'))) text.chop(1);
            if (archiveItself) icon = NFileBrowser::DocumentIcon();
        } else if (text.isEmpty()) {
            text = QString::fromStdString(NAppHelp::ComputerName());
            icon = QFileIconProvider().icon(QFileIconProvider::Computer);
        }
        // Compares the displayed text, so of several visits to one place only the nearest gets an
        // item.
        if (shown.contains(text)) return;
        shown.append(text);
        QAction* action = menu->addAction(icon, text);
        action->setData(itemTag);
        connect(action, &QAction::triggered, this, [this, itemTag] { Action(itemTag); });
    };
    if (tag == kBackTag) {
        for (int k = static_cast<int>(iBackStack.size()) - 2; k >= 0; --k)
            addItem(iBackStack[static_cast<size_t>(k)], -(k + 1));
    } else {
        for (int k = static_cast<int>(iFwdStack.size()) - 1; k >= 0; --k)
            addItem(iFwdStack[static_cast<size_t>(k)], k + 1);
    }
}

// Returns null when there is nowhere to go. The menu has no parent, so the caller must delete it.
QMenu* NBackFwd::GetButtonMenuFor(int tag)
{
    if ((tag == kBackTag && iBackStack.size() < 2) || (tag != kBackTag && iFwdStack.empty())) return nullptr;
    auto* menu = new QMenu(QStringLiteral("BackFwdMenu"));
    FillMenu(menu, tag);
    return menu;
}

void NBackFwd::setIBack(QToolButton* button)
{
    iBackButton = button;
    if (!button) return;
    auto* menu = new QMenu(button);
    // Refilled at each opening, because the position tags go stale with every move.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillMenu(menu, kBackTag); });
    button->setMenu(menu);
    // A click steps once; holding the button down opens the menu.
    button->setPopupMode(QToolButton::DelayedPopup);
    connect(button, &QToolButton::clicked, this, [this] { Action(kBackTag); });
    SetControls();
}

void NBackFwd::setIFwd(QToolButton* button)
{
    iFwdButton = button;
    if (!button) return;
    auto* menu = new QMenu(button);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillMenu(menu, kForwardTag); });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::DelayedPopup);
    connect(button, &QToolButton::clicked, this, [this] { Action(kForwardTag); });
    SetControls();
}
