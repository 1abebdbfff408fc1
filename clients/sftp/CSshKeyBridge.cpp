/*
 * Resolves a password that refers to a stored SSH key into the key and its pass phrase, copied
 * into the caller's buffers, and passes new pass phrases on to the store.
 */
#include "sftp/CSshKeyBridge.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "NSshKeyTransformer.h"
#include "sftp/CKeyCipher.h"
#include "sftp/NSshKeys.h"

NSshKeys& CSshKeyBridge::Store() const
{
    return iStore != nullptr ? *iStore : NSshKeys::Shared();
}

bool CSshKeyBridge::PasswordIsSshKey(const char* password) const
{
    return password != nullptr && NSshKeyTransformer::PasswordIsSshKey(std::string(password));
}

long CSshKeyBridge::GetKeyData(const char* password, char* key, size_t* length, char* passphrase) const
{
    if (password == nullptr || *password == '\0' || key == nullptr || length == nullptr ||
        passphrase == nullptr)
        return 0;
    const long id = NSshKeyTransformer::DecodedSshKeyId(std::string(password));
    if (id == 0) return 0;
    NSshKeys::Bytes bytes;
    std::string pass;
    if (!Store().RetriveFileToData(id, bytes, pass)) return 0;
    // Copies no more than the buffer holds but reports the full size, so a *length larger than the
    // one passed in tells the caller that the key was cut short.
    std::memcpy(key, bytes.data(), std::min(*length, bytes.size()));
    *length = bytes.size();
    // Keeps one byte for the terminator: at most 1023 bytes are copied.
    const size_t passLength = std::min(pass.size(), kPassphraseSize - 1);
    std::memcpy(passphrase, pass.data(), passLength);
    passphrase[passLength] = '\0';
    // The local copies are wiped only after both have been copied out.
    CKeyCipher::Wipe(bytes);
    CKeyCipher::Wipe(pass);
    return id;
}

void CSshKeyBridge::StorePassphrase(long id, const char* passphrase) const
{
    // A null pass phrase is stored as an empty one.
    Store().NewPass(passphrase != nullptr ? passphrase : "", id);
}
