/*
 * Takes server addresses apart with libcurl's URL parser, and by hand where the text is no valid
 * URL. DecomposeServerUrl first gives the text a scheme, then turns away escaped NULs and missing
 * hosts, and only then parses; what the parser refuses goes to SplitServerAddress, with the scheme
 * still in front. AddressWithoutUserInfo uses the same parser to rebuild an address without user
 * and password, and cuts the text itself when parsing fails. The functions share no state, so
 * calls need no order.
 */
#include "ServerURL.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char kFtpPrefix[] = "ftp://";
constexpr const char kSftpPrefix[] = "sftp://";

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A null out means that the caller does not want this part. The value is handed over as a C text,
// so a NUL inside it would end it.
void Store(XString* out, const std::string& value)
{
    if (out != nullptr) *out = value.c_str();
}

int HexValue(char ch)
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// "%hh" escapes become their bytes; a malformed escape stays as it is. An
// escaped NUL would end the text, so it is kept escaped.
std::string PercentDecode(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Two more characters must follow the '%', so a trailing "%4" is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = HexValue(s[i + 1]);
            int lo = HexValue(s[i + 2]);
            // hi | lo is 0 only for "%00". For "%2F" the digits 2 and 15 give 2 * 16 + 15 = 47,
            // the '/'.
            if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// The characters a URL may hold as they stand. Anything else (white space,
// control bytes, bytes above 0x7F, and " < > \ ^ ` { | }) makes the text an
// address for the fallback splitter.
bool IsURLText(const std::string& s)
{
    // Read as unsigned, bytes above 0x7F stay large instead of turning negative and passing for
    // control bytes.
    for (unsigned char ch : s) {
        if (ch <= 0x20 || ch >= 0x7F) return false;
        if (std::strchr("\"<>\\^`{|}", ch) != nullptr) return false;
    }
    return true;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a parsed URL, percent-decoded; false when the URL lacks it.
bool GetPart(CURLU* url, CURLUPart part, std::string& value)
{
    // The port is fetched without decoding. libcurl allocates the text, so it is copied and then
    // released with curl_free; value stays untouched when the part is missing.
    char* text = nullptr;
    if (curl_url_get(url, part, &text, part == CURLUPART_PORT ? 0 : CURLU_URLDECODE) != CURLUE_OK ||
        text == nullptr)
        return false;
    value = text;
    curl_free(text);
    return true;
}

// An escaped NUL ("%00") would cut the part it stands in: such a text is no
// address at all.
bool HoldsEscapedNul(const std::string& s)
{
    for (size_t at = s.find('%'); at != std::string::npos && at + 2 < s.size(); at = s.find('%', at + 1))
        if (s[at + 1] == '0' && s[at + 2] == '0') return true;
    return false;
}

// "ftp:///pub" names no host; it is not the host "pub".
bool LacksHost(const std::string& url)
{
    const size_t mark = url.find("://");
    return mark != std::string::npos && url.compare(mark + 3, 1, "/") == 0;
}

} // namespace

void SplitServerAddress(const char* text, XString* host, uint8_t* protocol, XString* user, XString* password,
                        XString* path, XString* port)
{
    std::string rest = text != nullptr ? text : "";
    uint8_t scheme = 0;
    if (StartsWith(rest, kFtpPrefix)) {
        rest.erase(0, std::strlen(kFtpPrefix));
    } else if (StartsWith(rest, kSftpPrefix)) {
        rest.erase(0, std::strlen(kSftpPrefix));
        scheme = 1;
    }

    std::string userPart, passwordPart, hostPart, portPart, pathPart;
    size_t at = rest.find('@');
    if (at != std::string::npos) {
        std::string info = rest.substr(0, at);
        rest.erase(0, at + 1);
        // The first colon ends the user name, so a password may hold further colons. Without a
        // colon, substr up to npos takes the whole text as the user.
        size_t colon = info.find(':');
        userPart = info.substr(0, colon);
        if (colon != std::string::npos) passwordPart = info.substr(colon + 1);
    }

    size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        hostPart = rest.substr(0, colon);
        std::string after = rest.substr(colon + 1);
        size_t slash = after.find('/');
        portPart = after.substr(0, slash);
        if (slash != std::string::npos) pathPart = after.substr(slash + 1);
    } else {
        size_t slash = rest.find('/');
        hostPart = rest.substr(0, slash);
        // The slash that ends the host is dropped: "host/pub" gives the path "pub".
        if (slash != std::string::npos) pathPart = rest.substr(slash + 1);
    }

    Store(host, PercentDecode(hostPart));
    Store(user, PercentDecode(userPart));
    Store(password, passwordPart);
    Store(port, portPart);
    Store(path, PercentDecode(pathPart));
    // A text without a prefix sets the protocol to 0, whatever it was before. DecomposeServerUrl
    // keeps an incoming SFTP choice by passing the text with its prefix.
    if (protocol != nullptr) *protocol = scheme;
}

