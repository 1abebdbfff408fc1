#include "SftpClientFixture.h"

#include "ClientCommand.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "CUserAnswers.h"
#include "MainDispatcher.h"

namespace tarvo::test {

PortAnswer SftpOwner::Answer(const SQuestion* asked, CPortComm*)
{
    SftpQuestion question;
    if (asked != nullptr) {
        question.code = asked->code;
        question.text = asked->Text();
    }
    questions.push_back(question);
    std::pair<uint32_t, std::string> answer{question.code == FtpAuthErr ? 1u : 2u, ""};
    if (question.code == FtpSetSize || question.code == FtpSetSize2) answer.first = 1;
    if (answerer) answer = answerer(question);
    return {answer.first, answer.second};
}

SftpClientFixture::SftpClientFixture()
{
    // Answers are kept per account for the whole process: a test starts with none.
    CUserAnswers::Shared().ClearAll();
    dispatcher.BindToCurrentThread();
    previousDispatcher = foundation::MainDispatcher::Installed();
    foundation::MainDispatcher::Install(&dispatcher);
    knownHosts = work.File("known_hosts");
    SCFtpClient::SetKnownHostsPath(knownHosts);
    secrets = std::make_unique<foundation::SecretStore>(foundation::SecretStore::Options{
        foundation::SecretStore::Mode::FileOnly, work.File("secrets"), nullptr});
    keys = std::make_unique<NSshKeys>(NSshKeys::Options{work.path(), secrets.get()});
    NSshKeys::Install(keys.get());
    NewClient();
}

SftpClientFixture::~SftpClientFixture()
{
    if (client) {
        client->Disconnect(true);
        dispatcher.RunPending();
        client.reset();
    }
    dispatcher.RunPending();
    CPortComm::RemoveLiveObject(&owner);
    peer.reset();
    NSshKeys::Install(nullptr);
    SCFtpClient::SetKnownHostsPath("");
    foundation::MainDispatcher::Install(previousDispatcher);
    CUserAnswers::Shared().ClearAll();
}

void SftpClientFixture::NewClient()
{
    if (client) {
        client->Disconnect(true);
        dispatcher.RunPending();
    }
    client = std::make_unique<SCFtpClient>();
    owner.client = client.get();
    client->SetTarget(&owner, &owner);
    client->SetTraceLevel(1);
    client->iLimits.replySeconds = 20;
    client->iLimits.dataSeconds = 20;
    client->iLimits.ioWaitMs = 200;
    client->iLimits.connectPollMs = 100;
    client->iLimits.sleepStepMs = 5;
}

bool SftpClientFixture::StartPeer(const SshPeerOptions& options, std::string* why)
{
    if (!SshPeer::Available(why, options.kind)) return false;
    peer = std::make_unique<SshPeer>();
    if (!peer->Start(options)) {
        *why = std::string(SshPeer::KindName(options.kind)) + " did not start: " + peer->Error();
        return false;
    }
    return true;
}

std::string SftpClientFixture::PeerAddress() const
{
    return peer ? peer->Host() + ":" + std::to_string(peer->Port()) : std::string();
}

bool SftpClientFixture::Run(ECommands code, const void* argument, double timeoutSeconds)
{
    return RunClientCommand(dispatcher, *client, owner.finished, code, argument, timeoutSeconds);
}

bool SftpClientFixture::Connect(const std::string& address)
{
    const char* arguments[2] = {address.c_str(), ""};
    return Run(WENX_CMD_CONNECT, arguments);
}

bool SftpClientFixture::Login(const std::string& user, const std::string& password)
{
    const char* arguments[3] = {user.c_str(), password.c_str(), ""};
    return Run(WENX_CMD_LOGIN, arguments);
}

bool SftpClientFixture::ConnectAndLogin()
{
    if (!peer || !Connect(PeerAddress()) || !client->iConnected.Get()) return false;
    return Login(peer->User(), peer->Password()) && client->iLoggedIn.Get();
}

bool SftpClientFixture::RunOnWorker(const std::function<void()>& body, double seconds)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        body();
        done = true;
    });
    dispatcher.PumpUntil([&] { return done.load(); }, seconds);
    if (!done) client->iAbort.Set(true);
    worker.join();
    dispatcher.RunPending();
    return done;
}

std::string SftpClientFixture::TraceText()
{
    dispatcher.RunPending();
    std::string all;
    for (const auto& line : owner.trace)
        all += line + "\n";
    return all;
}

int SftpClientFixture::QuestionCount(EFtpErrors code) const
{
    int n = 0;
    for (const auto& q : owner.questions)
        if (q.code == code) ++n;
    return n;
}

std::vector<std::string> SftpClientFixture::ListingNames()
{
    std::vector<std::string> names;
    FileInfoClass* entry = nullptr;
    for (int32_t index = 0; client->iListing.GetNext(&entry, &index);)
        if (entry != nullptr && entry->iName.Value != nullptr) names.push_back(entry->iName.Value);
    return names;
}

std::string ServerKindName(const ::testing::TestParamInfo<SshPeerKind>& info)
{
    return SshPeer::KindName(info.param);
}

} // namespace tarvo::test
