/*
 * Reduces a server record to a normalized key, so that two spellings of one connection compare
 * equal. SameServer builds a key for each record and compares all four fields; the user name is
 * compared with case, the host without.
 */
#include "ServerMatch.h"

#include <algorithm>
#include <cctype>

#include "CServerInfo.h"
#include "ProtocolTable.h"

int32_t DefaultPortOf(int32_t protocol)
{
    return ProtocolRow(protocol).defaultPort;
}

SServerKey ServerKeyOf(const CServerInfo& server)
{
    SServerKey key;
    key.protocol = server.iProtocol;
    // The user comes from the record's own field; one written in the address is cut off below and
    // not used.
    key.user = server.iUser.Value != nullptr ? server.iUser.Value : "";
    std::string addr = server.iAddr.Value != nullptr ? server.iAddr.Value : "";
    // A scheme ("ftp://", "https://") and a path do not name the host.
    const size_t scheme = addr.find("://");
    if (scheme != std::string::npos) addr = addr.substr(scheme + 3);
    const size_t at = addr.rfind('@');
    if (at != std::string::npos) addr = addr.substr(at + 1);
    const size_t slash = addr.find('/');
    if (slash != std::string::npos) addr = addr.substr(0, slash);
    std::string port;
    // Brackets protect the colons of an IPv6 address: "[::1]:2121" gives host "::1" and port
    // "2121".
    if (!addr.empty() && addr.front() == '[') {
        const size_t close = addr.find(']');
        key.host = addr.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos && close + 1 < addr.size() && addr[close + 1] == ':')
            port = addr.substr(close + 2);
    } else {
        const size_t colon = addr.find(':');
        key.host = addr.substr(0, colon);
        if (colon != std::string::npos) port = addr.substr(colon + 1);
    }
    std::transform(key.host.begin(), key.host.end(), key.host.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The default goes in first, so an address without a port equals one that spells it out: for
    // FTP, "Host" and "host:21" match. A port that is not all digits leaves the default in place.
    key.port = DefaultPortOf(server.iProtocol);
    if (!port.empty() &&
        std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
        key.port = std::stoi(port.substr(0, 6));
    return key;
}

bool SameServer(const CServerInfo& a, const CServerInfo& b)
{
    const SServerKey x = ServerKeyOf(a);
    const SServerKey y = ServerKeyOf(b);
    return x.host == y.host && x.port == y.port && x.protocol == y.protocol && x.user == y.user;
}
