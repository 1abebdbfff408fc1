#pragma once
// Server text: names and paths arrive as bytes in the server's own encoding
// and are shown in Unicode. Each client keeps its own pair of converters;
// four process-wide converters serve when a caller passes none, so server
// text without a converter is read and written as ISO Latin-1.
//
// Every conversion holds the process-wide conversion lock
// (TextConverterMutex, platform/foundation/TextEncoding.h).
//
// A conversion whose output does not fit is a failure: nothing here cuts a
// text short and calls it a success.

#include <cstddef>
#include <cstdint>

#include "CString.h"
#include "foundation/PString.h"
#include "foundation/TextEncoding.h"
#include "XString.h"

// --- The process-wide converters ---
// Made once, on the first call to any of these (the application calls
// CreateProcessTextConverters at start-up) and never freed; a converter that
// could not be made stays null.
void CreateProcessTextConverters();
CTextConverter* GetUTF8ReaderConverter();   // UTF-8 -> Unicode
CTextConverter* GetUTF8WriterConverter();   // Unicode -> UTF-8
CTextConverter* GetLatin1WriterConverter(); // Unicode -> ISO Latin-1
CTextConverter* GetLatin1ReaderConverter(); // ISO Latin-1 -> Unicode

// --- Conversions ---

// A counted UTF-16 buffer: buffer[0] is a byte count, the UTF-16 units
// follow. On input the count is the capacity in bytes of the units part; on
// output the number of bytes produced.
//
// Converts the C text into the counted buffer with converter (null: the
// Latin-1 reader). False when there is no converter, the text does not
// convert, or the result does not fit (the count is then 0).
bool ConvertTextToUnicode(const char* text, uint16_t* buffer, CTextConverter* converter);

// Sets out from server text: converted with converter (null: the Latin-1
// reader); when a UTF-8 reader refuses the bytes, they read as Latin-1, so
// that a name that is not UTF-8 still shows; when another converter fails,
// the text decoded as ASCII (no string when a byte is above 0x7F). With unescape, percent escapes of the result are decoded,
// except those that would put a '/' or a NUL into the name, and none when the
// decoded name would be "." or "..": a server name stays one path component.
// A null text leaves out unchanged. True when out holds a string.
bool ConvertTextToCString(const char* text, CString& out, CTextConverter* converter, bool unescape);

// UnescapeURLText, then ConvertTextToCString with the UTF-8 reader and no
// unescaping. A null text leaves out unchanged.
bool DecodeURLToCString(const char* text, CString& out);

// Converts a platform string into server text in out (capacity bytes, the
// terminating NUL included) with converter (null: the Latin-1 writer).
// False for a null string, no converter, a character the encoding cannot
// hold, or a result that does not fit; out then holds the empty text.
bool ConvertCFStringToText(const PStringRef& string, char* out, size_t capacity, CTextConverter* converter);

// Percent-decoding of a C text: '%' and two hexadecimal digits become the
// byte they encode; everything else ('+' too) is copied. Null gives null.
void UnescapeURLText(const char* text, XString& out);

// The same on UTF-16 units: '%' and two hexadecimal digit units become the
// one unit of that value. out is a new string; false (out null) for null.
bool UnescapeURLCFString(const PStringRef& string, PStringRef& out);
