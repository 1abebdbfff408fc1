#pragma once
// Settings and secrets of the cloud clients. Every service address, client
// id and secret is a user-defaults setting whose default is the service's
// own value; tests point them at a stub on loopback. Refresh tokens live in
// the secret store; a server record keeps only a reference to them.
#include <string>

namespace tarvo::foundation {
class SecretStore;
}

// The setting key's text, or fallback when it is not set.
std::string CloudSetting(const char* key, const char* fallback);
// A number setting (seconds), or fallback.
double CloudSettingSeconds(const char* key, double fallback);

// The store of the cloud sign-ins (the program's own store unless a test
// installed another; null restores it).
tarvo::foundation::SecretStore& CloudSecrets();
void SetCloudSecretStore(tarvo::foundation::SecretStore* store);

// Keeps secret under (service, account) and returns its reference text
// ("mokt.secret|<id>"); "" when the store did not take it.
std::string StoreCloudSecret(const std::string& service, const std::string& account,
                             const std::string& secret);
// The secret a password field stands for: the stored secret of a reference
// (false when it is gone), else the text itself.
bool ResolveCloudSecret(const std::string& passwordField, std::string& secret);
