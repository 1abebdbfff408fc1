/*
 * Drives two ROzoClient objects from the test's own thread by starting commands and pumping a
 * dispatcher until the pane of each client has counted another finish. StartCopy notes both counts
 * and WaitForCopy waits for them to rise. In between, the target's questions reach
 * CopyPane::Answer, which works on the shared state in CopyDocument: it starts the source, marks
 * it as started and counts the pairing requests. The document installs its dispatcher and engine
 * provider globally while it lives and puts the former ones back at the end, so documents that
 * overlap must be destroyed in reverse order of creation.
 */
#pragma once
// Two clients on one headless main thread, and an owner that plays the
// connection document for a server-to-server copy: when the target asks for
// its source (FtpGetCLT), the owner starts the source command on the other
// client with the same list and answers with that client's pairing token.
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "CPortComm.h"
#include "CUserAnswers.h"
#include "EngineBridges.h"
#include "FileInfoClass.h"
#include "FtpClientFixture.h"
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "PortOwner.h"
#include "QuestionOwner.h"
#include "ftp/ROzoClient.h"
#include "TransferListBuilder.h"

namespace tarvo::test {

// Engine settings that a test can alter through plain fields. The overrides return the present
// value at each call, so set a field before starting the copy that should see it.
class CopyProvider : public TestEngineProvider {
public:
    bool PreCalcSize() const override { return preCalcSize; }
    std::string AsText() const override { return asText; }
    bool preCalcSize = true;
    std::string asText;
};

// CopyPane needs no more than a pointer to the document, while its Answer needs the full class and
// is therefore defined below it.
class CopyDocument;

// The owner of one client's port.
class CopyPane : public QuestionOwner {
public:
    // Neither pointer is owned; MakeClient fills in both, and Answer returns an empty answer while
    // client is null.
    CopyDocument* document = nullptr;
    ROzoClient* client = nullptr;
    // Holds the code of each question in the order asked, pairing requests included.
    std::vector<EFtpErrors> questions;
    std::string trace;

protected:
    void OnTrace(int, const char* text) override { trace.append(text); }
    PortAnswer Answer(const SQuestion* question, CPortComm* port) override;
};

// Owns both clients, their panes and the environment they run in. Helpers that return true report
// that a command finished in time, not that it succeeded; read iLastError for that.
class CopyDocument {
public:
    CopyDocument()
    {
        // The order matters: the dispatcher is bound and installed, the provider is in place and
        // old answers are cleared before the first client is created, so neither client starts out
        // with the previous environment.
        dispatcher.BindToCurrentThread();
        previousDispatcher = foundation::MainDispatcher::Installed();
        foundation::MainDispatcher::Install(&dispatcher);
        previousProvider = InstallEngineProvider(&provider);
        CUserAnswers::Shared().ClearAll();
        target = MakeClient(targetPane);
        source = MakeClient(sourcePane);
    }
    ~CopyDocument()
    {
        // Both clients are disconnected while both still exist, then queued work runs, and only
        // then are they destroyed. The second RunPending handles what their destruction may have
        // queued, before the panes are taken off the live list and the globals are restored.
        for (ROzoClient* c : {target.get(), source.get()})
            c->Disconnect(true);
        dispatcher.RunPending();
        target.reset();
        source.reset();
        dispatcher.RunPending();
        CPortComm::RemoveLiveObject(&targetPane);
        CPortComm::RemoveLiveObject(&sourcePane);
        CUserAnswers::Shared().ClearAll();
        InstallEngineProvider(previousProvider);
        foundation::MainDispatcher::Install(previousDispatcher);
    }
    // The clients, the panes and the global dispatcher and provider settings hold addresses inside
    // this object, so a copy would leave them pointing at the wrong one.
    CopyDocument(const CopyDocument&) = delete;
    CopyDocument& operator=(const CopyDocument&) = delete;

    // Runs one command and pumps until it finished.
    bool Run(ROzoClient& client, ECommands code, const void* argument, double seconds = 60)
    {
        // Chosen by address: a client other than target is counted on the source's pane.
        CopyPane& pane = &client == target.get() ? targetPane : sourcePane;
        // Read before the command starts, so that even a very quick finish counts as new.
        const int before = pane.finished;
        if (!client.DoCommand(code, argument, nullptr)) return false;
        const bool done = dispatcher.PumpUntil([&] { return pane.finished > before; }, seconds);
        if (done) client.WaitForFinish();
        // Delivers what is still queued, so the caller sees the state after the last message, also
        // when the wait timed out.
        dispatcher.RunPending();
        return done;
    }
    bool ConnectAndLogin(ROzoClient& client, const std::string& address, const std::string& user,
                         const std::string& password)
    {
        const char* connect[2] = {address.c_str(), ""};
        const char* login[3] = {user.c_str(), password.c_str(), ""};
        // A finished connect may still have failed, so the flag is checked too, and the login is
        // not tried without a connection.
        return Run(client, WENX_CMD_CONNECT, connect) && client.iConnected.Get() &&
               Run(client, WENX_CMD_LOGIN, login) && client.iLoggedIn.Get();
    }
    bool ConnectAndLogin(ROzoClient& client, const FtpPeer& peer)
    {
        return ConnectAndLogin(client, peer.Host() + ":" + std::to_string(peer.Port()), peer.User(),
                               peer.Password());
    }

