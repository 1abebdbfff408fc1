/*
 * Cuts tokens out of a private copy of the text by writing terminators into it, with a cursor that
 * lets each call go on behind the last token, even with other delimiters.
 */
#include "CStrTokenizer.h"

#include <cstring>

CStrTokenizer::CStrTokenizer(const char* text)
{
    if (text == nullptr || *text == '\0') return;
    size_t n = std::strlen(text);
    buffer = new char[n + 1];
    std::memcpy(buffer, text, n + 1);
    length = static_cast<int32_t>(n);
}

CStrTokenizer::~CStrTokenizer()
{
    delete[] buffer;
}

char* CStrTokenizer::NextToken(const char* delimiters, int32_t* lastLength)
{
    if (buffer == nullptr) return nullptr;
    if (lastLength != nullptr) *lastLength = 0;
    if (delimiters == nullptr) delimiters = "";

    // strchr also finds the terminating zero, so that byte is ruled out first.
    auto isDelimiter = [delimiters](char ch) { return ch != '\0' && std::strchr(delimiters, ch) != nullptr; };

    while (cursor < length && isDelimiter(buffer[cursor]))
        ++cursor;
    if (cursor >= length) return nullptr;

    int32_t start = cursor;
    int32_t end = start;
    while (end < length && !isDelimiter(buffer[end]))
        ++end;

    if (end >= length) {
        if (lastLength != nullptr) *lastLength = end - start;
        cursor = length;
    } else {
        // With "a,b" and ",", this ends "a" and moves the cursor to 2.
        buffer[end] = '\0';
        cursor = end + 1;
    }
    return buffer + start;
}
