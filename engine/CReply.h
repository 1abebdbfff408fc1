#pragma once
// CReply: one FTP server reply (its code, class and text).
#include <cstdint>
#include <memory>

class CReply {
public:
    // Capacity of the text: at most kMaxText characters and a terminator.
    static constexpr int kMaxText = 8192;

    // An empty reply, with or without a text buffer.
    explicit CReply(bool withText = true);
    // A reply parsed from one reply line (see Parse).
    explicit CReply(const char* line);
    CReply(const CReply& other);
    // Copies code, class and both flags; the target gets its own copy of the
    // text (or no text when the source has none).
    CReply& operator=(const CReply& other);
    ~CReply();

    // Code 0, class 0, flags false, text "" (the buffer is kept).
    void Clear();
    // Replaces the reply by the one parsed from a line: the number of its
    // first three characters is the code; a fourth character '-' starts a
    // multi-line reply; an empty line sets iNoCode.
    void Parse(const char* line);
    // Adds a line to the text, joined by LF (prepend: in front of it).
    void AppendLine(const char* line, bool prepend = false);

    // The text, or "" when the reply has no text buffer.
    const char* Text() const;
    bool HasText() const { return iText != nullptr; }

    int32_t iCode = 0;       // reply code; 0 when the line has no number
    int32_t iClass = 0;      // code / 100 above 99, else code / 10
    bool iMultiLine = false; // the line's fourth character is '-'
    bool iNoCode = false;    // the line was empty

private:
    void EnsureText();
    std::unique_ptr<char[]> iText; // kMaxText + 1 bytes, or none
};
