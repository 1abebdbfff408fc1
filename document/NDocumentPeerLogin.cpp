// The login to another copy's sharing server: its account is asked for in
// the peer-login sheet once the connection is protected by TLS (the
// certificate was checked or approved during the connect).
#include <QPointer>

#include "CtCPeer.h"
#include "NDocument.h"
#include "ftp/ROzoClient.h"
#include "TraceStyles.h"

std::function<void(int, SPeerLoginContext&)> NDocument::sPeerLoginEnded;

bool NDocument::StartPeerLogin(NDocumentPane* brws)
{
    const CServerInfo& record = brws->iConnectInfo;
    if (record.iAcct != CTC_PEER_PREFIX) return false;
    const ROzoClient* client = brws->iFtp.get();
    if (client == nullptr || !client->iTlsActive || !client->iControlTlsReady) {
        brws->AppendTrace(WENX_TRACE_ERROR,
                          "The connection is not protected by TLS; the login was not sent.");
        SetDisconnectedState(brws);
        return true;
    }
    // Typed before in this pane (a reconnection): the usual login.
    if (record.iPass.GetLength() > 0) return false;
    if (iSheets == nullptr) {
        SetDisconnectedState(brws);
        return true;
    }
    auto context = std::make_shared<SPeerLoginContext>();
    context->iDocument = this;
    context->iServer = std::make_unique<CServerInfo>(record);
    const std::string user = record.iUser.Value != nullptr ? record.iUser.Value : "";
    iSheets->ShowPeerLogin(user, "",
                           [this, self = QPointer<NDocument>(this), brws, context](
                               int code, const std::string& typedUser, const std::string& typedPassword) {
                               if (!self) return;
                               context->iPane = HasPane(brws) ? brws : nullptr;
                               context->iUserS = typedUser;
                               context->iPassS = typedPassword;
                               if (sPeerLoginEnded)
                                   sPeerLoginEnded(code, *context);
                               else if (context->iPane != nullptr)
                                   SetDisconnectedState(brws);
                               context->iServer.reset();
                               context->iPassS.clear();
                           });
    return true;
}
