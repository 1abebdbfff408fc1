#pragma once
// What a pane asks of the tab row that holds it (window/NTabs): its tab's
// title, the busy mark, and the address book covering its tab.
#include <QString>

#include <optional>

class NFileBrowser;

class NPaneTabs {
public:
    // The tab's previous title; none when no tab holds the pane.
    virtual std::optional<QString> SetTitleForTabWithBrowser(NFileBrowser* pane, const QString& title) = 0;
    virtual void SetBusyTab(bool busy, NFileBrowser* pane) = 0;
    // The address book now covers the pane's tab, or has left it.
    virtual void AddressBookShown() {}
    virtual void AddressBookClosed() {}

protected:
    ~NPaneTabs() = default;
};
