/*
 * Gives a test one client that it can drive from its own thread. For the fixture's lifetime the
 * test's dispatcher and preferences provider replace the installed ones, which the destructor puts
 * back. Commands normally go through Run, which passes the dispatcher, the client and the owner's
 * finished state to RunClientCommand, while RawCommand calls the client directly. Questions reach
 * ClientOwner::Answer, which records them and consults the answerer. Trace text is read after
 * pending dispatcher work has run, so that queued lines are included.
 */
#include "FtpClientFixture.h"

#include "ClientCommand.h"

#include <cstring>

#include "CPortComm.h"
#include "ftp/FtpTls.h"
#include "MainDispatcher.h"

namespace tarvo::test {

// The question is recorded before the answerer runs, so a QuestionCount made from inside the
// answerer already includes it. With no answerer set, the default ClientAnswer goes back:
// WENX_ANSWER_CANCEL without text.
PortAnswer ClientOwner::Answer(const SQuestion* asked, CPortComm*)
{
    ClientQuestion question;
    question.question = asked;
    if (asked != nullptr) {
        question.code = asked->code;
        question.buttons = asked->buttons;
        question.text = asked->Text();
    }
    questions.push_back(question);
    ClientAnswer answer;
    if (answerer) answer = answerer(question);
    questions.back().question = nullptr; // the worker's question ends with the answer
    return {answer.code, answer.text};
}

FtpClientFixture::FtpClientFixture()
{
    dispatcher.BindToCurrentThread();
    previousDispatcher = foundation::MainDispatcher::Installed();
    foundation::MainDispatcher::Install(&dispatcher);
    previousProvider = InstallEngineProvider(&provider);
    CTlsApprovals::SetStorePath(approvals.File("TrustedCertificates"));

    client = std::make_unique<ROzoClient>();
    owner.client = client.get();
    client->SetTarget(&owner, &owner);
    client->SetTraceLevel(1);
    client->iLimits.replySeconds = 10;
    client->iLimits.dataSeconds = 10;
    client->iLimits.ioWaitMs = 100;
    client->iLimits.connectPollMs = 100;
    client->iLimits.sleepStepMs = 5;
}

// The order matters. Work queued by the disconnect runs while the client still exists, and a
// second pass takes what its destruction queued. The server outlives the client, and the previous
// dispatcher returns last because the steps before it may still need this one.
FtpClientFixture::~FtpClientFixture()
{
    if (client) {
        client->Disconnect(true);
        dispatcher.RunPending();
        client.reset();
    }
    dispatcher.RunPending();
    CPortComm::RemoveLiveObject(&owner);
    peer.reset();
    CTlsApprovals::SetStorePath("");
    InstallEngineProvider(previousProvider);
    foundation::MainDispatcher::Install(previousDispatcher);
}

bool FtpClientFixture::StartPeer(FtpPeerKind kind, const TestCertificate* certificate, std::string* why)
{
    if (!FtpPeer::Available(kind, why)) return false;
    FtpPeerOptions options;
    if (certificate != nullptr) {
        const TestCA& ca = TestCA::Shared();
        if (!ca.ok()) {
            *why = "test CA: " + ca.error();
            return false;
        }
        AddTlsTrustedCaFile(ca.CAFile().c_str());
        options.explicitTls = true;
        options.certFile = certificate->chainFile;
        options.keyFile = certificate->keyFile;
    }
    peer = std::make_unique<FtpPeer>(kind);
    if (!peer->Start(options)) {
        *why = std::string(FtpPeer::KindName(kind)) + " did not start: " + peer->Error();
        return false;
    }
    return true;
}

std::string FtpClientFixture::PeerAddress() const
{
    return peer ? peer->Host() + ":" + std::to_string(peer->Port()) : std::string();
}

bool FtpClientFixture::Run(ECommands code, const void* argument, double timeoutSeconds)
{
    return RunClientCommand(dispatcher, *client, owner.finished, code, argument, timeoutSeconds);
}

bool FtpClientFixture::Connect(const std::string& host, bool tls)
{
    const char* arguments[2] = {host.c_str(), tls ? "SSL" : ""};
    return Run(WENX_CMD_CONNECT, arguments);
}

bool FtpClientFixture::Login(const std::string& user, const std::string& password, const std::string& account)
{
    const char* arguments[3] = {user.c_str(), password.c_str(), account.c_str()};
    return Run(WENX_CMD_LOGIN, arguments);
}

bool FtpClientFixture::ConnectAndLogin(bool tls)
{
    // Run reports only that a command finished, not that it succeeded, so the outcome of each step
    // is read from the client's iConnected and iLoggedIn.
    if (!peer || !Connect(PeerAddress(), tls) || !client->iConnected.Get()) return false;
    return Login(peer->User(), peer->Password()) && client->iLoggedIn.Get();
}

int FtpClientFixture::RawCommand(const char* command, const char* argument)
{
    int code = 0;
    if (client->SendCommand(command, argument) > 0 && client->ReadReply(0) > 0) code = client->iReply.iCode;
    dispatcher.RunPending();
    return code;
}

bool FtpClientFixture::Traced(const std::string& text)
{
    return TraceText().find(text) != std::string::npos;
}

std::string FtpClientFixture::TraceText()
{
    dispatcher.RunPending();
    std::string all;
    for (const auto& line : owner.trace)
        all += line.text + "\n";
    return all;
}

int FtpClientFixture::QuestionCount(EFtpErrors code) const
{
    int n = 0;
    for (const auto& q : owner.questions)
        if (q.code == code) ++n;
    return n;
}

} // namespace tarvo::test
