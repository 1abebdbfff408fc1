#pragma once
// Whether two server records name the same connection: the same host, port,
// protocol and user. A connection is reused only when all four agree, never
// by the host alone.
#include <cstdint>
#include <string>

class CServerInfo;

struct SServerKey {
    std::string host; // lower case, without brackets
    int32_t port = 0; // the protocol's default port when the address names none
    int32_t protocol = 0;
    std::string user;
};

// The default port of a protocol number (21 FTP and FTP with TLS, 22 SFTP,
// 443 for the services over HTTPS, 80 for WebDAV without a scheme).
int32_t DefaultPortOf(int32_t protocol);
SServerKey ServerKeyOf(const CServerInfo& server);
bool SameServer(const CServerInfo& a, const CServerInfo& b);
