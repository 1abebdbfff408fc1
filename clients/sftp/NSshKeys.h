#pragma once
// The SSH key store: private keys for SFTP key logins, kept encrypted in the
// file ".tmpCacheMokt" in the data folder.
//
// The file is a property-list array, one dictionary per key, in the order the
// keys were added:
//   "w0"  integer  the key's id (seconds since 1 January 2001 UTC when added;
//                  a key added in the same second as another gets the next
//                  free number)
//   "w1"  data     the key file, sealed by CKeyCipher (the salted form of
//                  `openssl enc -aes-256-cbc -pbkdf2`)
//   "w2"  data     the scrambled reference ("mokt.secret|<id>") of the
//                  store pass phrase in the secret store
//   "w3"  string   the key's display name, scrambled
// The store pass phrase is made per key: 64 random hexadecimal digits
// followed by the key's own pass phrase (possibly empty); it never lies
// beside the cipher text. Decryption happens in memory only.
//
// Files of the older form (w2 holds the scrambled store pass phrase itself,
// a fixed text with the key's pass phrase inserted, and w1 was written by
// `openssl enc` without -pbkdf2) are still read; the fixed text is a setting
// (Options::legacyFormat).
//
// One instance serves the program (Install / Shared); the key list and the
// decrypted-key cache are guarded by the instance's lock, so the SFTP
// workers (through CSshKeyBridge) and the preferences pane may call it from
// any thread.
//
//   NSshKeys keys({folder, &secretStore});
//   long id = 0;
//   keys.StoreKey("/home/me/.ssh/id_ed25519", "", "", &id);
//   std::vector<uint8_t> key; std::string pass;
//   keys.RetriveFileToData(id, key, pass);
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PropertyList.h"

namespace tarvo::foundation {
class SecretStore;
}

class NSshKeys {
public:
    using Bytes = std::vector<uint8_t>;

    static constexpr const char* kFileName = ".tmpCacheMokt";
    // Keys of 1 to kMaxKeySize bytes are taken.
    static constexpr size_t kMaxKeySize = 9999;
    // The service under which the store pass phrases are kept.
    static constexpr const char* kSecretService = "Tarvo FTP SSH key";
    // The alert of a key that cannot be stored.
    static constexpr const char* kStoreFailedMessage = "Cant't retrive the key file";
    static constexpr const char* kStoreFailedInfo = "This key can't be used by Tarvo FTP.";
    // Seconds between 1970 and the property-list reference date.
    static constexpr int64_t kReferenceDateOffset = 978307200;

    struct Options {
        // Folder of the store file; empty: the product's data folder.
        std::string folder;
        // Secret store of the pass phrases; null: SecretStore::Shared().
        tarvo::foundation::SecretStore* secrets = nullptr;
        // Older files: the 11-character format of the store pass phrase, a
        // fixed text of 9 characters with "%@" where the key's pass phrase goes.
        std::string legacyFormat = "mOkT%@sShKy";
    };

    struct SKeyEntry {
        long id = 0;
        std::string name;
    };

    explicit NSshKeys(Options options);
    NSshKeys() : NSshKeys(Options{}) {}
    ~NSshKeys();
    NSshKeys(const NSshKeys&) = delete;
    NSshKeys& operator=(const NSshKeys&) = delete;

    // The program's instance: the installed one, else one made with the
    // default options on first use. Install(null) goes back to that.
    static NSshKeys& Shared();
    static void Install(NSshKeys* keys);

    // The key list of the shared instance: one entry per record with a name,
    // in file order (cached until the next change).
    static std::vector<SKeyEntry> Keys();
    static std::vector<SKeyEntry> sSshKeys() { return Keys(); }
    static std::optional<std::string> NameForId(long id);

    std::vector<SKeyEntry> KeyList();
    std::optional<std::string> NameOf(long id);

    // Adds the key file at keyPath. An empty name becomes the file name
    // without its extension. False (and the store unchanged) when the file
    // cannot be read, is empty or larger than kMaxKeySize, or the key cannot
    // be sealed or written; the caller shows kStoreFailedMessage then.
    bool StoreKey(const std::string& keyPath, const std::string& passphrase, const std::string& name,
                  long* idOut = nullptr);
    void RemoveKey(long id);
    void RenameKey(long id, const std::string& newName);
    // The decrypted key and its own pass phrase (from the cache after the
    // first use in a run).
    bool RetriveFileToData(long id, Bytes& key, std::string& passphrase);
    // The pass phrase of a key for the rest of the run (the file keeps its value).
    void NewPass(const std::string& passphrase, long id);

    std::string FilePath() const;

private:
    struct SCached {
        long id;
        Bytes key;
        std::string passphrase;
    };
    bool ReadStore(tarvo::foundation::PropertyValue& out) const;
    bool WriteStore(const tarvo::foundation::PropertyValue& records) const;
    bool DecryptRecord(const tarvo::foundation::PropertyValue& record, long id, Bytes& key,
                       std::string& passphrase);
    bool DecryptLegacyRecord(const Bytes& sealed, std::string storePass, Bytes& key, std::string& passphrase);
    void DropCache();
    tarvo::foundation::SecretStore& Secrets();

    Options iOptions;
    std::mutex iLock;
    std::vector<SCached> iCache;
    std::optional<std::vector<SKeyEntry>> iKeyList;
};
