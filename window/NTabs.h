#pragma once
// NTabs: the tab strip of one side of a connection window. Every tab is one
// pane view (NBrowserView) that the strip owns; the strip has at least one
// tab once the window is set up (closing the last tab is refused). Tabs are
// saved to and restored from the user defaults as arrays of tab records.
#include <QColor>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <optional>
#include <vector>

#include "browser/NPaneTabs.h"
#include "platform/foundation/PropertyList.h"

class NBrowserView;
struct NBatchGroup;
class NFileBrowser;
class NPaneDelegate;
class QStackedWidget;
class QTabBar;

class NTabs : public QWidget, public NPaneTabs {
    Q_OBJECT
public:
    NTabs(int side, NPaneDelegate* document, QWidget* parent = nullptr);
    ~NTabs() override;

    int iSide() const { return iSideNumber; }
    void SetOpposite(NTabs* opposite) { iOpposite = opposite; }
    NTabs* Opposite() const { return iOpposite; }
    void SetDocument(NPaneDelegate* document) { iDocument = document; }

    // Adds a tab and selects it; the new tab's pane, or none.
    NFileBrowser* AddTab(const QString& title, bool local, const std::optional<std::string>& path);
    bool TabPressed(NBrowserView* view);
    NBrowserView* SetSelectedTabIndex(int index);
    void ChangeTabToNext(bool next);
    // Closes the selected tab, or the tab at index; refused for the last tab.
    NFileBrowser* RemoveTab();
    NFileBrowser* RemoveTabAtIndex(int index);
    // A tab's close button: closes the address book when it covers the tab,
    // else the tab.
    void CloseTabAtIndex(int index);
    NFileBrowser* RemoveTabWithBrowser(NFileBrowser* pane);

    NBrowserView* SelectedTab() const;
    int SelectedTabIndex() const;
    int Count() const { return static_cast<int>(iTabArray.size()); }
    NBrowserView* TabAtIndex(int index) const;
    int IndexOfBrowser(const NFileBrowser* pane) const;
    std::vector<NFileBrowser*> Browsers() const;
    bool AreThereAnyRemoteBrowsers() const;
    QTabBar* TabBar() const { return iTabBar; }

    // The tab's previous title; none when no tab holds the pane.
    std::optional<QString> SetTitleForTabWithBrowser(NFileBrowser* pane, const QString& title) override;
    void SetBusyTab(bool busy, NFileBrowser* pane) override;

    // ---- the address book and batch mode in a tab ----
    // The address book covers the selected tab, a tenth of a second later.
    void ShowAddressBook();
    // A strip narrower than 460 points takes the whole window while the
    // address book covers it; it gives the room back when the book leaves.
    void AddressBookShown() override;
    void AddressBookClosed() override;
    bool IsABOpenInTabs() const;
    // The tab holding pane (its file or batch pane) enters batch mode for
    // group, or leaves it with none; its current pane, or pane itself
    // when no tab holds it.
    NFileBrowser* SwitchBrowser(NFileBrowser* pane, const NBatchGroup* group);
    // {pane, group id}: anything else does nothing.
    void DelayedSwitchBrowser(const QVariantList& objects);
    NFileBrowser* CurrentFBrowser(NFileBrowser* pane) const;
    void SetPathSelector(bool show);
    void RefreshTabs();

    // Tab records under a key of the user defaults.
    void StoreTabsToPrefsAs(const std::string& key) const;
    bool LoadTabsFromPrefs(const std::string& keyOrFolder);

    static QString TruncatedTitle(const QString& title);
    static void DetachPane(NFileBrowser* pane);
    // Every pane of the strip's tabs, the batch panes included.
    void DetachPanes();
    static void DetachView(NBrowserView* view);

    // ---- colours ----
    // The strip colour of the light or dark appearance.
    static QColor StripColor(bool dark);
    // The label colour of a busy tab.
    QColor BusyTextColor() const;
    // The colour that fills the strip.
    QColor IColor() const { return iColor; }
    void SetIColor(const QColor& color);
    // The colour of the tabs not selected: the strip colour while the
    // window is key, else white 0.95.
    void RefreshAsKey(bool key);
    QColor DeselectedColor() const { return iDeselectedColor; }
    // The strip takes the strip colour of the new appearance.
    void ThemeHasChanged(bool dark);
    // The strip has no themed buttons of its own to reload.
    void SetThemeButton() {}

signals:
    // The selected tab changed (the window learns the active pane).
    void ActiveViewChanged(NBrowserView* view, int side);
    // The selected tab changed its pane (batch mode on or off).
    void SelectedPaneChanged(NBrowserView* view, int side);
    void TabsChanged();

private:
    void Select(int index);
    bool AddRemoteTab(const QString& title, const tarvo::foundation::PropertyValue::Dictionary& record);
    // The tab whose file or batch pane is pane; -1 when none.
    int IndexOfAnyPane(const NFileBrowser* pane) const;

    int iSideNumber;
    NPaneDelegate* iDocument;
    NTabs* iOpposite = nullptr;
    QTabBar* iTabBar;
    QStackedWidget* iStack;
    std::vector<NBrowserView*> iTabArray;
    bool iAdding = false;
    QColor iColor;
    QColor iDeselectedColor;
};
