// FTP connect, login, reconnect and the connects of the transfer queue, with
// the small feature probes (FEAT, REST, TYPE) that other commands use.
#include "ftp/ROzoClient.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "Base64.h"
#include "EngineBridges.h"
#include "PortOwner.h"
#include "TraceStyles.h"

namespace {

// Precedes the user name and the password sent to another copy of this
// program that offers its shared folders.
const char kSharingMarker[] = "#tvf#";

// Identifier sent when the machine name gives none.
const char kDefaultClientId[] = "00Tarvo FTP";

// Result of a firewall command: aborted (the connection is already closed).
constexpr int kFwAborted = -2;

const char* TextOf(const char* s)
{
    return s != nullptr ? s : "";
}

// CR, LF (and, in byte buffers, NUL) would end the command line early and
// let the rest reach the server as a command of its own.
bool HoldsLineBreak(const char* text)
{
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

std::string Trimmed(const char* text)
{
    std::string s = TextOf(text);
    size_t b = 0;
    while (b < s.size() && static_cast<unsigned char>(s[b]) < 33)
        ++b;
    size_t e = s.size();
    while (e > b && static_cast<unsigned char>(s[e - 1]) < 33)
        --e;
    return s.substr(b, e - b);
}

// "PRET" as a whole word: bounded by the text's ends, white space or
// punctuation.
bool HoldsWord(const char* text, const char* word)
{
    const size_t n = std::strlen(word);
    for (const char* p = std::strstr(text, word); p != nullptr; p = std::strstr(p + 1, word)) {
        const bool startOk = p == text || std::isspace(static_cast<unsigned char>(p[-1])) ||
                             std::ispunct(static_cast<unsigned char>(p[-1]));
        const char after = p[n];
        const bool endOk = after == '\0' || std::isspace(static_cast<unsigned char>(after)) ||
                           std::ispunct(static_cast<unsigned char>(after));
        if (startOk && endOk) return true;
    }
    return false;
}

std::string Localized(const char* key)
{
    XString text;
    XString::LoadLocalized(text, key);
    return TextOf(text.Value);
}

// The localised text with its first "%d" replaced by value (the text is
// never used as a format of its own).
std::string LocalizedWithNumber(const char* key, int value)
{
    std::string text = Localized(key);
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
    return text;
}

// True when the error was left by a retry wait cut short by the user.
bool IsWaitCutShort(EFtpErrors error)
{
    return error == FtpDiscErr || error == FtpUserErr;
}

} // namespace

// ---------------------------------------------------------------- connect

bool ROzoClient::AskRetryConnect(bool* again)
{
    const bool isAgain = again != nullptr && *again;
    const std::string text = Localized(isAgain ? "ConnAgain" : "ConnFailed");
    Trace(text.c_str(), WENX_TRACE_ERROR);

    if (iConnectAttempts >= PrefConnRetry() || IsAborted()) {
        Trace(".\r", WENX_TRACE_ERROR);
        return false;
    }
    uint32_t delay;
    if (isAgain) {
        delay = 2;
        *again = false;
    } else {
        const int base = PrefConnRetryDelay();
        const int seconds = iConnectAttempts == 1 ? base / 2 : base + 5;
        delay = seconds > 0 ? static_cast<uint32_t>(seconds) : 0;
        const std::string retry = LocalizedWithNumber("ConnRetry", static_cast<int>(delay));
        Trace(retry.c_str(), WENX_TRACE_ERROR);
    }
    return SleepUnlessAborted(delay) == 0;
}

bool ROzoClient::Connect(int socket)
{
    return ConnectToGiven(iParam1, iParam2 == "SSL", socket);
}

bool ROzoClient::ConnectToGiven(XString& host, bool wantTls, int socket)
{
    host = Trimmed(host.Value).c_str();

    if (host.GetLength() == 0) {
        iLastError = FtpHostNameErr;
        XString answer("");
        if (Ask({FtpHostNameErr, WENX_BUTTONS_YES_CANCEL, std::string()}, &answer) != WENX_ANSWER_REPLACE) {
            // A socket handed in but never used is closed.
            if (socket > 0) ::close(socket);
            return false;
        }
        host = Trimmed(answer.Value).c_str();
        iLastError = FtpNoErr;
    }
    return ConnectTo(host, wantTls, socket);
}

// The connection to host (a host name, address or server URL, with ":port"
// when not 21), greeted, and with wantTls secured by explicit TLS; attempts
// again as the preferences allow. socket: as for Connect.
bool ROzoClient::ConnectTo(const XString& host, bool wantTls, int socket)
{
    iLongListing = PrefShowHidden();
    iChmodSupported = true;
    iUploadPermissions = -1;
    for (;;) { // one attempt
        iLastError = FtpNoErr;
        iRestState = -1;
        iPretState = -1;
        iClearData = false;
        iInSession = true;
        iAbort.Set(false);
        ++iConnectAttempts;

        const EConnectStep greeted = GreetServer(host, socket);
        socket = -1;
        if (greeted == EConnectStep::Failed) return false;
        if (greeted == EConnectStep::Again) continue;

        iGreeting223 = iReply.iCode == 223;
        if (iReply.iCode == 321) {
            Quit(false);
            iInSession = false;
            bool again = true;
            if (AskRetryConnect(&again)) continue;
            return false;
        }
        iInSession = false;
        if (iReply.iClass == 4) {
            Quit(false);
            if (RetryElseReplyError()) continue;
            return false;
        }
        if (iReply.iClass != 2) {
            Quit(false);
            iLastError = FtpReplyErr;
            return false;
        }
        iConnected.Set(true);
        if (!wantTls) {
            iTlsActive = false;
            return true;
        }
        const EConnectStep secured = SecureControlConnection();
        if (secured == EConnectStep::Again) continue;
        return secured == EConnectStep::Done;
    }
}

// Whether to make another attempt; when not, the error is FtpReplyErr unless
// the retry wait was cut short by the user.
bool ROzoClient::RetryElseReplyError()
{
    if (AskRetryConnect(nullptr)) return true;
    if (!IsWaitCutShort(iLastError)) iLastError = FtpReplyErr;
    return false;
}

// The connection of one attempt (directly, or to the firewall) and the
// server's greeting, trying the host's further addresses in turn. socket is
// a socket handed in for the first connect (or -1); it is used up here.
ROzoClient::EConnectStep ROzoClient::GreetServer(const XString& host, int socket)
{
    const bool viaFirewall = iServerInfo != nullptr && iServerInfo->iFire != 0;
    int addressIndex = 0;
    for (;;) { // one address of the attempt
        // A connection left over from an attempt before is closed first.
        if (iControlSocket >= 0) Quit(false);

        bool connected;
        if (viaFirewall) {
            XString proxyHost, proxyUser, proxyPassword;
            if (!iServerInfo->GetProxy(proxyHost, proxyUser, proxyPassword)) {
                if (socket > 0) ::close(socket);
                iLastError = FtpPxSrvErr;
                iInSession = false;
                return EConnectStep::Failed;
            }
            connected = ConnectControl(proxyHost.Value, socket, nullptr);
            socket = -1;
            if (!connected && iLastError == FtpSrvErr) {
                iLastError = FtpPxSrvErr;
                iInSession = false;
                return EConnectStep::Failed;
            }
        } else {
            connected = ConnectControl(host.Value, socket, &addressIndex);
            socket = -1;
        }
        if (!connected || iLastError != FtpNoErr) {
            if (iLastError == FtpNoErr) iLastError = FtpConnErr;
            Trace(Localized("ConnFailed1").c_str(), WENX_TRACE_ERROR);
            iInSession = false;
            return EConnectStep::Failed;
        }

        const bool ok = GetReply();
        if (IsAborted()) {
            Quit(true);
            iLastError = FtpClosedErr;
            iInSession = false;
            return EConnectStep::Failed;
        }
        LogClientId();

        if (ok || iReply.iCode == 321) return EConnectStep::Done;
        Trace(Localized("NoFtpServer").c_str(), WENX_TRACE_ERROR);
        const int32_t code = iReply.iCode;
        // A server that took the connection and never greeted timed out;
        // it is not waited for once more.
        const bool silent = iReplyTimedOut;
        Quit(!silent);
        if (silent) iLastError = FtpTimeoutErr;
        iInSession = false;
        if (code == 421) return RetryElseReplyError() ? EConnectStep::Again : EConnectStep::Failed;
        if (addressIndex > 0 && !viaFirewall) {
            // The host's next address, at once and in the same attempt.
            iInSession = true;
            continue;
        }
        return AskRetryConnect(nullptr) ? EConnectStep::Again : EConnectStep::Failed;
    }
}

// The control connection to host: the parts of a server URL taken over
// (host, user, password, path, port), the address traced, then connected.
bool ROzoClient::ConnectControl(const char* host, int socket, int* addressIndex)
{
    if (socket >= 0) ::close(socket); // the connector makes its own socket
    iConnected.Set(false);
    iAbort.Set(false);
    const uint16_t port = ApplyControlTarget(host, 0, false);
    sockaddr_storage address{};
    if (!ResolveControlAddress(iHostName.Value, port, addressIndex, &address)) return false;
    TraceFormat(WENX_TRACE_CONNECT, "Connecting %s (%s:%d)\r", TextOf(iHostName.Value), iHostAddressText,
                port);
    return ConnectControlAddress(address, port, false);
}

// Explicit TLS on the greeted connection. Every failure ends with the
// connection closed: nothing goes on in clear text on a session that asked
// for TLS.
ROzoClient::EConnectStep ROzoClient::SecureControlConnection()
{
    iTlsActive = true;
    iControlTlsReady = false;
    bool retry = false;
    for (const char* mechanism : {"TLS", "SSL"}) {
        if (SendCommand("AUTH", mechanism) < 1 || ReadReply(0) < 1) {
            retry = true;
            break;
        }
        if (iReply.iClass <= 2) break;
        if (std::strcmp(mechanism, "SSL") == 0) {
            Trace("The server refused AUTH TLS and AUTH SSL; the connection is closed.\r", WENX_TRACE_ERROR);
            Quit(true);
            iLastError = FtpReplyErr;
            return EConnectStep::Failed;
        }
    }
    if (retry) {
        Quit(false);
        iInSession = false;
        return AskRetryConnect(nullptr) ? EConnectStep::Again : EConnectStep::Failed;
    }

    if (!CreateControlTls()) {
        Quit(false);
        iLastError = FtpConnErr;
        return EConnectStep::Failed;
    }
    const int handshake = ControlTlsHandshake();
    if (handshake == 1) {
        iRestState = 1; // no restart offsets on a TLS session
        iControlTlsReady = true;
        return EConnectStep::Done;
    }
    Quit(false);
    if (handshake == kTlsCertificateRefused) {
        // The user (or the check) refused the certificate: asking again
        // on the next attempt would only repeat the question.
        iLastError = FtpAuthErr;
        return EConnectStep::Failed;
    }
    return RetryElseReplyError() ? EConnectStep::Again : EConnectStep::Failed;
}

bool ROzoClient::ConnectSecure()
{
    iRestState = -1;
    iPretState = -1;
    iInSession = true;
    iAbort.Set(false);

    if (iControlSocket >= 0) Quit(false);
    if (!ConnectSocket(iParam1.Value, nullptr, 0, -1, nullptr, false) || iLastError != FtpNoErr) {
        iInSession = false;
        iLastError = FtpConnErr;
        return false;
    }
    const int read = ReadReply(0);
    iInSession = false;
    if (read < 1) {
        iLastError = FtpReplyErr;
        return false;
    }
    if (iReply.iClass != 2) return true;

    iConnected.Set(true);
    if (SendCommand("AUTH", "TLS") >= 1 && ReadReply(0) >= 1) {
        if (iReply.iClass == 2) {
            iTlsActive = true;
            return true;
        }
        iTlsActive = false;
        if (iParam2 != "SSL") {
            iLastError = FtpNoErr;
            return true;
        }
    }
    iLastError = FtpReplyErr;
    return false;
}

bool ROzoClient::ConnectNewSocket()
{
    const int32_t kind = GetProtocolKind();
    if (kind == CLIENT_KIND_FTP || kind == CLIENT_KIND_SFTP) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0) {
            iLastError = FtpSockErr;
            return false;
        }
        Disconnect(false);
        return Connect(socket);
    }
    Disconnect(false);
    return Connect(0);
}

