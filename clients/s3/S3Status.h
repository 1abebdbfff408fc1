#pragma once
// S3Status: the outcome of one request of the S3 layer. The numbers that the
// client stores or remembers answers under are fixed here: a request that
// was cut short is 3, the bucket-name checks are 4 to 9, a transfer ended by
// its own callback is 47 and a missing object (HEAD) is 129.
#include <string>

enum S3Status : int {
    S3StatusOK = 0,
    S3StatusInternalError = 1,
    S3StatusOutOfMemory = 2,
    S3StatusInterrupted = 3,
    S3StatusInvalidBucketNameTooLong = 4,
    S3StatusInvalidBucketNameFirstCharacter = 5,
    S3StatusInvalidBucketNameCharacter = 6,
    S3StatusInvalidBucketNameCharacterSequence = 7,
    S3StatusInvalidBucketNameTooShort = 8,
    S3StatusInvalidBucketNameDotQuadNotation = 9,
    S3StatusNameLookupError = 20,
    S3StatusFailedToConnect = 21,
    S3StatusServerFailedVerification = 22,
    S3StatusConnectionFailed = 23,
    S3StatusRequestTimeout = 24,
    S3StatusAbortedByCallback = 47,
    S3StatusBadResponse = 48,
    S3StatusErrorAccessDenied = 60,
    S3StatusErrorBucketAlreadyExists = 61,
    S3StatusErrorBucketAlreadyOwnedByYou = 62,
    S3StatusErrorBucketNotEmpty = 63,
    S3StatusErrorInvalidAccessKeyId = 64,
    S3StatusErrorInvalidBucketName = 65,
    S3StatusErrorNoSuchBucket = 66,
    S3StatusErrorNoSuchKey = 67,
    S3StatusErrorSignatureDoesNotMatch = 68,
    S3StatusErrorInvalidRange = 69,
    S3StatusErrorAuthorizationHeaderMalformed = 70,
    S3StatusErrorUnknown = 99,
    S3StatusHttpErrorMovedTemporarily = 126,
    S3StatusHttpErrorBadRequest = 127,
    S3StatusHttpErrorForbidden = 128,
    S3StatusHttpErrorNotFound = 129,
    S3StatusHttpErrorConflict = 130,
    S3StatusHttpErrorUnknown = 131,
};
constexpr int kS3StatusCount = 132; // every status is below this

// The status's name ("OK", "ErrorNoSuchKey", "HttpErrorNotFound", ...).
const char* S3StatusName(int status);
// The status of an error reply: its S3 error code when the body named one
// ("NoSuchKey"), else its HTTP code.
S3Status S3StatusFromReply(long httpCode, const std::string& errorCode);
// The bucket-name check before a bucket is made: S3StatusOK or 4 to 9.
S3Status S3CheckBucketName(const std::string& name);