bool DecomposeServerUrl(const char* text, XString* host, uint8_t* protocol, XString* user, XString* password,
                        XString* path, XString* port)
{
    if (text == nullptr) return false;
    // The outputs are set before any check, so after a later false host holds the raw text and the
    // other texts are empty.
    Store(host, text);
    Store(user, "");
    Store(password, "");
    Store(path, "");
    Store(port, "");

    std::string url = text;
    if (StartsWith(url, kFtpPrefix)) {
        if (protocol != nullptr) *protocol = 0;
    } else if (StartsWith(url, kSftpPrefix)) {
        if (protocol != nullptr) *protocol = 1;
    } else {
        // Only an incoming protocol of 1 selects SFTP; a null pointer or any other value reads the
        // text as FTP.
        url.insert(0, protocol != nullptr && *protocol == 1 ? kSftpPrefix : kFtpPrefix);
    }

    // Has to come before the parser, because a text that the parser refuses would still be split
    // and reported as a success.
    if (HoldsEscapedNul(url) || LacksHost(url)) return false;

    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) return false;
    if (!IsURLText(url) ||
        curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        SplitServerAddress(url.c_str(), host, protocol, user, password, path, port);
        return true;
    }

    std::string value;
    if (!GetPart(parsed.get(), CURLUPART_HOST, value) || value.empty()) return false;
    Store(host, value);
    if (GetPart(parsed.get(), CURLUPART_USER, value)) Store(user, value);
    if (GetPart(parsed.get(), CURLUPART_PASSWORD, value)) Store(password, value);
    if (GetPart(parsed.get(), CURLUPART_PATH, value)) {
        // Only the slash that separates host and path goes: "/pub" becomes "pub", while "//pub"
        // becomes "/pub" and stays absolute.
        if (!value.empty() && value[0] == '/') value.erase(0, 1);
        Store(path, value);
    }
    // No default port is asked for, so port stays empty when the URL names none.
    if (GetPart(parsed.get(), CURLUPART_PORT, value)) Store(port, value);
    return true;
}

namespace {

// The URL rebuilt from the parts the parser found, without user, password
// and options; none when the text is not a URL the parser reads. A path the
// text did not have ("/" added by the parser) is left out.
std::optional<std::string> RebuiltWithoutUserInfo(const std::string& url, bool keepScheme)
{
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    // CURLU_PATH_AS_IS keeps "../" steps in the path, which the parser would otherwise resolve.
    if (!parsed || !IsURLText(url) ||
        curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) !=
            CURLUE_OK)
        return std::nullopt;
    // Reads a part without decoding, so percent escapes come out as they were written. A missing
    // part gives an empty text.
    const auto part = [&parsed](CURLUPart which) {
        char* text = nullptr;
        std::string value;
        if (curl_url_get(parsed.get(), which, &text, 0) == CURLUE_OK && text != nullptr) value = text;
        curl_free(text);
        return value;
    };
    // The caller passes a text that holds "://", so find succeeds here.
    const size_t start = url.find("://") + 3;
    const bool hadPath = url.find_first_of("/?#", start) != std::string::npos;
    std::string out = keepScheme ? part(CURLUPART_SCHEME) + "://" : std::string();
    out += part(CURLUPART_HOST);
    const std::string port = part(CURLUPART_PORT);
    if (!port.empty()) out += ":" + port;
    const std::string path = part(CURLUPART_PATH);
    if (hadPath || path != "/") out += path;
    const size_t hash = url.find('#', start);
    // A '?' behind the '#' belongs to the fragment. With neither present both positions are npos
    // and the test is false.
    if (url.find('?', start) < hash) out += "?" + part(CURLUPART_QUERY);
    if (hash != std::string::npos) out += "#" + part(CURLUPART_FRAGMENT);
    return out;
}

} // namespace

std::string AddressWithoutUserInfo(const std::string& text)
{
    const size_t mark = text.find("://");
    const size_t start = mark == std::string::npos ? 0 : mark + 3;
    const size_t lastAt = text.rfind('@');
    if (lastAt == std::string::npos || lastAt < start) return text; // no user information at all
    const std::string url = mark == std::string::npos ? kFtpPrefix + text : text;
    if (std::optional<std::string> rebuilt = RebuiltWithoutUserInfo(url, mark != std::string::npos))
        return *rebuilt;
    return text.substr(0, start) + text.substr(lastAt + 1);
}