bool ROzoClient::Reconnect(const char* folder)
{
    if (IsAborted()) return false;

    XString host = iHostName;
    if (iPortText.GetLength() > 0 && iHostName.Find(':') < 0) {
        host += ":";
        host += iPortText.Value;
    }
    Trace("Server disconnected. Reconnecting...\r", WENX_TRACE_FAILURE);
    bool ok;
    if (GetProtocolKind() == CLIENT_KIND_FTP) {
        Disconnect(false);
        ok = ConnectTo(host, iTlsActive, -1) && LoginAs(XString(""), iPassword);
    } else {
        ok = ReconnectThroughParameters(host);
    }
    if (folder != nullptr && ok) return ChangeDir(folder);
    return ok;
}

// The clients whose connect and login read the command's parameters get
// the host and the password there, and the command's own back afterwards.
bool ROzoClient::ReconnectThroughParameters(const XString& host)
{
    const XString saved1 = iParam1;
    const XString saved2 = iParam2;
    iParam1 = host;
    if (iTlsActive) iParam2 = "SSL";
    bool ok = ConnectNewSocket();
    if (ok) {
        iParam1 = "";
        iParam2 = iPassword;
        ok = Login();
    }
    iParam1 = saved1;
    iParam2 = saved2;
    return ok;
}

