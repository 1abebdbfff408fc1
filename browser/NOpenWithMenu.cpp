/*
 * Fills the two submenus from what the pane offers for the given rows. For open-with, the rows are
 * reduced to relative paths and looked up again when an item is chosen, so no row pointer outlives
 * the filling.
 */
#include "browser/NOpenWithMenu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QStringList>

#include "browser/NFileBrowser.h"

namespace NOpenWithMenu {

namespace {

QStringList PathsOf(const std::vector<NFileBrowserRow*>& rows)
{
    QStringList paths;
    for (const NFileBrowserRow* row : rows)
        if (row != nullptr) paths << row->RelativePath();
    return paths;
}

// The rows of the pane that still have those relative paths.
std::vector<NFileBrowserRow*> RowsNamed(const NFileBrowser& pane, const QStringList& paths)
{
    std::vector<NFileBrowserRow*> rows;
    for (const QString& path : paths)
        if (NFileBrowserRow* row = pane.GetRowNamed(path)) rows.push_back(row);
    return rows;
}

} // namespace

void FillOpenWith(QMenu* menu, NFileBrowser* pane, const std::vector<NFileBrowserRow*>& rows)
{
    if (menu == nullptr) return;
    menu->clear();
    if (pane == nullptr) return;
    // Asked before the loop, because UpdateOpenWithItem gets only an index and no rows.
    const int count = pane->NumberOfItemsInOpenWithMenu(rows);
    const QStringList paths = PathsOf(rows);
    QPointer<NFileBrowser> alive(pane);
    for (int index = 0; index < count; ++index) {
        QAction* item = menu->addAction(QString());
        pane->UpdateOpenWithItem(item, index);
        if (item->isSeparator()) continue;
        const QString app = item->data().toString();
        // The pane is the connection's context, so Qt drops the connection when the pane is
        // destroyed.
        QObject::connect(item, &QAction::triggered, pane, [alive, app, paths] {
            if (alive) alive->OpenWithApplication(app, RowsNamed(*alive, paths));
        });
    }
}

void FillShare(QMenu* menu, NFileBrowser* pane, const std::vector<NFileBrowserRow*>& rows)
{
    if (menu == nullptr) return;
    if (pane == nullptr) {
        // Without a pane the old items must go, or they would still be offered.
        menu->clear();
        return;
    }
    pane->ShareMenuNeedsUpdate(menu, rows);
}

} // namespace NOpenWithMenu
