#include "sftp/CKeyCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

namespace {

constexpr char kMagic[] = "Salted__";
constexpr size_t kMagicLength = 8;
constexpr size_t kSaltLength = 8;
constexpr size_t kKeyLength = 32;
constexpr size_t kIvLength = 16;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

bool RunCipher(bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
               CKeyCipher::Bytes& out)
{
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
        return false;
    CKeyCipher::Bytes result(length + kIvLength * 2);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx.get(), result.data(), &written, in, static_cast<int>(length)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), result.data() + written, &last) != 1) {
        CKeyCipher::Wipe(result);
        return false;
    }
    result.resize(static_cast<size_t>(written + last));
    out.swap(result);
    CKeyCipher::Wipe(result);
    return true;
}

bool SplitSealed(const CKeyCipher::Bytes& sealed, const uint8_t** salt, const uint8_t** body, size_t* length)
{
    if (sealed.size() < kMagicLength + kSaltLength + kIvLength ||
        std::memcmp(sealed.data(), kMagic, kMagicLength) != 0)
        return false;
    *salt = sealed.data() + kMagicLength;
    *body = sealed.data() + kMagicLength + kSaltLength;
    *length = sealed.size() - kMagicLength - kSaltLength;
    return *length % kIvLength == 0;
}

bool DerivePbkdf2(const std::string& passphrase, const uint8_t* salt, uint8_t* keyIv)
{
    return PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt,
                             static_cast<int>(kSaltLength), CKeyCipher::kPbkdf2Rounds, EVP_sha256(),
                             static_cast<int>(kKeyLength + kIvLength), keyIv) == 1;
}

} // namespace

bool CKeyCipher::Encrypt(const Bytes& plain, const std::string& passphrase, Bytes& sealed)
{
    uint8_t salt[kSaltLength];
    if (RAND_bytes(salt, sizeof salt) != 1) return false;
    uint8_t keyIv[kKeyLength + kIvLength];
    if (!DerivePbkdf2(passphrase, salt, keyIv)) return false;
    Bytes body;
    const bool ok = RunCipher(true, keyIv, keyIv + kKeyLength, plain.data(), plain.size(), body);
    OPENSSL_cleanse(keyIv, sizeof keyIv);
    if (!ok) return false;
    sealed.assign(kMagic, kMagic + kMagicLength);
    sealed.insert(sealed.end(), salt, salt + kSaltLength);
    sealed.insert(sealed.end(), body.begin(), body.end());
    return true;
}

bool CKeyCipher::Decrypt(const Bytes& sealed, const std::string& passphrase, Bytes& plain)
{
    const uint8_t* salt = nullptr;
    const uint8_t* body = nullptr;
    size_t length = 0;
    if (!SplitSealed(sealed, &salt, &body, &length)) return false;
    uint8_t keyIv[kKeyLength + kIvLength];
    if (!DerivePbkdf2(passphrase, salt, keyIv)) return false;
    const bool ok = RunCipher(false, keyIv, keyIv + kKeyLength, body, length, plain);
    OPENSSL_cleanse(keyIv, sizeof keyIv);
    return ok;
}

bool CKeyCipher::DecryptLegacy(const Bytes& sealed, const std::string& passphrase, const char* md,
                               Bytes& plain)
{
    const uint8_t* salt = nullptr;
    const uint8_t* body = nullptr;
    size_t length = 0;
    if (!SplitSealed(sealed, &salt, &body, &length)) return false;
    const EVP_MD* digest = std::strcmp(md, "md5") == 0 ? EVP_md5() : EVP_sha256();
    uint8_t key[kKeyLength];
    uint8_t iv[kIvLength];
    if (EVP_BytesToKey(EVP_aes_256_cbc(), digest, salt, reinterpret_cast<const uint8_t*>(passphrase.data()),
                       static_cast<int>(passphrase.size()), 1, key, iv) != static_cast<int>(kKeyLength))
        return false;
    const bool ok = RunCipher(false, key, iv, body, length, plain);
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(iv, sizeof iv);
    return ok;
}

void CKeyCipher::Wipe(Bytes& bytes)
{
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

void CKeyCipher::Wipe(std::string& text)
{
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}