// ---------------------------------------------------------------- login

// What the login's command exchanges left behind.
struct ROzoClient::SLoginStep {
    bool serverClosed = false;       // the server is gone
    bool aborted = false;            // the user aborted
    bool protectionAccepted = false; // PROT P was taken before the login
    bool judged = false;             // the login's reply is already judged
};

bool ROzoClient::Login()
{
    return LoginAs(iParam1, iParam2);
}

// user: the user name, or empty for the one known; password: "\n" for none
// given.
bool ROzoClient::LoginAs(XString user, XString password)
{
    for (;;) { // one login attempt on the current connection
        iInSession = true;
        iListingArgument = true;
        iRestState = -1;
        iPretState = -1;

        // The user-name question shows the password given and may answer
        // one (AskForMissingValue reads and leaves it in iParam2).
        const XString commandPassword = iParam2;
        iParam2 = password;
        const bool valuesOk = CheckLoginValues(user, iParam2);
        password = iParam2;
        iParam2 = commandPassword;
        if (!valuesOk) return false;
        // The password of this attempt, for a login again after a reconnect.
        const XString givenPassword = password == "\n" ? XString("") : password;

        SLoginStep step;
        if (!SendLoginCommands(step, password, givenPassword)) return false;
        if (step.aborted) return LoginAborted();
        if (!step.serverClosed && !step.judged && !JudgeLoginReply(step)) return false;
        if (!step.serverClosed && !SetUpSession(step)) return false;

        if (!step.serverClosed) {
            iTransferType = -1;
            iCurrentDirKnown = false;
            GetCurrentDir(nullptr);
            if (IsAborted()) return LoginAborted();
            iLoggedIn.Set(true);
            iLastError = FtpNoErr;
            return true;
        }

        // The server closed the connection during the login: connect again
        // and log in once more.
        Trace(Localized("FtpServerDisc").c_str(), WENX_TRACE_ERROR);
        if (!AskRetryConnect(nullptr)) {
            iInSession = false;
            return false;
        }
        Quit(true);
        XString host = iHostName;
        if (iPortText.GetLength() > 0 && iPortText != "21" && std::atol(iPortText.Value) > 0) {
            host += ":";
            host += iPortText.Value;
        }
        if (!ConnectTo(XString(Trimmed(host.Value).c_str()), iTlsActive, -1)) return false;
        user = iUserName;
        password = givenPassword;
    }
}

