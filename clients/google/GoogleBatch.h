#pragma once
// Requests of the Drive service: the query texts of files.list and the
// multipart bodies of batch requests and their answers.
#include <cstdint>
#include <string>
#include <vector>

namespace google {

// A value inside a Drive query text: a backslash before each backslash and
// each single quote.
std::string EscapeQueryValue(const std::string& value);
// The items of a folder that are not trashed.
std::string QueryChildren(const std::string& folderId);
// The items of a folder named name, not trashed; with foldersOnly only
// folders.
std::string QueryNamed(const std::string& name, const std::string& folderId, bool foldersOnly);

// Percent-encoding of a query parameter or path segment (RFC 3986
// unreserved characters stay).
std::string UrlEncode(const std::string& text);

// One request of a batch: method, the path below the service's address with
// its query ('/drive/v3/files/ID?fields=id') and a JSON body or none.
struct SBatchPart {
    std::string method;
    std::string path;
    std::string body;
};

// The Drive service takes at most this many requests in one batch.
constexpr size_t kMaxBatchParts = 100;

// The multipart/mixed body of a batch; part i gets the Content-ID
// "<item-i+1>".
std::string BuildBatchBody(const std::vector<SBatchPart>& parts, const std::string& boundary);
// The Content-Type header value of that body.
std::string BatchContentType(const std::string& boundary);

// One answer of a batch, matched to its request by index (from 0).
struct SBatchReply {
    int index = -1;
    int64_t status = 0;
    std::string body;
};
// Reads the multipart/mixed answer. contentType is the answer's
// Content-Type header (it names the boundary). False when the body is not
// a multipart answer.
bool ParseBatchResponse(const std::string& contentType, const std::string& body,
                        std::vector<SBatchReply>& replies);

// The outcome of a batch of count requests: true when every request has an
// answer of status 2xx. Otherwise errorText is the first failure's text,
// followed by "\nOther errors not displayed." when more than one failed,
// and errorCode its code. A request without an answer counts as failed.
bool CheckBatchReplies(const std::vector<SBatchReply>& replies, size_t count, std::string& errorText,
                       int64_t& errorCode);

} // namespace google
