/*
 * Names the outcomes of S3 requests, turns an error reply into a status and checks bucket names
 * before use. One table serves both directions: S3StatusName looks up a number in it, and
 * S3StatusFromReply looks up an error code's name. The bucket-name check stands apart and reports
 * the first rule that a name breaks.
 */
#include "S3Status.h"

#include <cctype>
#include <cstring>

namespace {

struct SNamedStatus {
    S3Status status;
    const char* name;
};

// The texts are more than display names, since S3StatusFromReply matches server error codes
// against them. A new "Error..." status is recognised in replies only once it has a row here,
// spelled exactly as the server's code after the prefix.
const SNamedStatus kNames[] = {
    {S3StatusOK, "OK"},
    {S3StatusInternalError, "InternalError"},
    {S3StatusOutOfMemory, "OutOfMemory"},
    {S3StatusInterrupted, "Interrupted"},
    {S3StatusInvalidBucketNameTooLong, "InvalidBucketNameTooLong"},
    {S3StatusInvalidBucketNameFirstCharacter, "InvalidBucketNameFirstCharacter"},
    {S3StatusInvalidBucketNameCharacter, "InvalidBucketNameCharacter"},
    {S3StatusInvalidBucketNameCharacterSequence, "InvalidBucketNameCharacterSequence"},
    {S3StatusInvalidBucketNameTooShort, "InvalidBucketNameTooShort"},
    {S3StatusInvalidBucketNameDotQuadNotation, "InvalidBucketNameDotQuadNotation"},
    {S3StatusNameLookupError, "NameLookupError"},
    {S3StatusFailedToConnect, "FailedToConnect"},
    {S3StatusServerFailedVerification, "ServerFailedVerification"},
    {S3StatusConnectionFailed, "ConnectionFailed"},
    {S3StatusRequestTimeout, "RequestTimeout"},
    {S3StatusAbortedByCallback, "AbortedByCallback"},
    {S3StatusBadResponse, "BadResponse"},
    {S3StatusErrorAccessDenied, "ErrorAccessDenied"},
    {S3StatusErrorBucketAlreadyExists, "ErrorBucketAlreadyExists"},
    {S3StatusErrorBucketAlreadyOwnedByYou, "ErrorBucketAlreadyOwnedByYou"},
    {S3StatusErrorBucketNotEmpty, "ErrorBucketNotEmpty"},
    {S3StatusErrorInvalidAccessKeyId, "ErrorInvalidAccessKeyId"},
    {S3StatusErrorInvalidBucketName, "ErrorInvalidBucketName"},
    {S3StatusErrorNoSuchBucket, "ErrorNoSuchBucket"},
    {S3StatusErrorNoSuchKey, "ErrorNoSuchKey"},
    {S3StatusErrorSignatureDoesNotMatch, "ErrorSignatureDoesNotMatch"},
    {S3StatusErrorInvalidRange, "ErrorInvalidRange"},
    {S3StatusErrorAuthorizationHeaderMalformed, "ErrorAuthorizationHeaderMalformed"},
    {S3StatusErrorUnknown, "ErrorUnknown"},
    {S3StatusHttpErrorMovedTemporarily, "HttpErrorMovedTemporarily"},
    {S3StatusHttpErrorBadRequest, "HttpErrorBadRequest"},
    {S3StatusHttpErrorForbidden, "HttpErrorForbidden"},
    {S3StatusHttpErrorNotFound, "HttpErrorNotFound"},
    {S3StatusHttpErrorConflict, "HttpErrorConflict"},
    {S3StatusHttpErrorUnknown, "HttpErrorUnknown"},
};

} // namespace

// Returns a string literal, so the caller must not free it; a number without a row gives
// "Unknown".
const char* S3StatusName(int status)
{
    for (const SNamedStatus& named : kNames)
        if (named.status == status) return named.name;
    return "Unknown";
}

S3Status S3StatusFromReply(long httpCode, const std::string& errorCode)
{
    if (!errorCode.empty()) {
        // "NoSuchKey" becomes "ErrorNoSuchKey" and finds its row. The prefix also keeps a server's
        // "InternalError" from matching the client's own status of that name: "ErrorInternalError"
        // has no row and ends as S3StatusErrorUnknown.
        std::string wanted = "Error" + errorCode;
        for (const SNamedStatus& named : kNames)
            if (wanted == named.name) return named.status;
        // A code that the table doesn't know ends here; the HTTP code is consulted only when the
        // body named no code at all.
        return S3StatusErrorUnknown;
    }
    switch (httpCode) {
    case 301:
    case 302:
    case 307:
        return S3StatusHttpErrorMovedTemporarily;
    case 400:
        return S3StatusHttpErrorBadRequest;
    case 403:
        return S3StatusHttpErrorForbidden;
    case 404:
        return S3StatusHttpErrorNotFound;
    case 409:
        return S3StatusHttpErrorConflict;
    // Takes every other code, for example 500 or 503.
    default:
        return S3StatusHttpErrorUnknown;
    }
}

S3Status S3CheckBucketName(const std::string& name)
{
    if (name.size() > 63) return S3StatusInvalidBucketNameTooLong;
    // The length checks come first, so name[0] below exists even when the caller passes an empty
    // name.
    if (name.size() < 3) return S3StatusInvalidBucketNameTooShort;
    // Lets an upper-case first letter through; the loop then refuses it, so "Photos" reports
    // InvalidBucketNameCharacter rather than FirstCharacter.
    if (!std::isalnum(static_cast<unsigned char>(name[0]))) return S3StatusInvalidBucketNameFirstCharacter;
    int dots = 0;
    bool allDigitsAndDots = true;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!(std::islower(c) || std::isdigit(c) || c == '.' || c == '-'))
            return S3StatusInvalidBucketNameCharacter;
        // Looks one character ahead, with the bound keeping the last character from reading past
        // the end. "a..b" and "a.-b" fail here and "a-.b" fails in the next test, while "a--b"
        // passes.
        if (c == '.' && i + 1 < name.size() && (name[i + 1] == '.' || name[i + 1] == '-'))
            return S3StatusInvalidBucketNameCharacterSequence;
        if (c == '-' && i + 1 < name.size() && name[i + 1] == '.')
            return S3StatusInvalidBucketNameCharacterSequence;
        if (c == '.')
            ++dots;
        else if (!std::isdigit(c))
            allDigitsAndDots = false;
    }
    // Refuses names shaped like an IPv4 address, whatever the size of the numbers. "2024.01.05"
    // has only two dots and passes, as does a plain "2024".
    if (allDigitsAndDots && dots == 3) return S3StatusInvalidBucketNameDotQuadNotation;
    return S3StatusOK;
}
