// The status line of a connection window's bound pane: its requests to the
// transfer queue (stop the pane's tasks, forget the pane) reach the queue
// with the pane's document side.
#include <gtest/gtest.h>

#include <vector>

#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "services/ServiceInterfaces.h"
#include "tests/services/IdleTransferManager.h"
#include "tests/window/WindowTestSupport.h"

namespace tarvo::test {
namespace {

class PaneQueue : public IdleTransferManager {
public:
    void StopTasks(NQueuePane* pane) override { stopped.push_back(pane); }
    int32_t RemoveFileBrowser(NQueuePane* pane) override
    {
        removed.push_back(pane);
        return 0;
    }

    std::vector<NQueuePane*> stopped;
    std::vector<NQueuePane*> removed;
};

TEST(WindowPaneStatus, TheBoundPanesQueueRequestsReachTheQueue)
{
    WindowTestSupport support;
    PaneQueue queue;
    NDocument::sTransferManagerOverride = &queue;
    auto* window = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->WC(), nullptr);
    NFileBrowser* pane = WindowTestSupport::RightPane();
    ASSERT_NE(pane, nullptr);
    NFileBrowserPane* side = window->SelectedRemotePane();
    ASSERT_NE(side, nullptr);
    ASSERT_EQ(side->View(), pane);
    ASSERT_NE(pane->Delegate(), nullptr);

    pane->Delegate()->StopTasks(pane);
    pane->BrowserRemoteDisconnected();
    EXPECT_EQ(queue.stopped, std::vector<NQueuePane*>{side});
    EXPECT_EQ(queue.removed, std::vector<NQueuePane*>{side});

    window->WC()->close();
    WindowTestSupport::PumpFor(100);
    NDocument::sTransferManagerOverride = nullptr;
}

} // namespace
} // namespace tarvo::test
