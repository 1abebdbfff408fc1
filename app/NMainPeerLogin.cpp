// The end of the peer-login sheet of another copy's sharing server. The
// typed password lives only in the pane's record (for a reconnection) and
// goes to the server only through the login of that protected connection.
#include "CtCPeer.h"
#include "NMain.h"
#include "document/NDocument.h"
#include "window/NWindowDocument.h"

void NMain::UserPassAuthorize(int returnCode, SPeerLoginContext& context)
{
    NDocument* document = context.iDocument;
    NDocumentPane* brws = context.iPane;
    if (returnCode != 1 || !context.iServer) {
        if (document != nullptr && brws != nullptr) document->SetDisconnectedState(brws);
        return;
    }
    CServerInfo& record = *context.iServer;
    record.iUser = context.iUserS.c_str();
    record.iPass = context.iPassS.c_str();
    record.iAcct = CTC_PEER_PREFIX;
    if (document == nullptr || brws == nullptr) {
        NWindowDocument::MakeConnection(&record, QString(), true, false, nullptr);
        return;
    }
    brws->iConnectInfo.iUser = record.iUser;
    brws->iConnectInfo.iPass = record.iPass;
    const char* arguments[3] = {context.iUserS.c_str(), context.iPassS.c_str(), CTC_PEER_PREFIX};
    if (!document->BeginAsyncCommand(WENX_CMD_LOGIN, arguments, brws)) document->SetDisconnectedState(brws);
}
