#pragma once
// The preferences a window test reads, kept in the test's own folder: the
// secrets in a file under "data", the user defaults in "UserDefaults.plist",
// and the preferences object over them.
#include <sys/stat.h>

#include <memory>

#include "NPrefs.h"
#include "PeerUtil.h"
#include "SecretStore.h"
#include "UserDefaults.h"

namespace tarvo::test {

inline void MakeTestPrefs(const TempDir& home, std::unique_ptr<foundation::SecretStore>& secrets,
                          std::unique_ptr<foundation::UserDefaults>& defaults, std::unique_ptr<NPrefs>& prefs)
{
    mkdir(home.File("data").c_str(), 0700);
    secrets = std::make_unique<foundation::SecretStore>(foundation::SecretStore::Options{
        foundation::SecretStore::Mode::FileOnly, home.File("data"), nullptr});
    defaults = std::make_unique<foundation::UserDefaults>(home.File("UserDefaults.plist"));
    NPrefs::Initialize(*defaults);
    NPrefs::Options options;
    options.secrets = secrets.get();
    prefs = std::make_unique<NPrefs>(*defaults, options);
}

} // namespace tarvo::test
