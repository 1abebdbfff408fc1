#pragma once
// The open-with and share submenus of a pane: QMenus that the pane's context
// menu and the menu bar hang. Each fills itself for a pane and its rows;
// choosing an item acts on those rows that are still in the pane.
#include <vector>

class NFileBrowser;
class NFileBrowserRow;
class QMenu;
class QWidget;

namespace NOpenWithMenu {

// The open-with items for the rows: the default application, a separator
// and the candidates (nothing when opening does not apply).
void FillOpenWith(QMenu* menu, NFileBrowser* pane, const std::vector<NFileBrowserRow*>& rows);
// The share items for the rows' local files.
void FillShare(QMenu* menu, NFileBrowser* pane, const std::vector<NFileBrowserRow*>& rows);

} // namespace NOpenWithMenu
