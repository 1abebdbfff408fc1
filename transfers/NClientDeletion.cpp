// The pool's deletion of the clients it made: a client goes once its worker
// has ended. Deleting a client frees what it owns and nothing else.
#include <vector>

#include "MainDispatcher.h"
#include "NClient.h"
#include "ftp/ROzoClient.h"

namespace {

std::vector<ROzoClient*>& Pending()
{
    static std::vector<ROzoClient*> pending;
    return pending;
}

void FinishDeletion(ROzoClient* client)
{
    auto& pending = Pending();
    for (auto it = pending.begin(); it != pending.end(); ++it)
        if (*it == client) {
            pending.erase(it);
            delete client;
            return;
        }
}

void CheckDeletion(ROzoClient* client)
{
    if (client->IsRunning()) {
        // Its worker still runs: look again later.
        if (auto* dispatcher = tarvo::foundation::MainDispatcher::Installed())
            dispatcher->PostDelayed(0.3, [client] { CheckDeletion(client); });
        return;
    }
    FinishDeletion(client);
}

} // namespace

void NClient::DeleteFtpClient(ROzoClient* client, double delay)
{
    if (client == nullptr) return;
    Pending().push_back(client);
    auto* dispatcher = tarvo::foundation::MainDispatcher::Installed();
    if (dispatcher == nullptr) {
        client->Disconnect(true);
        FinishDeletion(client);
        return;
    }
    dispatcher->PostDelayed(delay, [client] { CheckDeletion(client); });
}

int NClient::PendingDeletions()
{
    return static_cast<int>(Pending().size());
}

void NClient::DeletePendingNow()
{
    std::vector<ROzoClient*> all = Pending();
    for (ROzoClient* client : all) {
        client->Disconnect(true);
        client->WaitForFinish();
        FinishDeletion(client);
    }
}