    // Starts the copy on the target; true once it started.
    bool StartCopy(const CFileInfoList& list)
    {
        targetStart = targetPane.finished;
        sourceStart = sourcePane.finished;
        return target->DoCommand(WENX_CMD_SERVER_COPY, &list, nullptr);
    }
    // Pumps until the target and, when it was started, the source finished.
    bool WaitForCopy(double seconds = 60)
    {
        // The source is waited for only if Answer started it. Otherwise a copy that ends before
        // the pairing would keep this loop busy until the time limit.
        const bool done = dispatcher.PumpUntil(
            [&] {
                return targetPane.finished > targetStart &&
                       (!sourceStarted || sourcePane.finished > sourceStart);
            },
            seconds);
        // Both clients are waited for even after a timeout or when the source never ran, unlike in
        // Run, which skips this step after a timeout.
        target->WaitForFinish();
        source->WaitForFinish();
        dispatcher.RunPending();
        return done;
    }
    bool Copy(const CFileInfoList& list, double seconds = 60)
    {
        // False means that the target refused to start or that the time ran out.
        return StartCopy(list) && WaitForCopy(seconds);
    }
    // Both traces, for failure messages.
    std::string Traces() const
    {
        return "--- target\n" + targetPane.trace + "\n--- source\n" + sourcePane.trace;
    }
    // Pumps until pred holds.
    bool PumpUntil(const std::function<bool()>& pred, double seconds = 20)
    {
        return dispatcher.PumpUntil(pred, seconds);
    }

    // The dispatcher, provider and panes come before the clients that use them, because members
    // are destroyed in reverse order.
    foundation::HeadlessDispatcher dispatcher;
    CopyProvider provider;
    CopyPane targetPane;
    CopyPane sourcePane;
    std::unique_ptr<ROzoClient> target;
    std::unique_ptr<ROzoClient> source;

    // The owner's part in the pairing: false answers 1 without a client.
    bool offerSource = true;
    // Nothing sets this back to false: once a source was started, later copies on the same
    // document wait for the source as well.
    bool sourceStarted = false;
    int pairingQuestions = 0;
    // Answers every other question (default: 2, cancel).
    std::function<uint32_t(ROzoClient&, EFtpErrors)> answerer;

private:
    std::unique_ptr<ROzoClient> MakeClient(CopyPane& pane)
    {
        auto client = std::make_unique<ROzoClient>();
        pane.document = this;
        pane.client = client.get();
        client->SetTarget(&pane, &pane);
        client->SetTraceLevel(2);
        // Ten seconds is well below the 60 that Run and WaitForCopy allow by default, which leaves
        // a client time to report a silent server as its own error before the pump gives up.
        client->iLimits.replySeconds = 10;
        client->iLimits.dataSeconds = 10;
        client->iLimits.connectPollMs = 100;
        client->iLimits.sleepStepMs = 5;
        return client;
    }

    foundation::MainDispatcher* previousDispatcher = nullptr;
    IEngineProvider* previousProvider = nullptr;
    // Finish counts at the start of the current copy; logins have already raised them, so
    // comparing with zero would end the wait at once.
    int targetStart = 0;
    int sourceStart = 0;

    friend class CopyPane;
};

// Handles pairing itself, confirms three notices and passes the rest to the test's answerer. It is
// inline because the header may be included by several test files.
inline PortAnswer CopyPane::Answer(const SQuestion* question, CPortComm*)
{
    if (question == nullptr || client == nullptr) return {};
    const EFtpErrors code = question->code;
    questions.push_back(code);
    // The same code coming from the source client is not a pairing request and falls through to
    // the general answer.
    if (code == FtpGetCLT && client == document->target.get()) {
        // Counted before offerSource is looked at, so requests that get no source are counted too.
        ++document->pairingQuestions;
        if (!document->offerSource) return {WENX_ANSWER_REPLACE, ""};
        // The source command gets the same list, then the answer names the
        // source client.
        CFileInfoList* const* detail = question->Detail<CFileInfoList*>();
        const CFileInfoList* list = detail != nullptr ? *detail : nullptr;
        ROzoClient* source = document->source.get();
        // If the source cannot start, sourceStarted stays false, so WaitForCopy does not wait for
        // a finish that will not come.
        if (list == nullptr || !source->DoCommand(WENX_CMD_SERVER_COPY_SOURCE, list, nullptr))
            return {WENX_ANSWER_CANCEL, ""};
        document->sourceStarted = true;
        const uint64_t token = source->PairToken();
        // The answer carries the token's 8 raw bytes in host byte order. They may include zeros,
        // so the string is built by size and must not be handled as C text.
        std::string answer(sizeof token, '\0');
        std::memcpy(answer.data(), &token, sizeof token);
        return {WENX_ANSWER_REPLACE, answer};
    }
    // These codes never reach answerer, whose absence would turn them into a cancel.
    if (code == FtpSetSize || code == FtpSetSize2 || code == FtpFileRemoved) return {WENX_ANSWER_REPLACE, ""};
    return {document->answerer ? document->answerer(*client, code) : WENX_ANSWER_CANCEL, ""};
}

// The list of a copy: the header, then the items.
struct CopyItem {
    std::string name;
    // The tests pass 0 for a folder; its content is not described in the list.
    uint64_t size;
    bool folder;
};
// Header values go in before the items, and the items keep the order given. The type number is
// passed on unchecked, which lets a test send one that the engine does not know.
inline CFileInfoList MakeCopyList(const std::string& targetFolder, const std::string& sourceFolder,
                                  uint64_t type, bool move, const std::vector<CopyItem>& items)
{
    TransferListBuilder list;
    list.Remote(targetFolder).Type(type).Bits(move ? WENX_LIST_MOVE : 0);
    // An empty source folder leaves the entry out altogether instead of writing an empty one.
    if (!sourceFolder.empty()) list.SourceFolder(sourceFolder);
    for (const CopyItem& item : items)
        list.Item(new FileInfoClass(item.name.c_str(), item.size, item.folder ? WENX_ATTR_FOLDER : 0,
                                    UTCDateTime{}, nullptr, nullptr, nullptr));
    return list.Build();
}

} // namespace tarvo::test
