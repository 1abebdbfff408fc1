/*
 * Each entry ties a protocol client to the server record it was made or borrowed for, so that a
 * pool can find it again. The address and password are kept as the record gave them, beside the
 * client's own adjusted record, and UsesServer compares against both. UpdateValue ends the
 * matching for good, and the destructor gives up the client.
 */
#include "NClient.h"

#include <cstring>
#include <string>

#include "ftp/ROzoClient.h"
#include "SecretStore.h"
#include "NClientFactory.h"
#include "ProtocolTable.h"

using xstring::Text;

namespace {

// The password the client logs in with: a secret-store reference is
// resolved; the clear text stays in the client's memory only.
std::string LoginPassword(const CServerInfo& record)
{
    const std::string stored = Text(record.iPass);
    if (!tarvo::foundation::SecretStore::IsReference(stored)) return stored;
    std::string id;
    std::string secret;
    if (tarvo::foundation::SecretStore::IdFromReference(stored, id) &&
        tarvo::foundation::SecretStore::Shared().LookupById(id, secret))
        return secret;
    return "";
}

} // namespace

NClient::NClient(const CServerInfo& record)
{
    CServerInfo copy = record;
    FixUpRecord(copy);
    std::string error;
    iOwned = CreateClientForProtocol(copy.iProtocol, error);
    iFtp = iOwned.get();
    // Without a client for the protocol, the entry stays with a null iFtp and UsesServer never
    // matches it.
    if (iFtp == nullptr) return;
    iRecordAddr = record.iAddr;
    iRecordPass = record.iPass;
    // Only the client's record gets the resolved password; iRecordPass keeps the field as stored,
    // which UsesServer compares.
    copy.iPass = LoginPassword(record).c_str();
    iFtp->SetServerInfo(&copy);
}

// iOwned stays empty, so the destructor unbinds this client but does not delete it.
NClient::NClient(ROzoClient* paneClient, const CServerInfo& record) : iFtp(paneClient), iFtpFromOutside(true)
{
    iRecordAddr = record.iAddr;
}

NClient::~NClient()
{
    if (iFtp != nullptr) iFtp->ResetTarget(nullptr, nullptr);
    // Ownership is released first, because the client may only be deleted once its worker has
    // ended.
    if (iOwned) DeleteFtpClient(iOwned.release(), 3.0);
    iReleaseTime = -1;
}

bool NClient::UsesServer(const CServerInfo& record) const
{
    if (iFtp == nullptr || !iUpToDate || iFtp->iServerInfo == nullptr) return false;
    if (!iFtp->MatchesProtocol(record.iProtocol)) return false;
    const CServerInfo& own = *iFtp->iServerInfo;
    if (CapabilitiesOf(record.iProtocol).sameAccountByToken) return Text(iRecordPass) == Text(record.iPass);
    // The same user at the same address: a server on another port of the
    // same host is another server.
    std::string address = Text(record.iAddr);
    // Either form of the address will do, since FixUpRecord may have changed the client's copy.
    return Text(own.iUser) == Text(record.iUser) &&
           (Text(iRecordAddr) == address || Text(own.iAddr) == address);
}

bool NClient::ContainsSameFTP(const NClient& other) const
{
    return iFtp != nullptr && other.iFtp != nullptr && iFtp->iClientId == other.iFtp->iClientId &&
           iFtp == other.iFtp;
}

void NClient::UpdateValue(double now)
{
    if (iFtp == nullptr) return;
    iUpToDate = false;
    // Moves a recent release back: released at 900 with now at 1000, it becomes 700. A time of -1
    // stays as it is.
    if (iReleaseTime >= 0 && now - iReleaseTime < 300) iReleaseTime = now - 300;
}
