/*
 * Turns address, path and date text into checked values and back, keeping no state between calls.
 * An address is checked for CR, LF and NUL, cut into scheme, authority and path, and its authority
 * then goes through SplitHostPort; Connect rebuilds the base URL from the result with Origin. A
 * redirect either takes that same route or borrows the origin of the address it answered. Dates
 * are matched by shape first, and MakeTime then checks the ranges.
 */
#include "WebDavText.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
// which bytes above 127 become where char is signed.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Returns -1 for a non-digit, so callers must test the result before doing arithmetic with it.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool HasControl(const std::string& text)
{
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0') return true;
    return false;
}

// "host", "host:port", "[v6]" or "[v6]:port".
bool SplitHostPort(const std::string& authority, std::string& host, uint16_t& port)
{
    // Zero stands for "no port named", which is why a written port of 0 is refused below. An empty
    // port, as in "host:", also leaves it at zero.
    port = 0;
    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            portText = authority.substr(close + 2);
        }
    } else {
        const size_t colon = authority.rfind(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
    }
    // Refusing "@" keeps user information out of the host, and refusing "?" and "#" catches a
    // query that follows the host with no slash between.
    if (host.empty() || host.find_first_of("@/ \t?#") != std::string::npos) return false;
    if (!portText.empty()) {
        // Five digits at most, checked before stoul, so the conversion can neither throw nor
        // overflow; 99999 gets through here and fails the range test.
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long value = std::stoul(portText);
        if (value == 0 || value > 65535) return false;
        port = static_cast<uint16_t>(value);
    }
    return true;
}

// Gives 1 to 12 from the first three letters in either case, or 0, which MakeTime rejects.
int MonthOf(const std::string& token)
{
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3) return 0;
    const std::string head = Lower(token.substr(0, 3));
    for (int i = 0; i < 12; ++i)
        if (head == kMonths[i]) return i + 1;
    return 0;
}

std::optional<int64_t> MakeTime(int year, int month, int day, int hour, int minute, int second)
{
    // Second 60 is let through for a leap second; timegm carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm reads the fields as UTC, where mktime would shift the result by the machine's time
    // zone.
    return static_cast<int64_t>(timegm(&fields));
}

} // namespace

std::string SDavAddress::Origin() const
{
    // SplitHostPort removed the brackets of an IPv6 host, so they are put back to keep its colons
    // apart from the port's: "::1" with port 8080 gives "[::1]:8080".
    std::string host = iHost.find(':') != std::string::npos ? "[" + iHost + "]" : iHost;
    std::string text = iScheme + "://" + host;
    if (iPort != 0) text += ":" + std::to_string(iPort);
    return text;
}

bool SDavAddress::SameOrigin(const SDavAddress& other) const
{
    return iScheme == other.iScheme && strcasecmp(iHost.c_str(), other.iHost.c_str()) == 0 &&
           EffectivePort() == other.EffectivePort();
}

// Parts of out are written before the last check, so its content is meaningful only when the
// result is true.
bool ParseDavAddress(const std::string& text, SDavAddress& out)
{
    if (text.empty() || HasControl(text)) return false;
    std::string rest = text;
    const size_t mark = text.find("://");
    if (mark == std::string::npos) {
        out.iScheme = "https";
    } else {
        out.iScheme = Lower(text.substr(0, mark));
        rest = text.substr(mark + 3);
    }
    if (out.iScheme != "http" && out.iScheme != "https") return false;
    const size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    out.iPath = slash == std::string::npos ? std::string() : rest.substr(slash);
    const size_t query = out.iPath.find_first_of("?#");
    if (query != std::string::npos) out.iPath.erase(query);
    return SplitHostPort(authority, out.iHost, out.iPort);
}

bool ResolveDavLocation(const SDavAddress& from, const std::string& location, SDavAddress& out)
{
    if (location.empty() || HasControl(location)) return false;
    if (location.find("://") != std::string::npos)
        return location.compare(0, 7, "http://") == 0 || location.compare(0, 8, "https://") == 0
                   ? ParseDavAddress(location, out)
                   : false;
    // A leading "//" would name another host, not a path on this one, so it is refused along with
    // relative paths such as "b/c".
    if (location[0] != '/' || (location.size() > 1 && location[1] == '/')) return false;
    out = from;
    out.iPath = location;
    const size_t query = out.iPath.find_first_of("?#");
    if (query != std::string::npos) out.iPath.erase(query);
    return true;
}

// Expects an unescaped path: "a b" gives "a%20b", and a second pass would turn that into
// "a%2520b".
std::string EscapeDavPath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size() * 3 / 2);
    // Unsigned bytes keep the table index within 0 to 15: 0xE9 splits into 14 and 9 and gives
    // "%E9".
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string UnescapeDavText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Skips the two digits just used, so decoded output is not decoded again: "%2541"
            // becomes "%41", not "A".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<int64_t> ParseHttpDate(const std::string& text)
{
    if (text.size() > 64) return std::nullopt;
    char month[16] = {0};
    char zone[16] = {0};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // Of the three forms only asctime has no comma, so the comma picks the patterns to try.
    const size_t comma = text.find(',');
    if (comma != std::string::npos) {
        const char* rest = text.c_str() + comma + 1;
        // RFC 1123: "Sun, 06 Nov 1994 08:49:37 GMT"
        if (std::sscanf(rest, " %2d %3[A-Za-z] %4d %2d:%2d:%2d %15s", &day, month, &year, &hour, &minute,
                        &second, zone) >= 6 &&
            year >= 1000)
            return MakeTime(year, MonthOf(month), day, hour, minute, second);
        // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
        if (std::sscanf(rest, " %2d-%3[A-Za-z]-%4d %2d:%2d:%2d %15s", &day, month, &year, &hour, &minute,
                        &second, zone) >= 6) {
            // Two-digit years pivot at 70: 69 becomes 2069 and 94 becomes 1994. A four-digit year
            // stays as it is.
            if (year < 100) year += year < 70 ? 2000 : 1900;
            return MakeTime(year, MonthOf(month), day, hour, minute, second);
        }
        return std::nullopt;
    }
    // asctime: "Sun Nov  6 08:49:37 1994"
    char weekday[16] = {0};
    // The year comes last here, so all seven fields must match. The number conversion skips the
    // padding blank before a one-digit day.
    if (std::sscanf(text.c_str(), "%15s %3[A-Za-z] %2d %2d:%2d:%2d %4d", weekday, month, &day, &hour, &minute,
                    &second, &year) == 7)
        return MakeTime(year, MonthOf(month), day, hour, minute, second);
    return std::nullopt;
}

std::string LastDavComponent(const std::string& path)
{
    std::string text = path;
    // Drops one slash only, so "/a//" gives an empty name.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}
