/*
 * Reads cloud settings from the user defaults and sends secrets through one store that can be
 * swapped while the program runs. StoreCloudSecret returns only a reference text;
 * ResolveCloudSecret later looks that reference up in whichever store is installed at that moment.
 */
#include "CloudSettings.h"

#include <atomic>

#include "SecretStore.h"
#include "UserDefaults.h"

using tarvo::foundation::SecretStore;
using tarvo::foundation::UserDefaults;

namespace {

std::atomic<SecretStore*>& InstalledStore()
{
    // The pointer is not owned: an installed store must stay alive until it has been replaced.
    static std::atomic<SecretStore*> store{nullptr};
    return store;
}

} // namespace

std::string CloudSetting(const char* key, const char* fallback)
{
    std::string value = UserDefaults::Standard().String(key, fallback);
    // fallback must not be null, because a std::string is built from it.
    return value.empty() ? std::string(fallback) : value;
}

double CloudSettingSeconds(const char* key, double fallback)
{
    const double value = UserDefaults::Standard().Real(key, fallback);
    // Zero, negative and NaN values all give the fallback, since none is greater than 0.
    return value > 0 ? value : fallback;
}

SecretStore& CloudSecrets()
{
    SecretStore* store = InstalledStore().load();
    return store != nullptr ? *store : SecretStore::Shared();
}

void SetCloudSecretStore(SecretStore* store)
{
    InstalledStore() = store;
}

std::string StoreCloudSecret(const std::string& service, const std::string& account,
                             const std::string& secret)
{
    std::string refId;
    if (!CloudSecrets().Store(service, account, secret, &refId)) return std::string();
    return SecretStore::MakeReference(refId);
}

bool ResolveCloudSecret(const std::string& passwordField, std::string& secret)
{
    std::string refId;
    if (SecretStore::IdFromReference(passwordField, refId)) return CloudSecrets().LookupById(refId, secret);
    secret = passwordField;
    return true;
}
