/*
 * Builds a report mail as a multipart MIME message and hands it to an SMTP relay through libcurl.
 * SendReport runs the steps in order: SendEnvelope checks the relay settings and sets the headers,
 * SendBody and SendAttachment add parts, and FinishMessage picks a boundary, assembles the message
 * and delivers it. The steps before delivery only collect text in members, so nothing reaches the
 * network until Deliver. A step that fails leaves its reason in iError and returns false, which
 * ends the sequence.
 */
#include "CSMTPClient.h"

#include <curl/curl.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "net/CTlsTrust.h"

namespace {

constexpr std::string_view kBoundaryBase = "simple_boundary_";
constexpr size_t kMaxAddress = 254;

// Eight random bytes become 16 hex digits. An empty result means that the generator failed, and
// FinishMessage gives up on it.
std::string RandomSuffix()
{
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    std::string hex;
    char pair[3];
    for (unsigned char b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

// Header values lose their line ends (and NUL).
std::string OneLine(std::string_view text)
{
    // Without line ends a value cannot break out of its header line and begin another one.
    std::string line;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0') line += c;
    return line;
}

std::string InformationBlock(const SReportInfo& info)
{
    return "\r\n\r\n\r\n=================================\r\n"
           "Date: " +
           OneLine(info.iDate) + "\r\nOSX version: " + OneLine(info.iOsVersion) +
           "\r\nZEMB version: " + OneLine(info.iVersion) + "\r\nProcessor: " + OneLine(info.iProcessor) +
           "\r\n=================================\r\n\r\n\r\n";
}

// One deleter for all libcurl handles; the pointer type selects the matching release call. Its
// char overload is only for strings that libcurl allocated.
struct SCurlFree {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
    void operator()(char* s) const { curl_free(s); }
};

// Borrows the message, which must stay unchanged until the transfer is over.
struct SReader {
    const std::string* text;
    size_t offset = 0;
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* user)
{
    auto* reader = static_cast<SReader*>(user);
    // The offset never passes the size, so the subtraction cannot wrap. At the end n is 0, which
    // tells libcurl that the upload is complete.
    const size_t n = std::min(size * count, reader->text->size() - reader->offset);
    std::copy_n(reader->text->data() + reader->offset, n, buffer);
    reader->offset += n;
    return n;
}

int Progress(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Any value but 0 makes libcurl abort the transfer. The flag is atomic, so another thread may
    // raise it while the transfer runs.
    return abort && static_cast<const std::atomic<bool>*>(abort)->load() ? 1 : 0;
}

} // namespace

CSMTPClient::CSMTPClient(SSmtpRelay relay, SReportInfo info)
    : iRelay(std::move(relay)), iInfo(std::move(info))
{
}

bool CSMTPClient::SendReport(bool crash, const std::optional<std::string>& report, const std::string& sender,
                             const std::string& subject, const std::string& comments)
{
    std::string text = comments.empty() ? std::string(kNoComments) : comments;
    // Uses the comments as given, so a crash report with empty comments holds just the project
    // line and not the placeholder.
    if (crash) text = "Project: zemb\r\n" + comments;
    if (!SendEnvelope(sender, subject.empty() ? std::string(kDefaultSubject) : subject)) return false;
    if (!SendBody(text)) return false;
    // A crash always gets an attachment, if need be with the substitute text that SendAttachment
    // puts in for an empty report.
    if ((report || crash) && !SendAttachment(report.value_or(std::string()))) return false;
    return FinishMessage();
}

bool CSMTPClient::SendEnvelope(const std::string& sender, const std::string& subject)
{
    iError.clear();
    if (iRelay.iHost.empty()) return Fail("no report mail host is set");
    if (iRelay.iPort <= 0 || iRelay.iPort > 65535) return Fail("the report mail port is not valid");
    if (!IsPlainAddress(iRelay.iMailbox)) return Fail("the support mailbox is not one address");
    // An address that is not plain is replaced, not refused: a mistyped sender does not stop the
    // report.
    iSender = SenderText(sender);
    iHeaders = {"From: " + iSender, "Subject: " + std::string(kSubjectPrefix) + OneLine(subject),
                "To: " + iRelay.iMailbox};
    // Drops the parts of an earlier message, so the same object can send again.
    iParts.clear();
    iEnvelopeSent = true;
    return true;
}

bool CSMTPClient::SendBody(const std::string& comments)
{
    if (!iEnvelopeSent) return Fail("no envelope");
    // The part starts with an empty line because it has no headers of its own; MIME then takes it
    // as plain text.
    iParts.push_back("\r\n" + ConvertToCRLF(comments) + "\r\n\r\n" + InformationBlock(iInfo) + "\r\n");
    return true;
}

bool CSMTPClient::SendAttachment(const std::string& report)
{
    if (iParts.empty()) return Fail("no message body");
    const std::string text = report.empty() ? std::string(kNoReport) : report;
    // The headers of the part end at the empty line before the text. The added line end closes a
    // last line that has none.
    iParts.push_back("Content-type: text/plain\r\nContent-Disposition: attachment; filename=" +
                     std::string(kAttachmentName) + "\r\n\r\n" + ConvertToCRLF(text + "\r\n"));
    return true;
}

bool CSMTPClient::FinishMessage()
{
    if (iParts.empty()) return Fail("no message body");
    // A boundary that occurs in no part and in no header.
    std::string boundary;
    const auto occurs = [&](const std::string& b) {
        const auto in = [&](const std::string& s) { return s.find(b) != std::string::npos; };
        return std::any_of(iParts.begin(), iParts.end(), in) ||
               std::any_of(iHeaders.begin(), iHeaders.end(), in);
    };
    // An empty boundary is tested first, as an empty string is found in every text. Each round
    // draws a new suffix until one occurs nowhere, up to 16 times.
    for (int attempt = 0; attempt < 16 && (boundary.empty() || occurs(boundary)); ++attempt) {
        const std::string suffix = RandomSuffix();
        if (suffix.empty()) return Fail("no random boundary");
        boundary = std::string(kBoundaryBase) + suffix;
    }
    // The last candidate leaves the loop untested when the attempts run out, so it is checked
    // here.
    if (occurs(boundary)) return Fail("no boundary found");
    iMessage = Assemble(boundary);
    return Deliver();
}

std::string CSMTPClient::Assemble(const std::string& boundary) const
{
    std::string message;
    for (const std::string& header : iHeaders)
        message += header + "\r\n";
    message += "MIME-Version: 1.0\r\nContent-type: multipart/mixed; boundary=" + boundary + "\r\n";
    // The line end before each delimiter belongs to the delimiter. For the first part it also
    // forms the empty line that closes the message headers.
    for (const std::string& part : iParts)
        message += "\r\n--" + boundary + "\r\n" + part;
    // The two trailing hyphens mark the end of the last part.
    message += "\r\n--" + boundary + "--";
    return message;
}

// Blocks the calling thread until the transfer ends, fails, times out or is aborted. The address
// is put together by libcurl's URL functions, which refuse a malformed host or port.
bool CSMTPClient::Deliver()
{
    std::unique_ptr<CURLU, SCurlFree> address(curl_url());
    const std::string port = std::to_string(iRelay.iPort);
    std::string host = iRelay.iHost;
    // A colon means an IPv6 literal, which needs brackets in a URL to keep it apart from the port:
    // "::1" becomes "[::1]".
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    if (!address || curl_url_set(address.get(), CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK ||
        curl_url_set(address.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(address.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK)
        return Fail("the report mail host is not valid");
    char* urlText = nullptr;
    if (curl_url_get(address.get(), CURLUPART_URL, &urlText, 0) != CURLUE_OK) return Fail("no relay address");
    std::unique_ptr<char, SCurlFree> url(urlText);

    std::unique_ptr<CURL, SCurlFree> curl(curl_easy_init());
    if (!curl) return Fail("libcurl did not start");
    CURL* h = curl.get();
    const std::string from = "<" + iSender + ">";
    const std::string to = "<" + iRelay.iMailbox + ">";
    std::unique_ptr<curl_slist, SCurlFree> recipients(curl_slist_append(nullptr, to.c_str()));
    SReader reader{&iMessage};
    // Starts out empty, so that a first byte other than 0 later shows that libcurl wrote a
    // detailed message.
    char errors[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, url.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    // Keeps libcurl from using signals for its timeouts, which would disturb a process with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, iRelay.iConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, iRelay.iTotalTimeoutMs);
    // No report travels in the clear.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L); // checked by the trust's verify parameters
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &CTlsTrust::CurlSslCtxCallback);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, iRelay.iTrust ? iRelay.iTrust : &CTlsTrust::Shared());
    // Without a user name no credentials are set.
    if (!iRelay.iUser.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, iRelay.iUser.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, iRelay.iPassword.c_str());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadMessage);
    // libcurl keeps only the pointers to reader, recipients and errors, so they must live until
    // the transfer returns.
    curl_easy_setopt(h, CURLOPT_READDATA, &reader);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errors);
    if (iRelay.iAbort) {
        // Progress callbacks are off by default; without this line the abort flag would not be
        // looked at.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(iRelay.iAbort));
    }
    const CURLcode result = curl_easy_perform(h);
    if (result == CURLE_OK) return true;
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    std::string why = errors[0] ? errors : curl_easy_strerror(result);
    // The code stays 0 when the server sent no reply; otherwise it is added to the reason, as in
    // "(reply 550)".
    if (code) why += " (reply " + std::to_string(code) + ")";
    return Fail(why);
}

bool CSMTPClient::Fail(std::string why)
{
    // Returns false so that a caller can store the reason and leave in one statement.
    iError = std::move(why);
    return false;
}

std::string CSMTPClient::ConvertToCRLF(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Steps over the LF of a CR LF pair, which would otherwise give two line ends.
            // "a\rb\nc\r\nd" thus gets exactly three.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

bool CSMTPClient::IsPlainAddress(std::string_view address)
{
    if (address.empty() || address.size() > kMaxAddress) return false;
    return std::none_of(address.begin(), address.end(), [](char c) {
        // As a signed char, bytes from 0x80 up would be negative and fail the test for blanks and
        // control characters; unsigned, they pass. No "@" is required.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f || c == '<' || c == '>' || c == ',';
    });
}

std::string CSMTPClient::SenderText(std::string_view sender)
{
    return IsPlainAddress(sender) ? std::string(sender) : std::string(kUnknownSender);
}
