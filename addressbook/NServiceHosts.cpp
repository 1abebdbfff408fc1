/*
 * Answers the host and web address of the hosted services from the protocol table, where a user
 * setting takes precedence over the row's fallback, and tells whether an address is one of those
 * hosts.
 */
#include "addressbook/NServiceHosts.h"

#include "ProtocolTable.h"
#include "UserDefaults.h"

namespace {

std::string Setting(const char* key, const char* fallback)
{
    // An empty setting counts as not set.
    const std::string value = tarvo::foundation::UserDefaults::Standard().String(key);
    return value.empty() ? fallback : value;
}

} // namespace

std::string NServiceHosts::PresetHost(int protocol)
{
    const SServiceSetting& host = ProtocolRow(protocol).service.host;
    // A row without a key has no fixed host.
    return host.key != nullptr ? Setting(host.key, host.fallback) : "";
}

std::string NServiceHosts::WebAddress(int protocol)
{
    // The storage service's web address is its own host.
    const SServiceHost& service = ProtocolRow(protocol).service;
    if (service.webIsHost) return "https://" + PresetHost(protocol);
    const SServiceSetting& web = service.webAddress;
    return web.key != nullptr ? Setting(web.key, web.fallback) : "";
}

namespace {

// The comparison is exact and uses the host as set now, so a changed setting changes the answer.
// The flag picks which kind of service is searched.
bool IsHostOf(const std::string& address, bool remembered)
{
    if (address.empty()) return false;
    for (const SProtocol& row : Protocols())
        if (row.service.host.key != nullptr && row.service.hostRemembered == remembered &&
            address == NServiceHosts::PresetHost(row.number))
            return true;
    return false;
}

} // namespace

bool NServiceHosts::IsPresetHost(const std::string& address)
{
    return IsHostOf(address, false);
}

bool NServiceHosts::IsRememberedHost(const std::string& address)
{
    return IsHostOf(address, true);
}
