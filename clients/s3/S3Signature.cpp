/*
 * Signs S3 requests with signature version 4, either as a link whose query carries the signature
 * or as an Authorization header value. Both ways split the request address, lay its parts out as
 * one canonical text and pass that to Signature, which hashes it and signs it with a key derived
 * from the secret, day and region. Day and stamp come from the same signedAt, so the scope and the
 * signed date agree. Nothing is kept between calls.
 */
#include "S3Signature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <ctime>

namespace {

std::string Hex(const unsigned char* bytes, size_t length)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Returns the raw digest bytes, not hex, because each result serves as the key of the next HMAC in
// Signature.
std::string Hmac(const std::string& key, const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length);
    return std::string(reinterpret_cast<char*>(out), length);
}

std::string Sha256Hex(const std::string& data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return Hex(digest, sizeof digest);
}

std::string FormatUtc(int64_t seconds, const char* format)
{
    time_t t = static_cast<time_t>(seconds);
    struct tm fields {};
    // Broken down as UTC, since the stamp ends in "Z" and the day in the scope must not shift with
    // the local time zone.
    gmtime_r(&t, &fields);
    char text[32];
    strftime(text, sizeof text, format, &fields);
    return text;
}

struct SUrlParts {
    std::string host;
    std::string path;
    std::string query;
};

// Needs an address with a scheme and a "/" after the host: without that slash, the substr at
// pathStart would throw. A port stays in host, and query stays empty when there is no "?".
SUrlParts SplitUrl(const std::string& url)
{
    SUrlParts parts;
    size_t hostStart = url.find("://") + 3;
    size_t pathStart = url.find('/', hostStart);
    parts.host = url.substr(hostStart, pathStart - hostStart);
    std::string rest = url.substr(pathStart);
    size_t question = rest.find('?');
    parts.path = rest.substr(0, question);
    if (question != std::string::npos) parts.query = rest.substr(question + 1);
    return parts;
}

// The query as it is signed: every parameter with its "=" ("acl" is
// signed as "acl="); the callers build it sorted and escaped.
std::string CanonicalQuery(const std::string& query)
{
    std::string out;
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        std::string part = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.find('=') == std::string::npos) part += '=';
        // Joins with "&" only from the second parameter on, so "acl&prefix=a" becomes
        // "acl=&prefix=a"; an empty query stays empty.
        out += (out.empty() ? "" : "&") + part;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::string Region(const SS3BucketContext& bucket)
{
    // The credential scope and the key derivation both take the region from here, so the fallback
    // for an empty region is the same in both.
    return bucket.region.empty() ? "us-east-1" : bucket.region;
}

// Chains four HMACs, from "AWS4" plus the secret over day, region and "s3" to "aws4_request", and
// signs the text with the last result. The key therefore holds for one day and region only. The
// day must be the first eight characters of stamp.
std::string Signature(const SS3BucketContext& bucket, const std::string& day, const std::string& stamp,
                      const std::string& canonical)
{
    std::string scope = day + "/" + Region(bucket) + "/s3/aws4_request";
    std::string toSign = "AWS4-HMAC-SHA256\n" + stamp + "\n" + scope + "\n" + Sha256Hex(canonical);
    std::string key =
        Hmac(Hmac(Hmac(Hmac("AWS4" + bucket.credentials.secret, day), Region(bucket)), "s3"), "aws4_request");
    std::string signature = Hmac(key, toSign);
    return Hex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
}

} // namespace

std::string S3AmzDate(int64_t seconds)
{
    return FormatUtc(seconds, "%Y%m%dT%H%M%SZ");
}

std::string MakeS3PresignedUrl(const SS3BucketContext& bucket, const std::string& key, int64_t signedAt,
                               int64_t lifeSeconds)
{
    // A life of 604800 seconds still gets a link, while 604801 gives an empty string.
    if (key.empty() || lifeSeconds < 1 || lifeSeconds > kS3LinkLongestLife) return {};
    std::string day = FormatUtc(signedAt, "%Y%m%d");
    std::string stamp = S3AmzDate(signedAt);
    std::string url = CS3Service::MakeUrl(bucket, key, "");
    SUrlParts parts = SplitUrl(url);
    // Already in canonical (sorted) order.
    std::string query =
        "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=" +
        CS3Service::Escape(bucket.credentials.keyId + "/" + day + "/" + Region(bucket) + "/s3/aws4_request",
                           false) +
        "&X-Amz-Date=" + stamp + "&X-Amz-Expires=" + std::to_string(lifeSeconds) +
        "&X-Amz-SignedHeaders=host";
    // The fields stand one per line in a fixed order. The header block ends with its own newline,
    // hence the empty line before the signed header names. The query signed here must be the very
    // text put into the link, or the server would compute another signature.
    std::string canonical =
        "GET\n" + parts.path + "\n" + query + "\nhost:" + parts.host + "\n\nhost\nUNSIGNED-PAYLOAD";
    // The signature goes last and outside the signed query, since it can't cover itself.
    return url + "?" + query + "&X-Amz-Signature=" + Signature(bucket, day, stamp, canonical);
}

std::string MakeS3Authorization(const SS3BucketContext& bucket, const std::string& method,
                                const std::string& url, const std::map<std::string, std::string>& amzHeaders,
                                int64_t signedAt)
{
    std::string day = FormatUtc(signedAt, "%Y%m%d");
    std::string stamp = S3AmzDate(signedAt);
    SUrlParts parts = SplitUrl(url);
    // The map keeps the names sorted, as the canonical form wants them, provided that they arrive
    // in lower case. The three entries set below replace any given under the same names.
    std::map<std::string, std::string> headers = amzHeaders;
    headers["host"] = parts.host;
    headers["x-amz-content-sha256"] = "UNSIGNED-PAYLOAD";
    headers["x-amz-date"] = stamp;
    std::string canonicalHeaders, signedHeaders;
    for (const auto& [name, value] : headers) {
        canonicalHeaders += name + ":" + value + "\n";
        // Built in the same loop as the header lines, so the names and lines keep one order, such
        // as "host;x-amz-content-sha256;x-amz-date" when no further headers are given.
        signedHeaders += (signedHeaders.empty() ? "" : ";") + name;
    }
    std::string canonical = method + "\n" + parts.path + "\n" + CanonicalQuery(parts.query) + "\n" +
                            canonicalHeaders + "\n" + signedHeaders + "\nUNSIGNED-PAYLOAD";
    return "AWS4-HMAC-SHA256 Credential=" + bucket.credentials.keyId + "/" + day + "/" + Region(bucket) +
           "/s3/aws4_request, SignedHeaders=" + signedHeaders +
           ", Signature=" + Signature(bucket, day, stamp, canonical);
}
