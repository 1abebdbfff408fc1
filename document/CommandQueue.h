#pragma once
// The commands asked of a side while its client runs another: which of them
// wait their turn, which join the same request already waiting, which cannot
// wait. Pure decisions and data; the document starts what waits once the
// side is free and shows what could not wait.
//
//   CommandQueue waiting;
//   waiting.Ask(WENX_CMD_REFRESH, nullptr);   // Waits
//   waiting.Ask(WENX_CMD_REFRESH, nullptr);   // JoinsWaiting: one refresh
//   std::optional<SWaitingCommand> next = waiting.TakeNext();
//   // ... next->Command(), next->Param() go to the client's command cell
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "CommandParams.h"

// What becomes of a command asked of a busy side.
enum class EBusyPolicy {
    Wait,       // waits its turn
    WaitOnce,   // waits, unless the same request already waits last (listings)
    CannotWait, // refused, and the side says so (connecting, logging in, a copy's source)
    Skip,       // refused without a word (the keep-alive: its timer fires again)
};
EBusyPolicy BusyPolicy(int32_t command);

// One waiting command with its own copy of its parameter.
class SWaitingCommand {
public:
    SWaitingCommand(int32_t command, const void* param);
    SWaitingCommand(SWaitingCommand&&) = default;
    SWaitingCommand& operator=(SWaitingCommand&&) = default;

    int32_t Command() const { return iCommand; }
    // The parameter in the form the command cell reads; valid while this
    // object lives.
    const void* Param();
    // The same command with the same texts (lists are never the same request).
    bool SameRequest(const SWaitingCommand& other) const;

private:
    int32_t iCommand = 0;
    EParamShape iShape = EParamShape::None;
    std::vector<std::string> iTexts;
    std::vector<const char*> iPointers;
    std::unique_ptr<CFileInfoList> iList;
};

class CommandQueue {
public:
    enum class EAsked { Waits, JoinsWaiting, CannotWait, Skipped };
    // A command asked of the busy side, its parameter copied when it waits.
    EAsked Ask(int32_t command, const void* param);
    // The command whose turn it is, in the order asked.
    std::optional<SWaitingCommand> TakeNext();
    size_t Size() const { return iWaiting.size(); }
    bool Empty() const { return iWaiting.empty(); }
    void Clear() { iWaiting.clear(); }

private:
    std::deque<SWaitingCommand> iWaiting;
};
