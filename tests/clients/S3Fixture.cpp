/*
 * Runs an S3 client through the engine's commands on the test's own thread and keeps what the
 * engine asks and traces for the test to read. The constructor puts its dispatcher and provider in
 * place of the installed ones and the destructor puts those back, so fixtures may nest but not
 * overlap. ConnectAndLogin comes before any command that needs the server.
 */
#include "S3Fixture.h"

#include <algorithm>

#include "CPortComm.h"
#include "CUserAnswers.h"
#include "ClientCommand.h"
#include "MainDispatcher.h"
#include "MotoPeer.h"

namespace tarvo::test {

// Every call is recorded, even one without a question, which keeps the default fields. Without an
// answerer the reply is to replace.
PortAnswer S3Owner::Answer(const SQuestion* asked, CPortComm*)
{
    S3Question question;
    if (asked != nullptr) {
        question.code = asked->code;
        question.buttons = asked->buttons;
    }
    questions.push_back(question);
    return {answerer ? answerer(question) : WENX_ANSWER_REPLACE, ""};
}

S3Fixture::S3Fixture()
{
    CUserAnswers::Shared().ClearAll();
    dispatcher.BindToCurrentThread();
    previousDispatcher = foundation::MainDispatcher::Installed();
    foundation::MainDispatcher::Install(&dispatcher);
    previousProvider = InstallEngineProvider(&provider);
    record.iProtocol = PROTOCOL_S3;
    client = std::make_unique<CAmazonS3>();
    client->SetTarget(&owner, &owner);
    client->SetTraceLevel(1);
}

S3Fixture::~S3Fixture()
{
    // Pending calls run once while the client still exists and again after its destruction, so
    // none is left queued when the dispatcher is replaced.
    client->Disconnect(true);
    dispatcher.RunPending();
    client.reset();
    dispatcher.RunPending();
    CPortComm::RemoveLiveObject(&owner);
    InstallEngineProvider(previousProvider);
    foundation::MainDispatcher::Install(previousDispatcher);
    CUserAnswers::Shared().ClearAll();
}

bool S3Fixture::Run(ECommands code, const void* argument, double timeoutSeconds)
{
    return RunClientCommand(dispatcher, *client, owner.finished, code, argument, timeoutSeconds);
}

bool S3Fixture::ConnectAndLogin(const MotoPeer& peer)
{
    const std::string endpoint = peer.Endpoint();
    record.iAddr = endpoint.c_str();
    client->SetServerInfo(&record);
    const char* address[2] = {endpoint.c_str(), ""};
    const char* keys[3] = {peer.KeyId().c_str(), peer.Secret().c_str(), ""};
    // Run returning true does not mean that the command succeeded, so the client's state is
    // checked after each step.
    return Run(WENX_CMD_CONNECT, address) && client->iConnected.Get() && Run(WENX_CMD_LOGIN, keys) &&
           client->iLoggedIn.Get();
}

std::string S3Fixture::TraceText()
{
    // Work still queued may add trace lines, so it runs first.
    dispatcher.RunPending();
    std::string all;
    for (const auto& line : owner.trace)
        all += line + "\n";
    return all;
}

std::vector<S3Question> S3Fixture::Questions(EFtpErrors code) const
{
    std::vector<S3Question> asked;
    std::copy_if(owner.questions.begin(), owner.questions.end(), std::back_inserter(asked),
                 [code](const S3Question& q) { return q.code == code; });
    return asked;
}

std::vector<std::string> S3Fixture::ListingNames()
{
    std::vector<std::string> names;
    FileInfoClass* e = nullptr;
    for (int32_t i = 0; client->iListing.GetNext(&e, &i);) {
        if (e == nullptr || (e->iName.Value && std::string(e->iName.Value) == "..")) continue;
        names.push_back(PStringToUTF8(e->DisplayName().Get()));
    }
    // Sorted by bytes, so callers must sort what they compare with.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tarvo::test
