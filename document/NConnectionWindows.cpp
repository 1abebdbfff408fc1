/*
 * Searches the documents' panes for a connection to reuse, and computes window neighbours and path
 * splits from plain values. Lending a client moves it out of its pane and leaves the old path in
 * iStolenFtpWithPath, which also keeps that pane from being chosen again.
 */
#include "NConnectionWindows.h"

#include <QTimer>

#include "NDocument.h"
#include "ServerMatch.h"

NDocumentPane* NConnectionWindows::FindActiveConnection(const CServerInfo& server, const char* path) const
{
    for (NDocument* doc : iDocuments)
        if (NDocumentPane* pane = doc->IsConnectedWithReady(server, false, path)) return pane;
    return nullptr;
}

std::unique_ptr<ROzoClient> NConnectionWindows::TryToGrabClient(const CServerInfo& server)
{
    for (NDocument* doc : iDocuments) {
        for (NDocumentPane* pane : {doc->LeftBrowser(), doc->RightBrowser()}) {
            if (pane == nullptr || !pane->iStolenFtpWithPath.isEmpty() || pane->iLocked ||
                !doc->IsBrowserConnected(pane, server, true))
                continue;
            // Moved out first, so that ConnectFtpClient finds no client to delete and the taken
            // connection stays open.
            std::unique_ptr<ROzoClient> taken = std::move(pane->iFtp);
            taken->SetTarget(nullptr, nullptr);
            pane->iStolenFtpWithPath = pane->iRemotePath;
            pane->iNoopTimer.reset();
            doc->ConnectFtpClient(pane, nullptr, CT_FRESH_CLIENT);
            if (pane->iFtp) pane->iFtp->CopySettingsFrom(*taken);
            return taken;
        }
    }
    return nullptr;
}

int32_t NConnectionWindows::BrowserToTheRight(const std::vector<int32_t>& leftEdges, int32_t x0)
{
    // With left edges 0, 300 and 600, x0 = 300 gives index 2, and x0 = 600 wraps round to index 0.
    // A lone window at x0 gives -1.
    int32_t right = -1;
    int32_t bestRight = 10000;
    int32_t leftmost = -1;
    int32_t bestLeft = x0;
    for (size_t i = 0; i < leftEdges.size(); ++i) {
        const int32_t x = leftEdges[i];
        if (x > x0 && x < bestRight) {
            bestRight = x;
            right = static_cast<int32_t>(i);
        } else if (x <= x0 && x < bestLeft) {
            bestLeft = x;
            leftmost = static_cast<int32_t>(i);
        }
    }
    return right >= 0 ? right : leftmost;
}

void NConnectionWindows::SplitFavoredPath(const std::string& path, bool folder, std::string& changeDir,
                                          std::string& select)
{
    select.clear();
    changeDir = path;
    if (folder || path.empty()) return;
    // "/a/b/" gives folder "/a" and name "b"; "/b" gives "/" and "b". The size test keeps a lone
    // "/" from being trimmed away.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        select = trimmed;
        changeDir.clear();
        return;
    }
    select = trimmed.substr(slash + 1);
    changeDir = slash == 0 ? "/" : trimmed.substr(0, slash);
}
