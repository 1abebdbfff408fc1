#pragma once
// The protocol client of a remote pane, made by the server record's protocol
// number: FTP, FTP with TLS, SFTP, WebDAV and S3 are built in; the clients
// of the cloud services register themselves (RegisterClientMaker).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ROzoClient;

using ClientMaker = std::function<std::unique_ptr<ROzoClient>()>;

// A client for the protocol, or null with error set (a protocol this build
// does not have).
std::unique_ptr<ROzoClient> CreateClientForProtocol(int32_t protocol, std::string& error);
// Installs (or, with an empty maker, removes) the maker of a protocol.
void RegisterClientMaker(int32_t protocol, ClientMaker maker);
// The name of a protocol for titles and messages ("FTP", "SFTP", ...).
const char* ProtocolName(int32_t protocol);
