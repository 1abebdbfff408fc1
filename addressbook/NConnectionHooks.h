#pragma once
// What the address book and quick connect ask of the connection windows:
// window/NWindowDocument installs them; each does nothing (or answers null)
// when empty.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CServerInfo;
class QWidget;

struct NConnectionHooks {
    // Connects to the server in the front window, or in a new one.
    std::function<void(const CServerInfo& server, bool createNew)> makeConnection;
    // Quick connect's answer for the front window, in a new tab or not.
    std::function<void(const CServerInfo& server, bool newTab)> quickConnect;
    // The front connection window, or null.
    std::function<QWidget*()> frontWindow;
    // The selected pane view of the front connection window, or null.
    std::function<QWidget*()> frontPaneView;
    // The browse-for-folder sheet on window for the server; chosen gets the
    // folder picked (never called on Cancel or a failed login).
    std::function<void(QWidget* window, const CServerInfo& server,
                       std::function<void(const std::string& folder)> chosen)>
        browseForFolder;

    // A server is about to leave the address book; servers moved to another
    // group now have the ids in `now`, which had the ids in `before`.
    std::function<void(int64_t server)> serverRemoving;
    std::function<void(const std::vector<int64_t>& now, const std::vector<int64_t>& before)> serversMoved;

    static NConnectionHooks& Shared();
};
