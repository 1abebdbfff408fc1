/*
 * Signs a client in to a Google service and out again through one partner object, which is handed
 * to the base and also kept as iGooglePartner. Login takes the saved sign-in from iParam2, has the
 * partner restore and verify it, and asks the window for a new one when the partner is not signed
 * in or the service refused it. Disconnect cancels the running query and lets the partner go.
 */
#include "CGoogleClient.h"

#include "GDriveExtension.h"
#include "TraceStyles.h"

CGoogleClient::~CGoogleClient()
{
    // The partner may outlive this object through other shared references, so its back pointer is
    // cleared first.
    if (iPartner) iPartner->setIClient(nullptr);
    Disconnect(true);
}

void CGoogleClient::AdoptPartner(std::shared_ptr<NGoogleClient> partner)
{
    iGooglePartner = partner;
    ReplacePartner(std::move(partner));
}

bool CGoogleClient::Disconnect(bool wait)
{
    // Cancelled before the base disconnects, while the partner is still held; the reference is
    // released last.
    if (iGooglePartner) iGooglePartner->CancelQuery();
    const bool ok = CBaseClient::Disconnect(wait);
    iGooglePartner.reset();
    return ok;
}

bool CGoogleClient::IsServiceRootPath(const std::string& path)
{
    return GDriveExtension::IsRootFolder(path);
}

std::string CGoogleClient::SignedInUserNameOnly()
{
    return iGooglePartner ? iGooglePartner->signedInUsernameOnly() : std::string(GetServiceName());
}

bool CGoogleClient::AskForSignIn()
{
    iLastError = FtpGoogleSignIn;
    SQuestion question{FtpGoogleSignIn, 0, static_cast<NBaseClient*>(iGooglePartner.get())};
    uint32_t length = 0;
    char* bytes = nullptr;
    return ForwardMsgAndWait(question, &length, &bytes) == 1;
}

bool CGoogleClient::Login()
{
    iPassword = iParam2;
    const std::string persistence = iPassword.Value ? iPassword.Value : "";
    if (persistence.empty()) CreateServicePartner();
    SetCurrentPathUtf8("/");
    bool ok = false;
    if (iGooglePartner) {
        iGooglePartner->login(persistence);
        bool signedIn = iGooglePartner->isSignedIn();
        if (signedIn) {
            // A kept sign-in is tried once; one the service turned down
            // leads to a fresh sign-in, as if none had been kept.
            BeginPartnerRequest();
            iGooglePartner->VerifySignIn(iGooglePartner->Generation());
            // A wait that fails, unlike a refusal, ends the login without a browser sign-in, since
            // nothing shows the kept one to be bad.
            if (!WaitForPartner()) {
                Trace("Cannot login to Google Drive\r", WENX_TRACE_FAILURE);
                iLoggedIn.Set(false);
                iUserName = "";
                return false;
            }
            if (iGooglePartner->SignInRefused()) {
                TraceFormat(WENX_TRACE_INFO, "The kept Google sign-in is no longer valid; sign in again.\r");
                CreateServicePartner();
                signedIn = false;
            }
        }
        ok = signedIn || AskForSignIn();
        if (!ok) Trace("Cannot login to Google Drive\r", WENX_TRACE_FAILURE);
    }
    if (ok) {
        if (auto name = iGooglePartner->SignedInUsername())
            TraceFormat(WENX_TRACE_INFO, "Logged as %s\r", name->c_str());
        iLastError = FtpNoErr;
    }
    iLoggedIn.Set(ok);
    std::optional<std::string> name = iGooglePartner ? iGooglePartner->SignedInUsername() : std::nullopt;
    iUserName = name ? name->c_str() : "";
    return ok;
}
