#include "CEncFile.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr char kMagic[] = "Salted__";
constexpr size_t kMagicLength = 8;
constexpr size_t kSaltLength = 8;
constexpr size_t kKeyLength = 32;
constexpr size_t kIvLength = 16;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Key material that is wiped when it goes.
struct SKeyIv {
    uint8_t key[kKeyLength];
    uint8_t iv[kIvLength];
    ~SKeyIv() { OPENSSL_cleanse(this, sizeof *this); }
};

// Reads up to length bytes; fewer only at the end. -1 on error.
ssize_t ReadFull(int fd, uint8_t* data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = read(fd, data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool WriteFull(int fd, const uint8_t* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool Derive(const std::string& password, const uint8_t* salt, SKeyIv& out)
{
    return EVP_BytesToKey(
               EVP_aes_256_cbc(), EVP_sha256(), salt, reinterpret_cast<const uint8_t*>(password.data()),
               static_cast<int>(password.size()), 1, out.key, out.iv) == static_cast<int>(kKeyLength);
}

CEncFile::Result Fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return CEncFile::kFailed;
}

std::string SystemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

CEncFile::Result CEncFile::Run(bool encrypt, int in, int out, const std::string& password,
                               const std::atomic<bool>* cancel, std::string* error)
{
    uint8_t salt[kSaltLength];
    if (encrypt) {
        if (RAND_bytes(salt, sizeof salt) != 1) return Fail(error, "no random salt");
        if (!WriteFull(out, reinterpret_cast<const uint8_t*>(kMagic), kMagicLength) ||
            !WriteFull(out, salt, sizeof salt))
            return Fail(error, SystemError("write"));
    } else {
        uint8_t head[kMagicLength + kSaltLength];
        const ssize_t n = ReadFull(in, head, sizeof head);
        if (n < 0) return Fail(error, SystemError("read"));
        if (n != static_cast<ssize_t>(sizeof head) || std::memcmp(head, kMagic, kMagicLength) != 0)
            return Fail(error, "not an encrypted file");
        std::memcpy(salt, head + kMagicLength, sizeof salt);
    }
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    {
        SKeyIv keyIv;
        if (!ctx || !Derive(password, salt, keyIv) ||
            EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, keyIv.key, keyIv.iv, encrypt ? 1 : 0) !=
                1)
            return Fail(error, "cipher set-up failed");
    }
    std::vector<uint8_t> inBuf(kBlock);
    std::vector<uint8_t> outBuf(kBlock + kIvLength);
    Result result = kOk;
    for (;;) {
        if (cancel && cancel->load()) {
            result = kCanceled;
            break;
        }
        const ssize_t n = ReadFull(in, inBuf.data(), inBuf.size());
        if (n < 0) {
            result = Fail(error, SystemError("read"));
            break;
        }
        int written = 0;
        if (n > 0) {
            if (EVP_CipherUpdate(ctx.get(), outBuf.data(), &written, inBuf.data(), static_cast<int>(n)) !=
                1) {
                result = Fail(error, "cipher failed");
                break;
            }
        } else if (EVP_CipherFinal_ex(ctx.get(), outBuf.data(), &written) != 1) {
            if (error) *error = "bad decrypt";
            result = kBadPassword;
            break;
        }
        if (!WriteFull(out, outBuf.data(), static_cast<size_t>(written))) {
            result = Fail(error, SystemError("write"));
            break;
        }
        if (n == 0) break;
    }
    OPENSSL_cleanse(inBuf.data(), inBuf.size());
    OPENSSL_cleanse(outBuf.data(), outBuf.size());
    return result;
}
