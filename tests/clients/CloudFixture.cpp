/*
 * Runs a cloud client with the test's thread as its main thread. The constructor installs a
 * headless dispatcher, an engine provider and a file-only secret store for the whole process, then
 * ties the client to an owner that collects traces and questions. Run and RunList pump until the
 * command ends; Start and WaitFinished split this in two, with the owner's count of finished
 * commands telling when the end has come. The destructor shuts the client down first and only then
 * puts the earlier globals back.
 */
#include "CloudFixture.h"

#include "ClientCommand.h"

#include <algorithm>

#include "CUserAnswers.h"
#include "MainDispatcher.h"
#include "cloud/CloudSettings.h"

namespace tarvo::test {

PortAnswer CloudOwner::Answer(const SQuestion* asked, CPortComm* port)
{
    CloudQuestion question;
    if (asked != nullptr) {
        question.code = asked->code;
        question.buttons = asked->buttons;
        question.text = asked->Text();
        if (auto* partner = asked->Detail<NBaseClient*>()) question.partner = *partner;
    }
    // Recorded before the answerer runs, and also when asked is null; the entry then keeps its
    // default values.
    questions.push_back(question);
    const uint32_t answer = answerer ? answerer(question, port) : WENX_ANSWER_REPLACE;
    PortAnswer result{answer, ""};
    result.later = answer == kAnswerLater;
    return result;
}

CloudFixture::CloudFixture(std::unique_ptr<CBaseClient> made)
{
    // Answers live in a shared object, so those of an earlier test are dropped here.
    CUserAnswers::Shared().ClearAll();
    dispatcher.BindToCurrentThread();
    previousDispatcher = foundation::MainDispatcher::Installed();
    foundation::MainDispatcher::Install(&dispatcher);
    previousProvider = InstallEngineProvider(&provider);
    secrets = std::make_unique<foundation::SecretStore>(foundation::SecretStore::Options{
        foundation::SecretStore::Mode::FileOnly, temp.path() + "/secrets", {}});
    SetCloudSecretStore(secrets.get());
    client = std::move(made);
    client->SetTarget(&owner, &owner);
    client->SetTraceLevel(1);
}

CloudFixture::~CloudFixture()
{
    if (client) {
        client->Disconnect(true);
        // Work the disconnect has posted runs now, while the client still exists; the call after
        // the reset drains what its destruction posts.
        dispatcher.RunPending();
        client.reset();
    }
    dispatcher.RunPending();
    CPortComm::RemoveLiveObject(&owner);
    // The global pointer goes before the store itself, which is a member and dies after this body.
    SetCloudSecretStore(nullptr);
    InstallEngineProvider(previousProvider);
    foundation::MainDispatcher::Install(previousDispatcher);
    CUserAnswers::Shared().ClearAll();
}

bool CloudFixture::Run(ECommands code, const void* argument, double timeoutSeconds)
{
    return RunClientCommand(dispatcher, *client, owner.finished, code, argument, timeoutSeconds);
}

bool CloudFixture::Start(ECommands code, const void* argument)
{
    return client->DoCommand(code, argument, nullptr);
}

// The argument before is the finished count read ahead of Start: with 3 passed in, the wait ends
// when the count reaches 4.
bool CloudFixture::WaitFinished(int before, double timeoutSeconds)
{
    const bool done = dispatcher.PumpUntil([&] { return owner.finished > before; }, timeoutSeconds);
    // Skipped on a time-out, where the command may still be running and this wait could block.
    if (done) client->WaitForFinish();
    dispatcher.RunPending();
    return done;
}

bool CloudFixture::RunList(ECommands code, const std::vector<FileInfoClass>& entries, double timeoutSeconds)
{
    CFileInfoList list;
    for (const auto& e : entries)
        list.Add(new FileInfoClass(e));
    return Run(code, &list, timeoutSeconds);
}

std::string CloudFixture::TraceText()
{
    // Trace lines can still sit in the dispatcher; without this the text could lack the latest
    // ones.
    dispatcher.RunPending();
    std::string all;
    for (const auto& line : owner.trace)
        all += line + "\n";
    return all;
}

bool CloudFixture::TraceHas(const std::string& text)
{
    return TraceText().find(text) != std::string::npos;
}

int CloudFixture::QuestionCount(EFtpErrors code) const
{
    return static_cast<int>(std::count_if(owner.questions.begin(), owner.questions.end(),
                                          [code](const CloudQuestion& q) { return q.code == code; }));
}

std::vector<std::string> CloudFixture::ListingNames()
{
    std::vector<std::string> names;
    FileInfoClass* e = nullptr;
    for (int32_t i = 0; client->iListing.GetNext(&e, &i);)
        names.push_back(EntryName(e));
    // Sorted, so that tests need not know the order of the listing.
    std::sort(names.begin(), names.end());
    return names;
}

std::string EntryName(const FileInfoClass* entry)
{
    return entry != nullptr && entry->iName.Value != nullptr ? entry->iName.Value : "";
}

} // namespace tarvo::test

namespace tarvo::test {

FileInfoClass ListEntry(const std::string& name, bool folder, uint64_t size)
{
    return FileInfoClass(name.c_str(), size, folder ? WENX_ATTR_FOLDER : 0, UTCDateTime{}, nullptr, nullptr,
                         nullptr);
}

} // namespace tarvo::test
