#pragma once
// Runs one command of a client bound to a test owner: starts it with
// DoCommand, pumps the headless dispatcher until the owner has counted one
// more "finished" message, waits for the worker to end and delivers what is
// left. False when the command was refused or did not finish in time.
//
//     bool ok = RunClientCommand(dispatcher, *client, owner.finished, WENX_CMD_LIST, "", 60);
#include "ECommands.h"
#include "HeadlessDispatcher.h"
#include "ftp/ROzoClient.h"

namespace tarvo::test {

inline bool RunClientCommand(foundation::HeadlessDispatcher& dispatcher, ROzoClient& client,
                             const int& finished, ECommands code, const void* argument, double timeoutSeconds)
{
    const int before = finished;
    if (!client.DoCommand(code, argument, nullptr)) return false;
    const bool done = dispatcher.PumpUntil([&] { return finished > before; }, timeoutSeconds);
    if (done) client.WaitForFinish();
    dispatcher.RunPending();
    return done;
}

} // namespace tarvo::test
