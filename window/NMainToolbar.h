#pragma once
// NMainToolbar: the toolbar of a connection window ("mokttoolbar4"): icon
// buttons for the window's main commands, the show-hidden and synchronised
// browsing toggles, a name filter for the selected pane and the
// connect/disconnect button that follows it. An action's tag (its data)
// names the command; items are enabled by the selected pane.
#include <QToolBar>

class NFileBrowser;
class QAction;
class NSearchBrowser;
class WndController;

class NMainToolbar : public QToolBar {
public:
    // Tags of the items.
    static constexpr int kAddressBook = 0;
    static constexpr int kStop = 1;
    static constexpr int kRefresh = 2;
    static constexpr int kFilter = 22;
    static constexpr int kConnDisc = 20;
    static constexpr int kHidden = 24;
    static constexpr int kSynchro = 25;

    explicit NMainToolbar(WndController* window);

    // Runs the command of the item with the tag.
    void tact(int tag);
    // Enables the items by the selected pane and sets the toggles.
    void RefreshToolbar();
    // The filter field shows (and from now on sets) the filter of pane.
    void SetFilterBrowser(NFileBrowser* pane);
    QAction* Item(int tag) const;
    NSearchBrowser* iFilter = nullptr;
    // Coloured icons while the user default "tbColor" is on and the
    // appearance is light.
    void SetButtonColor();
    bool ColoredIcons() const { return iColoredIcons; }
    // The items take their icons again: as they are when coloured, else in
    // the neutral tint.
    void RefreshToolbarItems();

private:
    QAction* Add(int tag, const char* labelKey, int icon, bool toggle = false);

    WndController* iWindow;
    bool iColoredIcons = true;
};
