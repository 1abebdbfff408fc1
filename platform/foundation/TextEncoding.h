#pragma once
// Text-encoding converters over glibc iconv, addressed by the classic Core
// Foundation encoding numbers (PStringEncoding: 0x08000100 UTF-8, 0 Mac Roman,
// 0x0201 ISO Latin-1, 0x0A01 Shift-JIS, 0x0920 EUC-JP, 0x0500 Windows-1252 ...).
//
// The Unicode side of a converter is UTF-16 in the machine's byte order
// (encoding 0x0100), the form platform strings hold.
//
// Every call into a converter holds the one process-wide conversion lock
// (TextConverterMutex). It is recursive, so code that must keep several
// conversions together may hold it around them.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "PString.h"

// Encoding numbers beyond those PString.h names.
constexpr PStringEncoding kTextEncodingMacRoman = 0x00000000;
constexpr PStringEncoding kTextEncodingMacJapanese = 0x00000001;
constexpr PStringEncoding kTextEncodingUnicode = 0x00000100; // UTF-16, machine order
constexpr PStringEncoding kTextEncodingISOLatin1 = 0x00000201;
constexpr PStringEncoding kTextEncodingISOLatin2 = 0x00000202;
constexpr PStringEncoding kTextEncodingISOLatin9 = 0x0000020F;
constexpr PStringEncoding kTextEncodingDOSLatinUS = 0x00000400;
constexpr PStringEncoding kTextEncodingDOSLatin1 = 0x00000410;
constexpr PStringEncoding kTextEncodingDOSJapanese = 0x00000420;     // code page 932
constexpr PStringEncoding kTextEncodingWindowsLatin1 = 0x00000500;   // code page 1252
constexpr PStringEncoding kTextEncodingWindowsLatin2 = 0x00000501;   // code page 1250
constexpr PStringEncoding kTextEncodingWindowsCyrillic = 0x00000502; // code page 1251
constexpr PStringEncoding kTextEncodingASCII = 0x00000600;
constexpr PStringEncoding kTextEncodingISO2022JP = 0x00000820;
constexpr PStringEncoding kTextEncodingEUCJP = 0x00000920;
constexpr PStringEncoding kTextEncodingEUCKR = 0x00000940;
constexpr PStringEncoding kTextEncodingShiftJIS = 0x00000A01;
constexpr PStringEncoding kTextEncodingKOI8R = 0x00000A02;
constexpr PStringEncoding kTextEncodingBig5 = 0x00000A03;
constexpr PStringEncoding kTextEncodingUTF8 = 0x08000100;
constexpr PStringEncoding kTextEncodingUTF16BE = 0x10000100;
constexpr PStringEncoding kTextEncodingUTF16LE = 0x14000100;

// The iconv name of an encoding number, or null when it has none here.
const char* TextEncodingIconvName(PStringEncoding encoding);

// The process-wide conversion lock.
std::recursive_mutex& TextConverterMutex();

// Result of one conversion step.
enum class ETextConversionStatus {
    kDone,            // all input converted
    kOutputFull,      // the output buffer is full, input is left
    kFlushPending,    // output waits to be flushed
    kInvalidInput,    // a character the source encoding rejects, or one the
                      // target encoding cannot hold
    kIncompleteInput, // the input ends inside a character
};

// One conversion direction between two encodings (the owner deletes it).
// Converters may be shared between threads: every call takes the lock.
class CTextConverter {
public:
    // Null when an encoding is unknown or iconv cannot convert between them.
    static CTextConverter* Create(PStringEncoding from, PStringEncoding to);
    ~CTextConverter();
    CTextConverter(const CTextConverter&) = delete;
    CTextConverter& operator=(const CTextConverter&) = delete;

    PStringEncoding From() const { return iFrom; }
    PStringEncoding To() const { return iTo; }

    // Converts up to inLength bytes into at most outCapacity bytes; *inUsed
    // and *outUsed (each may be null) receive the bytes read and written.
    ETextConversionStatus Convert(const void* in, size_t inLength, void* out, size_t outCapacity,
                                  size_t* inUsed, size_t* outUsed);
    // Writes what the converter still holds (a final shift sequence) and
    // returns it to its initial state.
    ETextConversionStatus Flush(void* out, size_t outCapacity, size_t* outUsed);
    // Back to the initial state, dropping pending output.
    void Reset();

    // The whole input, from the initial state and flushed, into out: the
    // result is kDone, or the status that stopped it (kOutputFull when it
    // does not fit; *outUsed then tells how much was written). Atomic with
    // respect to other users of the converter.
    ETextConversionStatus ConvertComplete(const void* in, size_t inLength, void* out, size_t outCapacity,
                                          size_t* outUsed);
    // The whole input into a string of any length; false (out cleared) on
    // any failure.
    bool ConvertAll(const void* in, size_t inLength, std::string& out);

private:
    CTextConverter(void* cd, PStringEncoding from, PStringEncoding to);
    void* iConverter; // iconv_t
    PStringEncoding iFrom;
    PStringEncoding iTo;
};
