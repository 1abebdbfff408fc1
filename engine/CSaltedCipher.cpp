/*
 * Encrypts and decrypts AES-256-CBC data under a password, either block after block or for a whole
 * buffer in memory. StartEncrypt and StartDecrypt both go through Start, which derives key and IV
 * from password and salt and loads them into the object's one OpenSSL context; Update calls
 * follow, then a single Finish. Seal and Open run that order themselves. FindKdf uses a fresh
 * cipher per candidate to learn which derivation fits a given cipher text.
 */
#include "CSaltedCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace {

constexpr char kMagic[] = "Salted__";
constexpr size_t kMagicLength = 8;
constexpr size_t kKeyLength = 32;
constexpr size_t kIvLength = 16;

// Key and IV, wiped when they go.
struct SKeyIv {
    // PBKDF2 fills these 48 bytes in one run, so the IV has to lie directly behind the key.
    uint8_t bytes[kKeyLength + kIvLength];
    const uint8_t* Key() const { return bytes; }
    const uint8_t* Iv() const { return bytes + kKeyLength; }
    ~SKeyIv() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

bool Derive(CSaltedCipher::SKdf kdf, const std::string& password, const uint8_t* salt, SKeyIv& out)
{
    // The rounds count only here, and zero or fewer is refused; the EVP_BytesToKey call below runs
    // one round whatever kdf.rounds says.
    if (kdf.kind == CSaltedCipher::kPbkdf2Sha256)
        return kdf.rounds > 0 &&
               PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                                 static_cast<int>(CSaltedCipher::kSaltLength), kdf.rounds, EVP_sha256(),
                                 static_cast<int>(sizeof out.bytes), out.bytes) == 1;
    const EVP_MD* md = kdf.kind == CSaltedCipher::kBytesToKeyMd5 ? EVP_md5() : EVP_sha256();
    return EVP_BytesToKey(EVP_aes_256_cbc(), md, salt, reinterpret_cast<const uint8_t*>(password.data()),
                          static_cast<int>(password.size()), 1, out.bytes,
                          out.bytes + kKeyLength) == static_cast<int>(kKeyLength);
}

} // namespace

CSaltedCipher::CSaltedCipher() : iCtx(EVP_CIPHER_CTX_new()) {}

CSaltedCipher::~CSaltedCipher()
{
    EVP_CIPHER_CTX_free(iCtx);
}

bool CSaltedCipher::Start(bool encrypt, SKdf kdf, const std::string& password, const uint8_t* salt,
                          const uint8_t* iv)
{
    SKeyIv keyIv;
    // A caller's iv replaces the derived one; FindKdf needs that to start in the middle of a CBC
    // chain.
    return iCtx != nullptr && Derive(kdf, password, salt, keyIv) &&
           EVP_CipherInit_ex(iCtx, EVP_aes_256_cbc(), nullptr, keyIv.Key(), iv ? iv : keyIv.Iv(),
                             encrypt ? 1 : 0) == 1;
}

bool CSaltedCipher::StartEncrypt(SKdf kdf, const std::string& password, uint8_t* header)
{
    std::memcpy(header, kMagic, kMagicLength);
    return RAND_bytes(header + kMagicLength, static_cast<int>(kSaltLength)) == 1 &&
           Start(true, kdf, password, header + kMagicLength);
}

bool CSaltedCipher::StartDecrypt(SKdf kdf, const std::string& password, const uint8_t* salt)
{
    return Start(false, kdf, password, salt);
}

bool CSaltedCipher::Update(const uint8_t* in, size_t length, uint8_t* out, size_t* written)
{
    int n = 0;
    const bool ok = EVP_CipherUpdate(iCtx, out, &n, in, static_cast<int>(length)) == 1;
    *written = ok ? static_cast<size_t>(n) : 0;
    return ok;
}

bool CSaltedCipher::Finish(uint8_t* out, size_t* written)
{
    int n = 0;
    const bool ok = EVP_CipherFinal_ex(iCtx, out, &n) == 1;
    *written = ok ? static_cast<size_t>(n) : 0;
    return ok;
}

const uint8_t* CSaltedCipher::SaltOf(const uint8_t* head, size_t length)
{
    // The length test comes first, so memcmp never reads past a short head.
    if (length < kHeaderLength || std::memcmp(head, kMagic, kMagicLength) != 0) return nullptr;
    return head + kMagicLength;
}

bool CSaltedCipher::BodyLengthFits(uint64_t bodyLength)
{
    // Padding adds 1 to 16 bytes, so empty text gives 16 bytes, 20 bytes give 32, and no cipher
    // text is empty.
    return bodyLength >= kBlockLength && bodyLength % kBlockLength == 0;
}

int CSaltedCipher::FindKdf(const std::vector<SKdf>& kdfs, const std::string& password, const uint8_t* salt,
                           const uint8_t* tail, size_t tailLength)
{
    if (tailLength != kBlockLength && tailLength != 2 * kBlockLength) return -1;
    const uint8_t* last = tail + tailLength - kBlockLength;
    for (size_t i = 0; i < kdfs.size(); ++i) {
        CSaltedCipher cipher;
        // When decrypting, OpenSSL holds back the last full block until Finish, which checks its
        // padding; one block is enough to test a key.
        uint8_t out[2 * kBlockLength];
        size_t a = 0;
        size_t b = 0;
        // The block before the last is the last one's IV in CBC.
        const bool fits =
            cipher.Start(false, kdfs[i], password, salt, tailLength > kBlockLength ? tail : nullptr) &&
            cipher.Update(last, kBlockLength, out, &a) && cipher.Finish(out + a, &b);
        OPENSSL_cleanse(out, sizeof out);
        if (fits) return static_cast<int>(i);
    }
    return -1;
}

bool CSaltedCipher::Seal(const Bytes& plain, SKdf kdf, const std::string& password, Bytes& sealed)
{
    // Room for the largest case: 20 bytes of text reserve 16 + 20 + 16 = 52, and the resize below
    // cuts that to the 48 used.
    Bytes result(kHeaderLength + plain.size() + kBlockLength);
    CSaltedCipher cipher;
    size_t a = 0;
    size_t b = 0;
    if (!cipher.StartEncrypt(kdf, password, result.data()) ||
        !cipher.Update(plain.data(), plain.size(), result.data() + kHeaderLength, &a) ||
        !cipher.Finish(result.data() + kHeaderLength + a, &b))
        return false;
    result.resize(kHeaderLength + a + b);
    // Swapped in only now, so a failure leaves sealed as it was.
    sealed.swap(result);
    return true;
}

bool CSaltedCipher::Open(const Bytes& sealed, SKdf kdf, const std::string& password, Bytes& plain)
{
    const uint8_t* salt = SaltOf(sealed.data(), sealed.size());
    // SaltOf has proved at least 16 bytes, so the subtraction cannot wrap.
    if (salt == nullptr || !BodyLengthFits(sealed.size() - kHeaderLength)) return false;
    const size_t length = sealed.size() - kHeaderLength;
    Bytes result(length + kBlockLength);
    CSaltedCipher cipher;
    size_t a = 0;
    size_t b = 0;
    const bool ok = cipher.StartDecrypt(kdf, password, salt) &&
                    cipher.Update(sealed.data() + kHeaderLength, length, result.data(), &a) &&
                    cipher.Finish(result.data() + a, &b);
    if (ok) {
        result.resize(a + b);
        plain.swap(result);
    }
    // After a success result holds what plain held before the call, after a failure whatever was
    // decrypted so far; both are wiped.
    if (!result.empty()) OPENSSL_cleanse(result.data(), result.size());
    return ok;
}
