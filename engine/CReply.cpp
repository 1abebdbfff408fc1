/*
 * Turns FTP reply lines into a code, a class and a text held in one heap buffer of fixed size.
 * Parse resets the whole reply and fills it from a single line, while AppendLine keeps code, class
 * and flags and only extends the text. The buffer is made on first need and reused after that, and
 * both methods cut what they write to fit it.
 */
#include "CReply.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

CReply::CReply(bool withText)
{
    if (withText) EnsureText();
}

CReply::CReply(const char* line)
{
    Parse(line);
}

CReply::CReply(const CReply& other)
{
    *this = other;
}

CReply& CReply::operator=(const CReply& other)
{
    if (this == &other) return *this;
    iCode = other.iCode;
    iClass = other.iClass;
    iMultiLine = other.iMultiLine;
    iNoCode = other.iNoCode;
    if (other.iText) {
        EnsureText();
        // Copying the full buffer needs no length; make_unique zeroed it, so the bytes behind the
        // terminator are defined too.
        std::memcpy(iText.get(), other.iText.get(), kMaxText + 1);
    } else {
        iText.reset();
    }
    return *this;
}

CReply::~CReply() = default;

void CReply::EnsureText()
{
    if (!iText) {
        iText = std::make_unique<char[]>(kMaxText + 1);
        iText[0] = 0;
    }
}

void CReply::Clear()
{
    iCode = 0;
    iClass = 0;
    iMultiLine = false;
    iNoCode = false;
    if (iText) iText[0] = 0;
}

const char* CReply::Text() const
{
    return iText ? iText.get() : "";
}

namespace {

// The number written by the leading digits of the first three characters, or
// -1 when the line does not start with a digit.
int LeadingNumber(const char* line)
{
    if (!std::isdigit(static_cast<unsigned char>(line[0]))) return -1;
    int n = 0;
    for (int i = 0; i < 3 && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
        n = n * 10 + (line[i] - '0');
    return n;
}

void CopyText(char* to, const char* from, size_t count)
{
    if (count > static_cast<size_t>(CReply::kMaxText)) count = CReply::kMaxText;
    std::memcpy(to, from, count);
    to[count] = 0;
}

} // namespace

void CReply::Parse(const char* line)
{
    Clear();
    EnsureText();
    if (!line) line = "";
    const int number = LeadingNumber(line);
    const bool isNumber = number > 0;
    // A numbered line is split at blanks, any other only at its line end, so "Hello there" stays
    // one token.
    const char* delimiters = isNumber ? " \t\r\n" : "\r\n";

    // The first token; delimiters in front of it are skipped.
    const char* start = line;
    while (*start && std::strchr(delimiters, *start))
        ++start;
    if (!*start) {
        iNoCode = true;
        return;
    }
    size_t tokenLength = std::strcspn(start, delimiters);
    // "220-Welcome" is a single token up to here; cutting it to 3 characters leaves "220" for the
    // code.
    if (tokenLength > 3 && start[3] == '-') {
        iMultiLine = true;
        tokenLength = 3;
    }

    if (isNumber) {
        char token[16];
        const size_t n = tokenLength < sizeof token - 1 ? tokenLength : sizeof token - 1;
        std::memcpy(token, start, n);
        token[n] = 0;
        iCode = static_cast<int32_t>(std::strtol(token, nullptr, 10));
    }
    // 226 gives class 2, and a two-digit 45 gives 4.
    iClass = iCode > 99 ? iCode / 100 : iCode / 10;

    const size_t lineLength = std::strlen(line);
    if (!isNumber) {
        CopyText(iText.get(), line, lineLength);
    } else if (iMultiLine) {
        // Steps over code and hyphen. "220-Welcome" followed by CR LF keeps that line end, which
        // AppendLine later turns into the joining LF.
        const size_t from = lineLength > 4 ? 4 : lineLength;
        CopyText(iText.get(), line + from, lineLength - from);
    } else {
        const char* rest = start + tokenLength;
        // Only one separator goes, so further indentation stays in the text.
        if (*rest == ' ' || *rest == '\t') ++rest;
        CopyText(iText.get(), rest, std::strcspn(rest, "\r\n"));
    }
}

void CReply::AppendLine(const char* line, bool prepend)
{
    EnsureText();
    if (!line) line = "";
    char* text = iText.get();
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(kMaxText - 2)) return;

    // The old text ends at its first CR, which becomes the LF between the lines; a text without a
    // CR gets no separator.
    if (char* cr = std::strchr(text, '\r')) {
        cr[0] = '\n';
        cr[1] = 0;
        length = static_cast<size_t>(cr - text) + 1;
    }
    size_t lineLength = std::strlen(line);
    bool lineEndsWithLf = false;
    if (const char* cr = std::strchr(line, '\r')) {
        lineLength = static_cast<size_t>(cr - line);
        lineEndsWithLf = true;
    }

    // Result: at most kMaxText - 1 characters.
    const size_t limit = kMaxText - 1;
    // The spare bytes leave room for the LF that may follow the line.
    char* joined = new char[length + lineLength + 2];
    size_t n = 0;
    if (prepend) {
        std::memcpy(joined, line, lineLength);
        n = lineLength;
        if (lineEndsWithLf) joined[n++] = '\n';
        std::memcpy(joined + n, text, length);
        n += length;
    } else {
        std::memcpy(joined, text, length);
        n = length;
        std::memcpy(joined + n, line, lineLength);
        n += lineLength;
        if (lineEndsWithLf) joined[n++] = '\n';
    }
    // With prepend the cut falls on the end of the older text, otherwise on the end of the new
    // line.
    if (n > limit) n = limit;
    std::memcpy(text, joined, n);
    text[n] = 0;
    delete[] joined;
}
