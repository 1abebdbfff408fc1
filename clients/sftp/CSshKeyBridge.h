#pragma once
// The SFTP client's way to the key store (NSshKeys), called on a client's
// worker thread: is a password field a key reference, fetch the decrypted
// key and its pass phrase, remember a pass phrase typed at login.
#include <cstddef>

class NSshKeys;

class CSshKeyBridge {
public:
    static constexpr size_t kPassphraseSize = 1024;

    // store: the key store to use; null: NSshKeys::Shared() at each call.
    explicit CSshKeyBridge(NSshKeys* store = nullptr) : iStore(store) {}

    // True when the password is "mokt.ssh_key|" followed by a key id.
    bool PasswordIsSshKey(const char* password) const;
    // Copies the decrypted key (at most *length bytes) into key and sets
    // *length to the key's length; copies its pass phrase into passphrase
    // (kPassphraseSize bytes, always terminated). The key's id, or 0 when
    // the password names no key or the key cannot be had.
    long GetKeyData(const char* password, char* key, size_t* length, char* passphrase) const;
    void StorePassphrase(long id, const char* passphrase) const;

private:
    NSshKeys& Store() const;
    NSshKeys* iStore;
};
