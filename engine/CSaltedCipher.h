#pragma once
// The salted form of `openssl enc -aes-256-cbc`: "Salted__", 8 bytes of
// salt, then the AES-256-CBC cipher text with PKCS#7 padding. The form does
// not record how key and IV came from the password; SKdf names the ways that
// command offers: PBKDF2-HMAC-SHA256 with a number of rounds (-pbkdf2 -iter
// N; 10,000 without -iter), or one round of EVP_BytesToKey (the command
// without -pbkdf2: SHA-256, MD5 with old versions).
//
//   CSaltedCipher c;                       // a stream, block after block
//   uint8_t head[CSaltedCipher::kHeaderLength];
//   c.StartEncrypt(CSaltedCipher::Pbkdf2(600000), password, head);
//   c.Update(in, n, out, &written); ... c.Finish(out, &written);
//
//   CSaltedCipher::Seal(plain, kdf, password, sealed);   // data in memory
//   CSaltedCipher::Open(sealed, kdf, password, plain);   // false: wrong or damaged
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct evp_cipher_ctx_st;

class CSaltedCipher {
public:
    using Bytes = std::vector<uint8_t>;
    enum EKdf { kPbkdf2Sha256, kBytesToKeySha256, kBytesToKeyMd5 };
    struct SKdf {
        EKdf kind = kPbkdf2Sha256;
        int rounds = 1;
    };
    static SKdf Pbkdf2(int rounds) { return {kPbkdf2Sha256, rounds}; }
    static constexpr int kToolRounds = 10000; // the command's -pbkdf2 without -iter
    static constexpr size_t kSaltLength = 8;
    static constexpr size_t kHeaderLength = 16; // "Salted__" and the salt
    static constexpr size_t kBlockLength = 16;

    CSaltedCipher();
    ~CSaltedCipher();
    CSaltedCipher(const CSaltedCipher&) = delete;
    CSaltedCipher& operator=(const CSaltedCipher&) = delete;

    // Picks a random salt and fills header with what the file starts with.
    bool StartEncrypt(SKdf kdf, const std::string& password, uint8_t* header);
    bool StartDecrypt(SKdf kdf, const std::string& password, const uint8_t* salt);
    // out has room for length + kBlockLength bytes.
    bool Update(const uint8_t* in, size_t length, uint8_t* out, size_t* written);
    // Decrypting, false when the padding is wrong: a wrong password, another
    // derivation or a damaged file. out has room for kBlockLength bytes.
    bool Finish(uint8_t* out, size_t* written);

    // The salt inside a file's first bytes; nullptr when it is not this form.
    static const uint8_t* SaltOf(const uint8_t* head, size_t length);
    // Whether a cipher text of bodyLength bytes has a possible length.
    static bool BodyLengthFits(uint64_t bodyLength);
    // The first of kdfs whose key decrypts the cipher text's last block
    // (tail: its last 32 bytes, or 16 when that is all) to a valid padding;
    // -1 when none does. A wrong key passes by chance about once in 256
    // tries, so the likeliest derivation goes first.
    static int FindKdf(const std::vector<SKdf>& kdfs, const std::string& password, const uint8_t* salt,
                       const uint8_t* tail, size_t tailLength);

    static bool Seal(const Bytes& plain, SKdf kdf, const std::string& password, Bytes& sealed);
    static bool Open(const Bytes& sealed, SKdf kdf, const std::string& password, Bytes& plain);

private:
    bool Start(bool encrypt, SKdf kdf, const std::string& password, const uint8_t* salt,
               const uint8_t* iv = nullptr);
    evp_cipher_ctx_st* iCtx = nullptr;
};