bool ROzoClient::LoginFailed(EFtpErrors error)
{
    iLastError = error;
    iInSession = false;
    return false;
}

bool ROzoClient::LoginAborted()
{
    Quit(true);
    return LoginFailed(FtpClosedErr);
}

bool ROzoClient::RefuseLineBreak(const char* what)
{
    TraceFormat(WENX_TRACE_ERROR, "The %s holds a line break; nothing was sent.\r", what);
    return LoginFailed(FtpSendErr);
}

// Sends a command and reads its reply; false when the server is gone
// (serverClosed) or the command was aborted (aborted).
bool ROzoClient::LoginExchange(SLoginStep& step, const char* command, const char* argument)
{
    // Judges the result of the send, then of the reply read.
    auto stepDone = [&](int result) {
        if (IsAborted()) {
            step.aborted = true;
            return false;
        }
        if (result < 1) {
            step.serverClosed = true;
            return false;
        }
        return true;
    };
    return stepDone(SendCommand(command, argument)) && stepDone(ReadReply(0));
}

// The user name (asked for when missing); no line break in what is sent, and
// no login in clear text on a session that asked for TLS.
bool ROzoClient::CheckLoginValues(const XString& user, const XString& password)
{
    if (iSharingPeer) {
        iUserName = user;
    } else {
        if (user.GetLength() > 0) iUserName = user;
        if (!AskForMissingValue(iUserName, FtpUserNameErr)) {
            iInSession = false;
            return false;
        }
    }
    if (HoldsLineBreak(iUserName.Value)) return RefuseLineBreak("user name");
    if (password != "\n" && HoldsLineBreak(password.Value)) return RefuseLineBreak("password");
    if (iTlsActive && !iControlTlsReady) {
        Trace("The connection is not protected by TLS; the login was not sent.\r", WENX_TRACE_ERROR);
        return LoginFailed(FtpAuthErr);
    }
    return true;
}

