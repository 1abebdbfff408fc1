#pragma once
// S3Signature: requests signed with signature version 4, either in the
// Authorization header (every request of the S3 layer) or in the query (a
// download link that anyone may use until it expires; such links live at
// most seven days).
//
// The header form signs the host, every "x-amz-" header and an unsigned
// payload, which S3 accepts over HTTPS and plain HTTP alike.
#include <cstdint>
#include <map>
#include <string>

#include "CS3Service.h"

constexpr int64_t kS3LinkLongestLife = 7 * 24 * 3600;

// The link to key in bucket, signed at signedAt for lifeSeconds (1 to
// kS3LinkLongestLife); empty when the life is outside those bounds or the
// key is empty.
std::string MakeS3PresignedUrl(const SS3BucketContext& bucket, const std::string& key, int64_t signedAt,
                               int64_t lifeSeconds);

// The Authorization header value of a request to url (already escaped, its
// query in canonical order) with the given "x-amz-" headers (names in lower
// case; x-amz-date and x-amz-content-sha256 are added by the caller from
// the returned date). amzDate receives the x-amz-date value.
std::string MakeS3Authorization(const SS3BucketContext& bucket, const std::string& method,
                                const std::string& url, const std::map<std::string, std::string>& amzHeaders,
                                int64_t signedAt);

// "20130524T000000Z" of a time.
std::string S3AmzDate(int64_t seconds);
