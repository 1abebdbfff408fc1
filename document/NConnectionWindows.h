#pragma once
// The application's view over its connection windows: the pane connected to
// a server, lending a connected client to the transfer queue, the neighbour
// window and favoured paths. The application controller owns one and tells
// it the documents front to back.
#include <memory>
#include <string>
#include <vector>

#include "CServerInfo.h"

class NDocument;
class NDocumentPane;
class ROzoClient;

class NConnectionWindows {
public:
    // (The windows' restore numbers are NWindowNumbers, window/.)

    // ---- documents ----
    // The connection documents, front to back.
    std::vector<NDocument*> iDocuments;
    // The first pane, front to back, connected to the server (not
    // necessarily idle), preferably at path.
    NDocumentPane* FindActiveConnection(const CServerInfo& server, const char* path) const;
    // Takes an idle connected client of the server from a pane (the pane
    // gets a fresh client and returns to its folder when next used).
    std::unique_ptr<ROzoClient> TryToGrabClient(const CServerInfo& server);

    // The neighbour to the right of the window whose left edge is x0, of
    // windows with the given left edges: the nearest to the right, else the
    // leftmost at or left of x0; -1 when there is none.
    static int32_t BrowserToTheRight(const std::vector<int32_t>& leftEdges, int32_t x0);

    // A favoured path of a connection: the folder to change to after login
    // and the name to select (the last component, when the path names an
    // item rather than a folder).
    static void SplitFavoredPath(const std::string& path, bool folder, std::string& changeDir,
                                 std::string& select);
};
