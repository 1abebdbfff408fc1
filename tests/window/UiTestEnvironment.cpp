#include "tests/platformui/UiTestEnvironment.h"

#include <QCoreApplication>
#include <QEvent>

#include "transfers/NClient.h"

TARVO_UI_TEST_ENVIRONMENT;

namespace {

// Torn down before the application: the windows the last tests closed go,
// and the protocol clients their documents handed over for deletion are
// deleted, their workers joined, instead of being lost with the program.
class PendingClientsEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NClient::DeletePendingNow();
    }
};

::testing::Environment* const sPendingClients =
    ::testing::AddGlobalTestEnvironment(new PendingClientsEnvironment);

} // namespace
