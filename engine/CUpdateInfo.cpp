/*
 * Parses the text of a version file into an SUpdateInfo, compares two versions by number and
 * verifies an Ed25519 signature with OpenSSL. Parse checks each field before it writes to the
 * caller's struct, so a refused text leaves that struct as it was. The functions share no state.
 * Parse does not look at the signature, so a caller has to pass the raw bytes to VerifySignature
 * itself before it relies on the parsed fields.
 */
#include "CUpdateInfo.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <cstdlib>
#include <memory>

namespace {

std::string_view TrimLineEnd(std::string_view s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool IsSha256Hex(std::string_view s)
{
    if (s.size() != 64) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The optional fourth field: none or empty gives -1; false when it is given
// but is no decimal number that fits.
bool ParseSize(std::string_view s, int64_t& size)
{
    size = -1;
    // A further colon ends the field, so "5000:x" gives 5000 and the rest is ignored.
    if (const size_t end = s.find(':'); end != std::string_view::npos) s = s.substr(0, end);
    s = TrimLineEnd(s);
    if (s.empty()) return true;
    // Eighteen digits stay below 10^18, which fits int64_t, so the multiplication below cannot
    // overflow.
    if (s.size() > 18) return false;
    int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    size = value;
    return true;
}

} // namespace

namespace CUpdateInfo {

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name.front() == '.') return false;
    for (char c : name) {
        // Compared as unsigned, bytes from 0x80 up, as in UTF-8 names, do not count as negative
        // and so pass the control character test.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7f) return false;
    }
    return true;
}

bool Parse(std::string_view text, SUpdateInfo& info)
{
    text = text.substr(0, kMaxFile);
    const size_t first = text.find(':');
    if (first == std::string_view::npos || first == 0) return false;
    std::string_view rest = text.substr(first + 1);
    const size_t second = rest.find(':');
    if (second == std::string_view::npos) return false; // a name without its checksum is not used
    const std::string_view name = TrimLineEnd(rest.substr(0, second));
    std::string_view sum = rest.substr(second + 1), size;
    if (const size_t third = sum.find(':'); third != std::string_view::npos) {
        size = sum.substr(third + 1);
        sum = sum.substr(0, third);
    }
    sum = TrimLineEnd(sum);
    if (name.size() > kMaxName || !IsPlainFileName(name) || !IsSha256Hex(sum)) return false;
    int64_t length = -1;
    if (!ParseSize(size, length)) return false;
    // A long version is cut to kMaxVersion characters, whereas a long name is refused above: a
    // shortened name would be another file.
    info.iVersion = std::string(text.substr(0, std::min(first, kMaxVersion)));
    info.iFileName = std::string(name);
    info.iSize = length;
    info.iSha256.clear();
    for (char c : sum)
        info.iSha256 += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return true;
}

int VersionNumber(std::string_view version)
{
    // The copy gives strtol the closing zero that a string_view lacks. "123456" is read as 12345
    // and "7.2" as 7.
    const std::string head(version.substr(0, 5));
    return static_cast<int>(std::strtol(head.c_str(), nullptr, 10));
}

bool IsNewer(std::string_view serverVersion, std::string_view installedVersion)
{
    return VersionNumber(serverVersion) > VersionNumber(installedVersion);
}

bool VerifySignature(std::string_view data, std::string_view signature, std::string_view publicKeyPem)
{
    if (signature.size() != 64 || publicKeyPem.empty()) return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), &BIO_free);
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so OpenSSL wants a null digest here and the whole message in
    // one call below.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // The result can also be 0 or negative, so only 1 counts as valid.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size()) == 1;
}

} // namespace CUpdateInfo
