#pragma once
// Encryption of stored SSH keys, in memory, in the salted file form of
// `openssl enc`: "Salted__", 8 bytes of salt, then the AES-256-CBC cipher
// text with PKCS#7 padding.
//
// The current form derives key and IV with PBKDF2-HMAC-SHA256 and 10,000
// rounds, exactly as `openssl enc -aes-256-cbc -pbkdf2` does, so that the
// tool can read what we write and the other way round. Older stores were
// written by `openssl enc` without -pbkdf2 (one round of EVP_BytesToKey with
// SHA-256, or MD5 with old tools); DecryptLegacy reads those.
//
//   std::vector<uint8_t> sealed, plain;
//   CKeyCipher::Encrypt(keyBytes, passphrase, sealed);
//   CKeyCipher::Decrypt(sealed, passphrase, plain);   // false: wrong pass phrase or damaged
#include <cstdint>
#include <string>
#include <vector>

class CKeyCipher {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr int kPbkdf2Rounds = 10000;

    static bool Encrypt(const Bytes& plain, const std::string& passphrase, Bytes& sealed);
    static bool Decrypt(const Bytes& sealed, const std::string& passphrase, Bytes& plain);
    // The form without -pbkdf2; md: "sha256" or "md5".
    static bool DecryptLegacy(const Bytes& sealed, const std::string& passphrase, const char* md,
                              Bytes& plain);

    // Overwrites bytes that held a secret.
    static void Wipe(Bytes& bytes);
    static void Wipe(std::string& text);
};
