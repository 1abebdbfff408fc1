#pragma once
// A transfer manager for windows tested without the real queue: it counts
// how often it was asked to show itself and queues nothing; a test overrides
// what it watches.
#include "ServiceInterfaces.h"

namespace tarvo::test {

class IdleTransferManager : public ITransferManager {
public:
    void Show(QObject*) override { ++iShown; }
    int MainState() const override { return kIdle; }
    QWidget* Window() override { return nullptr; }
    bool IsWindowVisible() const override { return false; }
    bool IsLocked() const override { return false; }
    void SetLocked(bool) override {}
    std::optional<NMTMRowList> AddTasks(int, const CFileInfoList&, const CServerInfo&, const std::string&,
                                        const std::string&, NQueuePane*) override
    {
        return std::nullopt;
    }
    void StartAddedTasks(const NMTMRowList&) override {}
    int iShown = 0;
};

} // namespace tarvo::test