// PBSZ and PROT on TLS, then the firewall's login or USER, PASS and ACCT.
// False when the login ends here.
bool ROzoClient::SendLoginCommands(SLoginStep& step, const XString& password, const XString& givenPassword)
{
    if (iTlsActive) {
        if (!LoginExchange(step, "PBSZ", "0")) return true;
        if (iReply.iClass == 2) {
            if (!LoginExchange(step, "PROT", "P")) return true;
            step.protectionAccepted = iReply.iClass == 2;
        }
    }
    if (IsAborted()) {
        step.aborted = true;
        return true;
    }

    if (iServerInfo != nullptr && iServerInfo->iFire != 0) {
        if (LoginThroughFirewall() != 1) {
            iInSession = false;
            if (IsAborted()) return LoginAborted();
            return false;
        }
        iInSession = false;
        if (iReply.iClass != 2) {
            iLastError = (iReply.iClass == 0 || iReply.iClass == 5) ? FtpLogin5Err : FtpReplyErr;
            return false;
        }
        step.judged = true;
        return true;
    }

    iPassword = password;
    XString user = iSharingPeer ? XString(kSharingMarker) + iUserName : iUserName;
    if (!LoginExchange(step, "USER", user.Value)) {
        if (step.serverClosed && iReply.iCode == 421) return LoginFailed(FtpReplyErr);
        return true;
    }
    if (iReply.iClass != 3) return true;

    iPassword = givenPassword;
    XString pass = iSharingPeer ? XString(kSharingMarker) + iPassword : iPassword;
    if (!LoginExchange(step, "PASS", pass.Value)) {
        if (step.serverClosed && iReply.iCode == 421) return LoginFailed(FtpClosedErr);
        return true;
    }
    if (iReply.iClass != 3 && !iSharingPeer) return true;

    if (iSharingPeer) {
        iParam3 = MakeClientIdFromMachineName();
    } else if (!AskForMissingValue(iParam3, FtpUserAcctErr)) {
        iInSession = false;
        return false;
    }
    if (HoldsLineBreak(iParam3.Value)) return RefuseLineBreak("account");
    iAccountSent = iParam3;
    LoginExchange(step, "ACCT", iParam3.Value);
    return true;
}

