#pragma once
// Pure text helpers of the WebDAV client: addresses, path escaping, the
// three HTTP date forms. No network and no client state, so that tests and
// the fuzz target use them directly.
#include <cstdint>
#include <optional>
#include <string>

// The parts of an http or https address.
struct SDavAddress {
    std::string iScheme; // "http" or "https" (lower case)
    std::string iHost;   // without brackets
    uint16_t iPort = 0;  // 0 when the address named none
    std::string iPath;   // as written, percent escapes left in; "" when none
    // "scheme://host" plus ":port" when a port was named.
    std::string Origin() const;
    // The port in effect: the named one, else 443 or 80.
    uint16_t EffectivePort() const { return iPort != 0 ? iPort : (iScheme == "https" ? 443 : 80); }
    // Same scheme, host (case-insensitive) and effective port.
    bool SameOrigin(const SDavAddress& other) const;
};

// The server editor's label of the record's permission for a password in
// clear text on plain HTTP (Basic); the log-in's refusal names it.
inline constexpr const char* kDavClearTextLabel = "Send the password in clear text over plain HTTP";

// Reads "scheme://host[:port][/path]". A text without "://" is a bare host
// (with an optional port and path) and means HTTPS. False for any other
// scheme, an empty host, a bad port, or CR, LF or NUL anywhere.
bool ParseDavAddress(const std::string& text, SDavAddress& out);

// Resolves a redirect's Location against the address it answered: an
// absolute address, or an absolute path on the same origin. False when the
// value cannot be read.
bool ResolveDavLocation(const SDavAddress& from, const std::string& location, SDavAddress& out);

// Percent-escapes every path segment once, whatever it holds ("%" too): the
// unreserved characters stay, "/" separates segments, every other byte
// becomes %XX.
std::string EscapeDavPath(const std::string& path);

// Removes percent escapes (a "%" not followed by two hex digits stays).
std::string UnescapeDavText(const std::string& text);

// An HTTP date in any of its three forms (RFC 1123, RFC 850, asctime), read
// as GMT; seconds since 1970. Nothing when the text is none of them.
std::optional<int64_t> ParseHttpDate(const std::string& text);

// The last component of a path: the text after its last "/" once a trailing
// "/" is dropped ("/a/b/" gives "b", "/" gives "").
std::string LastDavComponent(const std::string& path);
