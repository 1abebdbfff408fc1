/*
 * Packs Drive requests into one multipart/mixed body, takes the answer apart again and judges it,
 * and builds the query texts and encoded values that requests need. Requests and answers are
 * paired by Content-ID: BuildBatchBody numbers the parts from 1, ParseBatchResponse turns the
 * number back into an index from 0, and CheckBatchReplies sorts by that index, so answers may come
 * in another order. The same boundary must go to BuildBatchBody and BatchContentType.
 */
#include "GoogleBatch.h"

#include "GoogleJson.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace google {

namespace {

std::string Lower(std::string text)
{
    // The cast matters because std::tolower is undefined for negative values, which bytes above
    // 0x7F can be.
    for (char& ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

std::string Trim(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

// The boundary parameter of a Content-Type value, quotes removed.
std::string BoundaryOf(const std::string& contentType)
{
    // The parameter name is matched without regard to case, but the value is cut from the original
    // text because a boundary is case-sensitive. Both texts have the same length, so the offset
    // fits either.
    std::string lower = Lower(contentType);
    size_t at = lower.find("boundary=");
    if (at == std::string::npos) return std::string();
    std::string value = contentType.substr(at + 9);
    size_t end = value.find(';');
    if (end != std::string::npos) value = value.substr(0, end);
    value = Trim(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// Splits a header block and body at the first empty line (CRLF or LF).
void SplitHead(const std::string& text, std::string& head, std::string& body)
{
    size_t at = text.find("\r\n\r\n");
    size_t skip = 4;
    size_t lf = text.find("\n\n");
    // Whichever empty line comes first ends the head, so a body holding the other kind of empty
    // line is not cut there.
    if (lf != std::string::npos && (at == std::string::npos || lf < at)) {
        at = lf;
        skip = 2;
    }
    if (at == std::string::npos) {
        head = text;
        body.clear();
        return;
    }
    head = text.substr(0, at);
    body = text.substr(at + skip);
}

std::string HeaderValue(const std::string& head, const std::string& name)
{
    std::string lowerName = Lower(name) + ":";
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find('\n', start);
        std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The name must start the line and be followed by its colon, so "X-Content-ID" does not
        // pass for "Content-ID". The first match wins, and Trim drops the CR that splitting at LF
        // leaves.
        if (Lower(line).compare(0, lowerName.size(), lowerName) == 0)
            return Trim(line.substr(lowerName.size()));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::string();
}

// "<response-item-3>" gives 2.
int IndexOfContentId(const std::string& contentId)
{
    size_t at = contentId.rfind("item-");
    if (at == std::string::npos) return -1;
    // std::atoi stops at the closing ">". A missing or zero number, or none at all, gives -1,
    // which ParseBatchResponse replaces by the reply's position.
    int n = std::atoi(contentId.c_str() + at + 5);
    return n >= 1 ? n - 1 : -1;
}

// A part is nested: its own headers, an empty line, then a whole HTTP answer with status line,
// headers and body. SplitHead therefore runs twice, and a part without a readable status is
// refused.
bool ReadPart(const std::string& part, SBatchReply& reply)
{
    std::string outerHead, inner;
    SplitHead(part, outerHead, inner);
    reply.index = IndexOfContentId(HeaderValue(outerHead, "Content-ID"));
    size_t lineEnd = inner.find('\n');
    std::string statusLine = inner.substr(0, lineEnd);
    if (statusLine.compare(0, 5, "HTTP/") != 0) return false;
    size_t space = statusLine.find(' ');
    if (space == std::string::npos) return false;
    // In "HTTP/1.1 404 Not Found" the number is read after the first space and ends at the next,
    // giving 404.
    reply.status = std::atoll(statusLine.c_str() + space + 1);
    std::string innerHead;
    SplitHead(inner, innerHead, reply.body);
    while (!reply.body.empty() && (reply.body.back() == '\n' || reply.body.back() == '\r'))
        reply.body.pop_back();
    return reply.status > 0;
}

} // namespace

std::string EscapeQueryValue(const std::string& value)
{
    std::string out;
    for (char ch : value) {
        // Without the backslash a quote in a name would end the quoted value early: O'Neil becomes
        // O\'Neil.
        if (ch == '\\' || ch == '\'') out += '\\';
        out += ch;
    }
    return out;
}

std::string QueryChildren(const std::string& folderId)
{
    return "'" + EscapeQueryValue(folderId) + "' IN parents AND trashed!=true";
}

std::string QueryNamed(const std::string& name, const std::string& folderId, bool foldersOnly)
{
    std::string query = "name = '" + EscapeQueryValue(name) + "' and '" + EscapeQueryValue(folderId) +
                        "' in parents and trashed = false";
    if (foldersOnly) query += std::string(" and mimeType = '") + kFolderMimeType + "'";
    return query;
}

std::string UrlEncode(const std::string& text)
{
    std::string out;
    // Works on unsigned bytes, so "é" in UTF-8 becomes %C3%A9. "/" is encoded as well, so pass
    // single segments or values, not a whole path.
    for (unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", ch);
            out += buffer;
        }
    }
    return out;
}

std::string BuildBatchBody(const std::vector<SBatchPart>& parts, const std::string& boundary)
{
    std::string body;
    for (size_t i = 0; i < parts.size(); ++i) {
        const SBatchPart& part = parts[i];
        body += "--" + boundary + "\r\n";
        body += "Content-Type: application/http\r\n";
        body += "Content-Transfer-Encoding: binary\r\n";
        body += "Content-ID: <item-" + std::to_string(i + 1) + ">\r\n\r\n";
        body += part.method + " " + part.path + " HTTP/1.1\r\n";
        if (!part.body.empty()) {
            body += "Content-Type: application/json; charset=UTF-8\r\n";
            // Counts the bytes of the JSON alone, without the line break added after it:
            // {"trashed":true} gives 16.
            body += "Content-Length: " + std::to_string(part.body.size()) + "\r\n\r\n";
            body += part.body + "\r\n";
        } else {
            // The empty line that ends the request's head, needed even without headers or body.
            body += "\r\n";
        }
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

std::string BatchContentType(const std::string& boundary)
{
    return "multipart/mixed; boundary=" + boundary;
}

bool ParseBatchResponse(const std::string& contentType, const std::string& body,
                        std::vector<SBatchReply>& replies)
{
    replies.clear();
    const std::string boundary = BoundaryOf(contentType);
    if (boundary.empty()) return false;
    const std::string delimiter = "--" + boundary;
    size_t at = body.find(delimiter);
    if (at == std::string::npos) return false;
    for (;;) {
        at += delimiter.size();
        if (body.compare(at, 2, "--") == 0) return true; // the closing delimiter
        size_t next = body.find(delimiter, at);
        // A body that breaks off before its closing delimiter gives false, but the replies read so
        // far stay in the list.
        if (next == std::string::npos) return false;
        SBatchReply reply;
        // Trim also removes the empty line after an answer that has only headers; the line end put
        // back closes its last line.
        if (ReadPart(Trim(body.substr(at, next - at)) + "\r\n", reply)) {
            // A reply without a usable Content-ID takes the number of replies kept so far as its
            // index.
            if (reply.index < 0) reply.index = static_cast<int>(replies.size());
            replies.push_back(std::move(reply));
        }
        at = next;
    }
}

bool CheckBatchReplies(const std::vector<SBatchReply>& replies, size_t count, std::string& errorText,
                       int64_t& errorCode)
{
    std::vector<const SBatchReply*> byIndex(count, nullptr);
    for (const SBatchReply& reply : replies) {
        // Indexes outside the batch are ignored, and of two replies with the same index the later
        // counts.
        if (reply.index >= 0 && static_cast<size_t>(reply.index) < count) byIndex[reply.index] = &reply;
    }
    size_t failures = 0;
    for (size_t i = 0; i < count; ++i) {
        const SBatchReply* reply = byIndex[i];
        if (reply && reply->status >= 200 && reply->status < 300) continue;
        // The first failure in request order, not in order of arrival, supplies text and code;
        // later ones are only counted. When all succeed, neither output is touched.
        if (failures++ == 0) {
            if (reply) {
                SGoogleError error = ReadGoogleError(reply->body, reply->status);
                errorText = ErrorText(error);
                errorCode = error.code;
            } else {
                errorText =
                    "The service sent no answer for request " + std::to_string(i + 1) + " of the batch.";
                errorCode = 0;
            }
        }
    }
    if (failures > 1) errorText += "\nOther errors not displayed.";
    return failures == 0;
}

} // namespace google
