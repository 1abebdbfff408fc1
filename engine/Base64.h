#pragma once
// Base64 over OpenSSL's EVP codec (RFC 4648 alphabet, '=' padding).
//
// Both functions take the capacity of `out` in *outLength and leave the
// number of bytes written there. They return 0 on success and -1 on failure;
// on failure nothing is written to `out`. `out` may overlap the input.
#include <cstdint>

// Encoded lines are 64 characters, each ended by a newline (the last line
// too); no NUL is added. -1 when outLength is null or the capacity cannot hold
// the whole encoded form (see Base64EncodedLength).
int32_t Base64Encode(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t* outLength);

// Newlines are skipped. -1 when outLength is null, when the input is not
// well-formed base64, or when the decoded bytes do not fit the capacity.
int32_t Base64Decode(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t* outLength);

// The exact length of the encoded form of `inLength` bytes, newlines included.
int32_t Base64EncodedLength(int32_t inLength);