// The login's last reply; logged in on TLS, the data channel is protected
// now. False when the login ends here.
bool ROzoClient::JudgeLoginReply(SLoginStep& step)
{
    const int32_t replyClass = iReply.iClass;
    if (step.protectionAccepted || !iTlsActive || replyClass != 2) {
        iInSession = false;
        if (replyClass != 2) {
            iLastError = (replyClass == 0 || replyClass == 5) ? FtpLogin5Err : FtpReplyErr;
            return false;
        }
        return true;
    }
    do {
        if (!LoginExchange(step, "PBSZ", "0")) break;
        if (iReply.iClass != 2) return LoginFailed(FtpReplyErr);
        if (!LoginExchange(step, "PROT", "P")) break;
        if (iReply.iClass != 2) {
            // Clear data only when the record allows it.
            if (iServerInfo == nullptr || !iServerInfo->iProtC) return LoginFailed(FtpReplyErr);
            if (!LoginExchange(step, "PROT", "C")) break;
            if (iReply.iClass != 2) return LoginFailed(FtpReplyErr);
            iClearData = true;
        }
    } while (false);
    if (step.aborted) return LoginAborted();
    iInSession = false;
    return true;
}

// After the login: the initial folder, the system type and the listing
// format of the systems that need one. False when the login ends here.
bool ROzoClient::SetUpSession(SLoginStep& step)
{
    do {
        if (iInitialPath.GetLength() > 0) {
            if (!LoginExchange(step, "CWD", iInitialPath.Value)) break;
            if (iReply.iClass != 2) {
                iLastError = FtpReplyErr;
                const std::string text = iReply.Text();
                Ask({FtpReplyErr, WENX_BUTTON_YES, text});
            }
        }
        if (!QuerySystemType(iSystemType)) {
            if (IsAborted()) {
                step.aborted = true;
                break;
            }
            if (!iConnected.Get() || iLastError == FtpClosedErr || iLastError == FtpSendErr ||
                iLastError == FtpRecvErr) {
                step.serverClosed = true;
                break;
            }
        }
        if (!iUnixText && iSystemType.Value != nullptr) {
            if (iSystemType.Find("OS/400") >= 0) {
                if (!LoginExchange(step, "SITE namefmt", "1") || !LoginExchange(step, "SITE listfmt", "1"))
                    break;
            } else if (iSystemType.Find("z/VM") >= 0) {
                if (!LoginExchange(step, "SITE LISTFormat", "UNIX")) break;
            }
        }
    } while (false);
    if (step.aborted) return LoginAborted();
    return true;
}

// ---------------------------------------------------------------- firewalls

int32_t ROzoClient::LoginThroughFirewall()
{
    XString proxyHost, proxyUser, proxyPassword;
    if (iServerInfo == nullptr || !iServerInfo->GetProxy(proxyHost, proxyUser, proxyPassword)) return 0;
    for (const char* text : {iServerInfo->iUser.Value, iServerInfo->iPass.Value, iServerInfo->iAddr.Value,
                             proxyUser.Value, proxyPassword.Value}) {
        if (HoldsLineBreak(text)) {
            Trace("A firewall login value holds a line break; nothing was sent.\r", WENX_TRACE_ERROR);
            iLastError = FtpSendErr;
            return 0;
        }
    }

    int subType = 0;
    const int type = iServerInfo->GetFirewall(&subType);
    const bool automatic = type == 255;
    int mode = type;
    bool remembered = false;
    if (automatic) {
        mode = subType != 0 ? subType : 1;
        remembered = subType != 0;
    }
    int skipped = -1;
    int32_t result = 1;

    while (mode >= 1 && mode <= 8) {
        if (mode == skipped) {
            ++mode;
            continue;
        }
        result = (mode >= 4 && mode <= 7) ? LoginWithOpenOrSite(mode) : LoginWithUserAtHost(mode);
        if (result != 0) break;
        if (IsAborted()) return 0; // the connection is closed already (FtpClosedErr)
        if (!automatic) {
            iLastError = FtpReplyErr;
            return 0;
        }
        if (remembered) {
            remembered = false;
            skipped = mode;
            mode = 1;
        } else {
            ++mode;
        }
    }
    if (mode > 8 && result == 0) {
        iLastError = FtpReplyErr;
        return 0;
    }
    if (result != 1) {
        iLastError = FtpReplyErr;
        return 0;
    }
    if (automatic && mode >= 1 && mode <= 8) {
        // The owner stores the mode that worked in the server record.
        uint16_t value = MakeFirewallValue(255, mode);
        Ask({FtpSavePxM, 0, int64_t{value}});
    }
    iLastError = FtpNoErr;
    return 1;
}

