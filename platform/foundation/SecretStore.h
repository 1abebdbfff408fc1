#pragma once
// The secret store: passwords, pass phrases and tokens kept out of every
// settings file.
//
// Backends: the Secret Service (libsecret) when one answers on the session bus
// with an unlocked default collection; otherwise a file "secrets.plist"
// (mode 0600, in a folder of mode 0700) under the data folder
// ($XDG_DATA_HOME/Tarvo FTP/), and a warning through the warning hook. Before
// the first secret goes to a file that does not exist yet, the consent hook
// is asked once (with the file's path); when it says no, nothing is written
// and Store answers false for the rest of the run.
//
// Each secret is kept under (service, account) and has a reference id (32 hex
// digits) that stays the same when the secret under the same (service,
// account) is replaced. A record that needs a secret stores its reference
// text instead of the secret:
//
//     "mokt.secret|" followed by the id, e.g. "mokt.secret|0f3a...c9"
//
// All operations may be called from any thread (one mutex serialises them).
// Nothing here logs or traces a secret.
#include <functional>
#include <mutex>
#include <string>

namespace tarvo::foundation {

class SecretStore {
public:
    enum class Backend { None, SecretService, File };
    enum class Mode { Automatic, SecretServiceOnly, FileOnly };
    using WarningHook = std::function<void(const std::string& message)>;
    // True lets secrets go to the fallback file at that path. It may be
    // called from any thread; no lock of the store is held while it runs.
    using ConsentHook = std::function<bool(const std::string& filePath)>;

    inline static constexpr const char* kReferencePrefix = "mokt.secret|";
    inline static constexpr const char* kFileName = "secrets.plist";

    struct Options {
        Mode mode = Mode::Automatic;
        // Folder of the fallback file; empty: XdgFolders::ProductDataFolder().
        std::string folder;
        // Told once, when the store falls back to the file.
        WarningHook warning;
    };

    explicit SecretStore(Options options);
    SecretStore() : SecretStore(Options{}) {}
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // The program's store (automatic backend, default folder). Install the
    // warning hook before the first use so a fallback reaches the trace.
    static SecretStore& Shared();
    static void SetSharedWarningHook(WarningHook hook);
    // Asked once, before the first secret creates the fallback file; without
    // a hook (neither this store's nor the shared one) the file is used.
    void SetConsentHook(ConsentHook hook);
    static void SetSharedConsentHook(ConsentHook hook);

    // The backend chosen at the first operation; None when SecretServiceOnly
    // finds no service.
    Backend GetBackend();

    // True once the person chose not to keep secrets in the fallback file.
    bool FileDeclined();

    // Stores or replaces the secret; refId (optional) receives its id.
    bool Store(const std::string& service, const std::string& account, const std::string& secret,
               std::string* refId = nullptr);
    bool Lookup(const std::string& service, const std::string& account, std::string& secret);
    bool Remove(const std::string& service, const std::string& account);
    bool LookupById(const std::string& refId, std::string& secret);
    bool RemoveById(const std::string& refId);

    // Reference texts.
    static std::string MakeReference(const std::string& refId);
    static bool IsReference(const std::string& text);
    // The id of a well-formed reference (32 hex digits after the prefix).
    static bool IdFromReference(const std::string& text, std::string& refId);

private:
    struct Impl;
    Impl* iImpl;
    std::mutex iMutex;
};

} // namespace tarvo::foundation
