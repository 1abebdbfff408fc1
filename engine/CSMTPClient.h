#pragma once
// CSMTPClient: mails one problem report to the report relay.
//
// The message (headers, a comment part, an information block and the report
// as a text attachment) is built here; libcurl speaks SMTP: EHLO, STARTTLS
// (required: a relay that does not offer it is refused), the optional login,
// the envelope, DATA with dot-stuffing, and QUIT. The relay's certificate is
// checked by the engine's trust (CTlsTrust). Every wait is bounded.
//
// The four stages run in this order; SendReport runs them all:
//   SendEnvelope (sender, recipient, From/Subject/To)
//   SendBody (the comment and the information block)
//   SendAttachment (the report, only when there is one)
//   FinishMessage (the closing boundary, then the dialogue with the relay)
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CTlsTrust;

struct SSmtpRelay {
    std::string iHost;    // ReportMailHost
    int iPort = 25;       // ReportMailPort
    std::string iMailbox; // SupportMailbox, the recipient
    // Relay login, when the relay asks for one (empty user: none).
    std::string iUser;
    std::string iPassword;
    long iConnectTimeoutMs = 30000;
    long iTotalTimeoutMs = 120000;
    const CTlsTrust* iTrust = nullptr;         // null: CTlsTrust::Shared()
    const std::atomic<bool>* iAbort = nullptr; // set: the dialogue ends soon
};

// The lines of the information block.
struct SReportInfo {
    std::string iDate;
    std::string iOsVersion;
    std::string iVersion;
    std::string iProcessor;
};

class CSMTPClient {
public:
    static constexpr std::string_view kSubjectPrefix = "AFS (Tarvo FTP Dodo): ";
    static constexpr std::string_view kDefaultSubject = "User Crash Tarvo FTP";
    static constexpr std::string_view kNoComments = "No user comments";
    static constexpr std::string_view kNoReport = "Tarvo FTP CrashLog not available.";
    static constexpr std::string_view kUnknownSender = "unknown_sender";
    static constexpr std::string_view kAttachmentName = "TarvoFTP_Log.txt";

    CSMTPClient(SSmtpRelay relay, SReportInfo info);

    // The whole dialogue; true when the relay accepted the message. A report
    // (even an empty one) or a crash report is attached.
    bool SendReport(bool crash, const std::optional<std::string>& report, const std::string& sender,
                    const std::string& subject, const std::string& comments);

    bool SendEnvelope(const std::string& sender, const std::string& subject);
    bool SendBody(const std::string& comments);
    bool SendAttachment(const std::string& report);
    bool FinishMessage();

    // Line ends made CR LF once: a CR LF stays, a lone CR or LF becomes CR LF.
    static std::string ConvertToCRLF(std::string_view text);
    // The sender when it is one plain address, else "unknown_sender".
    static std::string SenderText(std::string_view sender);
    // True for one address without line ends, controls, blanks, "<", ">" or ",".
    static bool IsPlainAddress(std::string_view address);

    // What went wrong, for the trace (empty after success).
    const std::string& Error() const { return iError; }
    // The message as sent, without the final "." line (after FinishMessage).
    const std::string& Message() const { return iMessage; }

private:
    bool Fail(std::string why);
    std::string Assemble(const std::string& boundary) const;
    bool Deliver();

    SSmtpRelay iRelay;
    SReportInfo iInfo;
    std::string iSender;
    std::vector<std::string> iHeaders; // From, Subject, To
    std::vector<std::string> iParts;   // each part's headers and text
    std::string iMessage;
    std::string iError;
    bool iEnvelopeSent = false;
};
