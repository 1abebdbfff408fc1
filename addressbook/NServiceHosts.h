#pragma once
// The fixed hosts and web addresses of the hosted services (settings with
// these defaults), as the address book and quick connect fill them in when
// a protocol with a fixed host is chosen.
#include <string>

namespace NServiceHosts {
// The preset host of protocols 10 to 14; empty for the others.
std::string PresetHost(int protocol);
// The web address of protocols 11 to 14; empty for the others.
std::string WebAddress(int protocol);
// True when address is the preset host of one of the protocols 10 to 13.
bool IsPresetHost(const std::string& address);
// True when address is the preset host of a service whose host the editor
// remembers as the last typed address (protocol 14).
bool IsRememberedHost(const std::string& address);
} // namespace NServiceHosts
