/*
 * Encodes and decodes in one call each by driving OpenSSL's streaming codec through init, update
 * and final. Output is collected in a scratch buffer and copied to the caller only once everything
 * has succeeded, which is why a failure leaves the caller's buffer untouched. Base64EncodedLength
 * gives the size that Base64Encode demands up front.
 */
#include "Base64.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

int32_t Base64EncodedLength(int32_t inLength)
{
    if (inLength <= 0) return 0;
    // Each started group of 3 bytes gives 4 characters, and each started line of 64 adds a
    // newline: 100 bytes give 136 characters on 3 lines, 139 in all. The sums are 64-bit because a
    // large input's result can exceed int32_t, which is reported as -1.
    int64_t chars = 4 * ((static_cast<int64_t>(inLength) + 2) / 3);
    int64_t lines = (chars + 63) / 64;
    int64_t total = chars + lines;
    return total > INT32_MAX ? -1 : static_cast<int32_t>(total);
}

namespace {

// Frees the context on every return path.
struct EncodeCtxDeleter {
    void operator()(EVP_ENCODE_CTX* ctx) const { EVP_ENCODE_CTX_free(ctx); }
};
using EncodeCtx = std::unique_ptr<EVP_ENCODE_CTX, EncodeCtxDeleter>;

} // namespace

int32_t Base64Encode(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t* outLength)
{
    if (outLength == nullptr) return -1;
    if (in == nullptr || inLength <= 0) {
        *outLength = 0;
        return 0;
    }
    int32_t needed = Base64EncodedLength(inLength);
    if (needed < 0 || out == nullptr || *outLength < needed) return -1;

    EncodeCtx ctx(EVP_ENCODE_CTX_new());
    if (!ctx) return -1;
    // The encoder writes a terminating NUL after its output, so it works on
    // a scratch buffer of its own; that also keeps an overlapping `out` safe.
    std::vector<unsigned char> scratch(static_cast<size_t>(needed) + 80);
    int written = 0;
    int part = 0;
    EVP_EncodeInit(ctx.get());
    if (EVP_EncodeUpdate(ctx.get(), scratch.data(), &part, in, inLength) != 1) return -1;
    written += part;
    // Update emits only full lines; the final call writes the rest with its padding and newline.
    EVP_EncodeFinal(ctx.get(), scratch.data() + written, &part);
    written += part;
    if (written != needed) return -1;
    std::memmove(out, scratch.data(), static_cast<size_t>(written));
    *outLength = written;
    return 0;
}

int32_t Base64Decode(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t* outLength)
{
    if (outLength == nullptr) return -1;
    if (in == nullptr || inLength <= 0) {
        *outLength = 0;
        return 0;
    }

    EncodeCtx ctx(EVP_ENCODE_CTX_new());
    if (!ctx) return -1;
    std::vector<unsigned char> scratch(3 * (static_cast<size_t>(inLength) / 4 + 1) + 80);
    int written = 0;
    int part = 0;
    EVP_DecodeInit(ctx.get());
    // Only a negative result is an error here: 0 means that the end of the data was seen, 1 that
    // more may follow.
    if (EVP_DecodeUpdate(ctx.get(), scratch.data(), &part, in, inLength) < 0) return -1;
    written += part;
    // Fails when the input stops in the middle of a group of four characters.
    if (EVP_DecodeFinal(ctx.get(), scratch.data() + written, &part) != 1) return -1;
    written += part;
    // The decoded size is known only now, since newlines and padding add no bytes. A null buffer
    // is accepted when nothing was decoded.
    if (written > *outLength || (written > 0 && out == nullptr)) return -1;
    if (written > 0) std::memmove(out, scratch.data(), static_cast<size_t>(written));
    *outLength = written;
    return 0;
}
