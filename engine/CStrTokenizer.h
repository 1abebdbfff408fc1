#pragma once
// In-place splitter of a text into tokens, for server replies and listing
// lines. The tokenizer owns a copy of the text; the tokens it returns point
// into that copy and stay valid as long as the tokenizer lives.
#include <cstdint>

class CStrTokenizer {
public:
    // Copies the text; a null or empty text leaves the tokenizer without a
    // buffer (every NextToken then gives null).
    explicit CStrTokenizer(const char* text);
    ~CStrTokenizer();

    CStrTokenizer(const CStrTokenizer&) = delete;
    CStrTokenizer& operator=(const CStrTokenizer&) = delete;

    // The next token: delimiters in a row give no empty tokens; an empty
    // delimiter set gives the whole rest of the text. *lastLength (when
    // given) is 0, or the token's length when the token runs to the end of
    // the text. Null at the end.
    char* NextToken(const char* delimiters, int32_t* lastLength);

private:
    char* buffer = nullptr;
    int32_t cursor = 0;
    int32_t length = 0;
};
