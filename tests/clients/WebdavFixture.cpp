#include "WebdavFixture.h"

#include "ClientCommand.h"

#include <algorithm>

#include "CPortComm.h"
#include "CUserAnswers.h"
#include "MainDispatcher.h"
#include "net/CTlsTrust.h"

namespace tarvo::test {

PortAnswer DavOwner::Answer(const SQuestion* asked, CPortComm*)
{
    DavQuestion question;
    if (asked != nullptr) {
        question.code = asked->code;
        question.buttons = asked->buttons;
        question.text = asked->Text();
        if (CFileInfoList* const* list = asked->Detail<CFileInfoList*>();
            list != nullptr && *list != nullptr) {
            FileInfoClass* e = nullptr;
            for (int32_t i = 0; (*list)->GetNext(&e, &i);)
                if (e != nullptr) question.paths.emplace_back(DavText(e->iPath.Value));
        }
    }
    questions.push_back(question);
    return {answerer ? answerer(question) : WENX_ANSWER_REPLACE, ""};
}

WebdavFixture::WebdavFixture()
{
    CUserAnswers::Shared().ClearAll();
    dispatcher.BindToCurrentThread();
    previousDispatcher = foundation::MainDispatcher::Installed();
    foundation::MainDispatcher::Install(&dispatcher);
    previousProvider = InstallEngineProvider(&provider);
    CTlsApprovals::SetStorePath(approvals.File("TrustedCertificates"));
    client = std::make_unique<WebDav>();
    owner.client = client.get();
    client->SetTarget(&owner, &owner);
    client->SetTraceLevel(1);
    client->iLimits.replySeconds = 10;
    client->iLimits.dataSeconds = 10;
}

WebdavFixture::~WebdavFixture()
{
    if (client) {
        client->Disconnect(true);
        dispatcher.RunPending();
        client.reset();
    }
    dispatcher.RunPending();
    CPortComm::RemoveLiveObject(&owner);
    CTlsApprovals::SetStorePath("");
    InstallEngineProvider(previousProvider);
    foundation::MainDispatcher::Install(previousDispatcher);
    CUserAnswers::Shared().ClearAll();
}

bool WebdavFixture::Run(ECommands code, const void* argument, double timeoutSeconds)
{
    return RunClientCommand(dispatcher, *client, owner.finished, code, argument, timeoutSeconds);
}

bool WebdavFixture::Connect(const std::string& address)
{
    const char* arguments[2] = {address.c_str(), ""};
    return Run(WENX_CMD_CONNECT, arguments) && client->iConnected.Get();
}

bool WebdavFixture::Login(const std::string& user, const std::string& password)
{
    const char* arguments[3] = {user.c_str(), password.c_str(), ""};
    return Run(WENX_CMD_LOGIN, arguments) && client->iLoggedIn.Get();
}

bool WebdavFixture::RunList(ECommands code, const std::vector<FileInfoClass>& entries)
{
    CFileInfoList list;
    for (const auto& e : entries)
        list.Add(new FileInfoClass(e));
    return Run(code, &list);
}

std::string WebdavFixture::TraceText()
{
    dispatcher.RunPending();
    std::string all;
    for (const auto& line : owner.trace)
        all += line + "\n";
    return all;
}

int WebdavFixture::QuestionCount(EFtpErrors code) const
{
    return static_cast<int>(std::count_if(owner.questions.begin(), owner.questions.end(),
                                          [code](const DavQuestion& q) { return q.code == code; }));
}

std::vector<std::string> WebdavFixture::ListingNames()
{
    std::vector<std::string> names;
    FileInfoClass* e = nullptr;
    for (int32_t i = 0; client->iListing.GetNext(&e, &i);)
        if (e != nullptr && std::string(DavText(e->iName.Value)) != "..")
            names.emplace_back(DavText(e->iName.Value));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tarvo::test