namespace {

// One command of a firewall login: its reply class, -1 when it cannot be
// sent or its reply cannot be read, kFwAborted after an abort.
struct SFirewallExchange {
    ROzoClient& client;

    int Run(const char* command, const char* argument, bool reconnectOnLoss)
    {
        int result = Once(command, argument);
        if (result != -1 || !reconnectOnLoss) return result;
        // No reply: connect again and send the command once more.
        XString host = client.iServerInfo->iAddr;
        if (!client.ConnectToGiven(host, client.iTlsActive, -1)) return -1;
        return Once(command, argument);
    }

    int Once(const char* command, const char* argument)
    {
        const int sent = client.SendCommand(command, argument);
        if (client.IsAborted()) {
            client.Quit(true);
            client.iLastError = FtpClosedErr;
            client.iInSession = false;
            return kFwAborted;
        }
        if (sent < 1) return -1;
        if (client.ReadReply(0) < 1) return -1;
        return client.iReply.iClass;
    }
};

// USER and, when asked for, PASS (the login itself, or the proxy's own login
// of modes 2, 5 and 7): 1 logged in, 0 refused, -1 connection lost,
// kFwAborted.
int UserAndPass(SFirewallExchange& fw, const XString& user, const XString& password)
{
    int c = fw.Run("USER", user.Value, true);
    if (c < 0) return c;
    if (c == 3) {
        c = fw.Run("PASS", password.Value, false);
        if (c < 0) return c;
    }
    return c == 2 ? 1 : 0;
}

int32_t FirewallResult(int r)
{
    return r == kFwAborted ? 0 : r;
}

} // namespace

int32_t ROzoClient::LoginWithUserAtHost(int32_t mode)
{
    XString proxyHost, proxyUser, proxyPassword;
    if (iServerInfo == nullptr || !iServerInfo->GetProxy(proxyHost, proxyUser, proxyPassword)) return 0;
    const XString& user = iServerInfo->iUser;
    const XString& pass = iServerInfo->iPass;
    const XString& host = iServerInfo->iAddr;
    SFirewallExchange fw{*this};

    if (mode == 2 && proxyUser.GetLength() > 0) {
        const int r = UserAndPass(fw, proxyUser, proxyPassword);
        if (r != 1) return FirewallResult(r);
    }
    XString loginUser;
    XString loginPass;
    switch (mode) {
    case 3:
        loginUser = user + "@" + proxyUser + "@" + host;
        loginPass = pass + "@" + proxyPassword;
        break;
    case 8:
        loginUser = user + "@" + host + " " + proxyUser;
        loginPass = proxyPassword.GetLength() > 0 ? pass + "@" + proxyPassword : pass;
        break;
    default: // 1 and 2
        loginUser = user + "@" + host;
        loginPass = pass;
        break;
    }
    return FirewallResult(UserAndPass(fw, loginUser, loginPass));
}

int32_t ROzoClient::LoginWithOpenOrSite(int32_t mode)
{
    XString proxyHost, proxyUser, proxyPassword;
    if (iServerInfo == nullptr || !iServerInfo->GetProxy(proxyHost, proxyUser, proxyPassword)) return 0;
    SFirewallExchange fw{*this};

    if ((mode == 5 || mode == 7) && proxyUser.GetLength() > 0) {
        const int r = UserAndPass(fw, proxyUser, proxyPassword);
        if (r != 1) return FirewallResult(r);
    }
    const char* command = mode <= 5 ? "SITE" : "OPEN";
    const int c = fw.Run(command, iServerInfo->iAddr.Value, true);
    if (c < 0) return FirewallResult(c);
    if (c != 2) return 0;
    return FirewallResult(UserAndPass(fw, iServerInfo->iUser, iServerInfo->iPass));
}

// ---------------------------------------------------------------- the queue's connects

