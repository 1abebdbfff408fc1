/*
 * Seals and opens stored SSH keys through CSaltedCipher, choosing the key derivation for the
 * current or the older form, and wipes buffers that held secrets.
 */
#include "sftp/CKeyCipher.h"

#include <openssl/crypto.h>

#include <cstring>

#include "CSaltedCipher.h"

bool CKeyCipher::Encrypt(const Bytes& plain, const std::string& passphrase, Bytes& sealed)
{
    return CSaltedCipher::Seal(plain, CSaltedCipher::Pbkdf2(kPbkdf2Rounds), passphrase, sealed);
}

bool CKeyCipher::Decrypt(const Bytes& sealed, const std::string& passphrase, Bytes& plain)
{
    return CSaltedCipher::Open(sealed, CSaltedCipher::Pbkdf2(kPbkdf2Rounds), passphrase, plain);
}

bool CKeyCipher::DecryptLegacy(const Bytes& sealed, const std::string& passphrase, const char* md,
                               Bytes& plain)
{
    // Any md other than "md5" is read as SHA-256, and md must not be null; the 1 is the single
    // round.
    const CSaltedCipher::SKdf kdf{
        std::strcmp(md, "md5") == 0 ? CSaltedCipher::kBytesToKeyMd5 : CSaltedCipher::kBytesToKeySha256, 1};
    return CSaltedCipher::Open(sealed, kdf, passphrase, plain);
}

void CKeyCipher::Wipe(Bytes& bytes)
{
    // Must run before clear(), which sets the size to 0 but leaves the old bytes in memory.
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

void CKeyCipher::Wipe(std::string& text)
{
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}
