#include "addressbook/NServiceHosts.h"

#include "EServerProtocol.h"
#include "ProtocolTable.h"
#include "UserDefaults.h"

namespace {

std::string Setting(const char* key, const char* fallback)
{
    const std::string value = tarvo::foundation::UserDefaults::Standard().String(key);
    return value.empty() ? fallback : value;
}

} // namespace

std::string NServiceHosts::PresetHost(int protocol)
{
    const SServiceSetting& host = ProtocolRow(protocol).service.host;
    return host.key != nullptr ? Setting(host.key, host.fallback) : "";
}

std::string NServiceHosts::WebAddress(int protocol)
{
    // The storage service's web address is its own host.
    if (protocol == PROTOCOL_S3) return "https://" + PresetHost(PROTOCOL_S3);
    const SServiceSetting& web = ProtocolRow(protocol).service.webAddress;
    return web.key != nullptr ? Setting(web.key, web.fallback) : "";
}

bool NServiceHosts::IsPresetHost(const std::string& address)
{
    if (address.empty()) return false;
    for (const SProtocol& row : Protocols())
        if (row.service.host.key != nullptr && !row.service.hostRemembered &&
            address == PresetHost(row.number))
            return true;
    return false;
}