bool ROzoClient::ConnectForEntry(const char* folder)
{
    if (iServerInfo == nullptr) {
        iLastError = FtpInitErr;
        return false;
    }
    iConnectAttempts = 0;
    // A record of an FTPS server always connects with TLS.
    const bool tls = iTlsActive || iServerInfo->iProtocol == PROTOCOL_FTPS;
    iParam1 = iServerInfo->iAddr;
    iParam2 = tls ? "SSL" : "";

    for (;;) {
        bool made = false;
        if (!iConnected.Get()) {
            if (!Connect(-1)) return false;
            iParam1 = iServerInfo->iUser;
            iParam2 = iServerInfo->iPass;
            if (iServerInfo->iProtocol == PROTOCOL_S3)
                iParam3 = iServerInfo->iRemote.Get();
            else
                iParam3 = iServerInfo->iAcct;
            if (!Login()) return false;
            if (iServerInfo->iSetPerm) SetUploadPermissions(iServerInfo->iPermVal);
            made = true;
        }
        if (folder == nullptr) return true;
        if (ChangeDir(folder)) return true;
        if (made) return false;
        // The existing connection failed: start over on a new one. (The
        // worker does not wait for its own command here.)
        Disconnect(!OnWorkerThread());
        iParam1 = iServerInfo->iAddr;
        iParam2 = tls ? "SSL" : "";
    }
}

namespace {

// Connects for the folder named by the first entry of the client's list.
bool ConnectForFirstOfList(ROzoClient& client)
{
    if (client.iParamList == nullptr) {
        client.iLastError = FtpInitErr;
        return false;
    }
    FileInfoClass* first = nullptr;
    int32_t index = 0;
    if (client.iParamList->GetCount() == 0 || !client.iParamList->GetNext(&first, &index) || first == nullptr)
        return false;
    const XString folder = first->iName;
    return client.ConnectForEntry(folder.Value);
}

} // namespace

bool ROzoClient::DownloadFirstOfList()
{
    return ConnectForFirstOfList(*this) && DownloadList();
}

bool ROzoClient::UploadFirstOfList()
{
    return ConnectForFirstOfList(*this) && UploadList();
}

// ---------------------------------------------------------------- probes

bool ROzoClient::QueryFeatures()
{
    if (iPretState != -1) return true;
    iPretState = 1;
    if (SendCommand("FEAT") < 1 || ReadReply(0) < 1) return false;
    if (iReply.iClass != 2) return true;
    if (HoldsWord(iReply.Text(), "PRET")) iPretState = 0;
    // A server that offers UTF8 may need to be told that the names are.
    const CTextConverter* reader = iNames.Reader();
    const bool utf8Names = reader != nullptr && reader->From() == kTextEncodingUTF8;
    if (utf8Names && HoldsWord(iReply.Text(), "UTF8"))
        return SendCommand("OPTS", "UTF8 ON") >= 1 && ReadReply(0) >= 1;
    return true;
}

bool ROzoClient::CheckRestSupport()
{
    if (!SetTransferType(false) && iReply.iClass == 0) return false;
    if (SendCommand("REST", "1") < 1 || ReadReply(0) < 1) return false;
    if (iReply.iClass == 3) {
        if (SendCommand("REST", "0") < 1 || ReadReply(0) < 1) return false;
        iRestState = 0;
    } else {
        iRestState = 1;
    }
    return true;
}

bool ROzoClient::SetTransferType(bool ascii)
{
    const int32_t wanted = ascii ? 1 : 0;
    if (iTransferType == wanted) return true;
    iWaitingForReply = true;
    const int sent = SendCommand("TYPE", ascii ? "A" : "I");
    iWaitingForReply = false;
    if (sent < 1) {
        iReply.Clear();
        return false;
    }
    iTransferType = wanted;
    return GetReply();
}

XString ROzoClient::MakeClientIdFromMachineName()
{
    char name[256] = {0};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return XString(kDefaultClientId);
    const int32_t length = static_cast<int32_t>(std::strlen(name));
    uint8_t encoded[64];
    int32_t encodedLength = sizeof encoded;
    if (Base64EncodedLength(length) > static_cast<int32_t>(sizeof encoded) ||
        Base64Encode(reinterpret_cast<const uint8_t*>(name), length, encoded, &encodedLength) != 0)
        return XString(kDefaultClientId);
    while (encodedLength > 0 && (encoded[encodedLength - 1] == '\n' || encoded[encodedLength - 1] == '\r'))
        --encodedLength;
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d", static_cast<int>(length));
    std::string id = prefix;
    id.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(encodedLength));
    return XString(id.c_str());
}
