#pragma once
// The protocol client of a remote pane, made by the maker of the protocol's
// row (ProtocolTable.h). The rows of the cloud services make none until
// start-up switches their makers on (RegisterClientMaker).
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
