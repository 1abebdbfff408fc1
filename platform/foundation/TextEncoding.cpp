/*
 * Converts text between numbered encodings by mapping each number to an iconv name and wrapping an
 * iconv descriptor in a converter object. Create makes a converter, or null if either side is
 * unknown. Convert handles a stream piece by piece and keeps state between calls, so a stream ends
 * with Flush and a new one starts with Reset; ConvertComplete and ConvertAll do the whole sequence
 * for text held in memory. One process-wide recursive mutex covers all converters, since an iconv
 * descriptor must not be used by two threads at once.
 */
#include "TextEncoding.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Two numbers may share a name: 0x00000001 and 0x00000A01 both give SHIFT_JIS. A null name marks a
// row that TextEncodingIconvName answers before it reads the table.
struct SEncodingName {
    PStringEncoding encoding;
    const char* name;
};

#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
// The byte order is spelled out because glibc's plain "UTF-16" and "UTF-32" put a byte order mark
// at the start of their output, and these forms do not.
constexpr const char* kMachineUTF16 = "UTF-16BE";
constexpr const char* kMachineUTF32 = "UTF-32BE";
#else
constexpr const char* kMachineUTF16 = "UTF-16LE";
constexpr const char* kMachineUTF32 = "UTF-32LE";
#endif

// Encoding numbers and the glibc iconv names that convert them. Encodings
// glibc does not carry (several Mac script encodings) are left out; they
// report "unknown" and make no converter.
const SEncodingName kEncodingNames[] = {
    // Mac script encodings
    {0x00000000, "MACINTOSH"},         // Mac Roman
    {0x00000001, "SHIFT_JIS"},         // Mac Japanese
    {0x00000002, "BIG5"},              // Mac traditional Chinese
    {0x00000003, "EUC-KR"},            // Mac Korean
    {0x00000007, "MAC-CYRILLIC"},      // Mac Cyrillic
    {0x00000019, "GB2312"},            // Mac simplified Chinese
    {0x0000001D, "MAC-CENTRALEUROPE"}, // Mac Central European Roman
    {0x00000025, "MAC-IS"},            // Mac Icelandic
    {0x00000098, "MAC-UK"},            // Mac Ukrainian
    // Unicode forms
    {0x00000100, nullptr}, // Unicode, machine order (filled in below)
    {0x04000100, "UTF-7"},
    {0x08000100, "UTF-8"},
    {0x0C000100, nullptr}, // UTF-32, machine order (filled in below)
    {0x10000100, "UTF-16BE"},
    {0x14000100, "UTF-16LE"},
    {0x18000100, "UTF-32BE"},
    {0x1C000100, "UTF-32LE"},
    // ISO 8859
    {0x00000201, "ISO-8859-1"},
    {0x00000202, "ISO-8859-2"},
    {0x00000203, "ISO-8859-3"},
    {0x00000204, "ISO-8859-4"},
    {0x00000205, "ISO-8859-5"},
    {0x00000206, "ISO-8859-6"},
    {0x00000207, "ISO-8859-7"},
    {0x00000208, "ISO-8859-8"},
    {0x00000209, "ISO-8859-9"},
    {0x0000020A, "ISO-8859-10"},
    {0x0000020B, "ISO-8859-11"},
    {0x0000020D, "ISO-8859-13"},
    {0x0000020E, "ISO-8859-14"},
    {0x0000020F, "ISO-8859-15"},
    {0x00000210, "ISO-8859-16"},
    // DOS code pages
    {0x00000400, "CP437"},
    {0x00000405, "CP737"},
    {0x00000406, "CP775"},
    {0x00000410, "CP850"},
    {0x00000411, "CP851"},
    {0x00000412, "CP852"},
    {0x00000413, "CP855"},
    {0x00000414, "CP857"},
    {0x00000415, "CP860"},
    {0x00000416, "CP861"},
    {0x00000417, "CP862"},
    {0x00000418, "CP863"},
    {0x00000419, "CP864"},
    {0x0000041A, "CP865"},
    {0x0000041B, "CP866"},
    {0x0000041C, "CP869"},
    {0x0000041D, "CP874"},
    {0x00000420, "CP932"},
    {0x00000421, "CP936"},
    {0x00000422, "CP949"},
    {0x00000423, "CP950"},
    // Windows code pages
    {0x00000500, "CP1252"},
    {0x00000501, "CP1250"},
    {0x00000502, "CP1251"},
    {0x00000503, "CP1253"},
    {0x00000504, "CP1254"},
    {0x00000505, "CP1255"},
    {0x00000506, "CP1256"},
    {0x00000507, "CP1257"},
    {0x00000508, "CP1258"},
    {0x00000510, "JOHAB"},
    // Other
    {0x00000600, "ASCII"},
    {0x00000628, "SHIFT_JISX0213"},
    {0x00000631, "GBK"},
    {0x00000632, "GB18030"},
    {0x00000820, "ISO-2022-JP"},
    {0x00000821, "ISO-2022-JP-2"},
    {0x00000823, "ISO-2022-JP-3"},
    {0x00000830, "ISO-2022-CN"},
    {0x00000831, "ISO-2022-CN-EXT"},
    {0x00000840, "ISO-2022-KR"},
    {0x00000920, "EUC-JP"},
    {0x00000930, "EUC-CN"},
    {0x00000931, "EUC-TW"},
    {0x00000940, "EUC-KR"},
    {0x00000A01, "SHIFT_JIS"},
    {0x00000A02, "KOI8-R"},
    {0x00000A03, "BIG5"},
    {0x00000A06, "BIG5-HKSCS"},
    {0x00000A07, "VISCII"},
    {0x00000A08, "KOI8-U"},
    {0x00000C01, "EBCDIC-US"},
    {0x00000C02, "IBM037"},
};

iconv_t Cd(void* p)
{
    return static_cast<iconv_t>(p);
}

// iconv gives EINVAL for a sequence cut off at the end of the input, which more bytes may
// complete. A sequence that is wrong in itself (EILSEQ) falls to the default.
ETextConversionStatus StatusOfErrno(int error)
{
    switch (error) {
    case E2BIG:
        return ETextConversionStatus::kOutputFull;
    case EINVAL:
        return ETextConversionStatus::kIncompleteInput;
    default:
        return ETextConversionStatus::kInvalidInput;
    }
}

} // namespace

const char* TextEncodingIconvName(PStringEncoding encoding)
{
    // These two must come before the search: their table rows hold null and would read as unknown.
    if (encoding == 0x00000100) return kMachineUTF16;
    if (encoding == 0x0C000100) return kMachineUTF32;
    for (const SEncodingName& e : kEncodingNames)
        if (e.encoding == encoding) return e.name;
    return nullptr;
}

// Recursive because ConvertComplete and ConvertAll hold it across their calls to Reset, Convert
// and Flush, which lock it again.
std::recursive_mutex& TextConverterMutex()
{
    // Constructed before main runs (see the definition below) and never
    // destroyed, so converters stay usable during exit.
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

namespace {
// Makes the lock exist before the program's main function starts.
[[maybe_unused]] std::recursive_mutex& gEarlyLock = TextConverterMutex();
} // namespace

// Takes over the descriptor; the destructor closes it.
CTextConverter::CTextConverter(void* cd, PStringEncoding from, PStringEncoding to)
    : iConverter(cd), iFrom(from), iTo(to)
{
}

CTextConverter* CTextConverter::Create(PStringEncoding from, PStringEncoding to)
{
    const char* fromName = TextEncodingIconvName(from);
    const char* toName = TextEncodingIconvName(to);
    if (!fromName || !toName) return nullptr;
    // iconv_open takes the target first and the source second. It can still fail for a name in the
    // table, when the installed iconv lacks that conversion.
    iconv_t cd = ::iconv_open(toName, fromName);
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return new CTextConverter(cd, from, to);
}

CTextConverter::~CTextConverter()
{
    std::lock_guard<std::recursive_mutex> lock(TextConverterMutex());
    ::iconv_close(Cd(iConverter));
}

// Reports how far it got even when it stops early, so the caller can resume at in + inUsed. From
// UTF-8, the bytes 61 E2 82 use 1 byte and answer kIncompleteInput; the last 2 must be passed
// again together with the byte that follows.
ETextConversionStatus CTextConverter::Convert(const void* in, size_t inLength, void* out, size_t outCapacity,
                                              size_t* inUsed, size_t* outUsed)
{
    std::lock_guard<std::recursive_mutex> lock(TextConverterMutex());
    char* inPtr = const_cast<char*>(static_cast<const char*>(in));
    size_t inLeft = in ? inLength : 0;
    char* outPtr = static_cast<char*>(out);
    size_t outLeft = out ? outCapacity : 0;
    ETextConversionStatus status = ETextConversionStatus::kDone;
    // iconv takes a null input pointer as a request to reset its state, so empty or null input
    // must not reach it. Such input answers kDone with nothing used.
    if (inLeft > 0) {
        size_t r = ::iconv(Cd(iConverter), &inPtr, &inLeft, &outPtr, &outLeft);
        if (r == static_cast<size_t>(-1)) status = StatusOfErrno(errno);
    }
    if (inUsed) *inUsed = (in ? inLength : 0) - inLeft;
    if (outUsed) *outUsed = (out ? outCapacity : 0) - outLeft;
    return status;
}

// Ends a stream: a stateful encoding such as ISO-2022-JP may need an escape sequence to return to
// its initial state, and that is written here. With a null out the state is reset and nothing is
// written.
ETextConversionStatus CTextConverter::Flush(void* out, size_t outCapacity, size_t* outUsed)
{
    std::lock_guard<std::recursive_mutex> lock(TextConverterMutex());
    char* outPtr = static_cast<char*>(out);
    size_t outLeft = out ? outCapacity : 0;
    ETextConversionStatus status = ETextConversionStatus::kDone;
    size_t r = ::iconv(Cd(iConverter), nullptr, nullptr, out ? &outPtr : nullptr, out ? &outLeft : nullptr);
    if (r == static_cast<size_t>(-1)) status = StatusOfErrno(errno);
    if (outUsed) *outUsed = (out ? outCapacity : 0) - outLeft;
    return status;
}

// Drops any shift state without writing the bytes that Flush would give.
void CTextConverter::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(TextConverterMutex());
    ::iconv(Cd(iConverter), nullptr, nullptr, nullptr, nullptr);
}

// Converts a whole text into one fixed buffer. There is no resuming after kOutputFull: the next
// call starts again from the beginning of its input.
ETextConversionStatus CTextConverter::ConvertComplete(const void* in, size_t inLength, void* out,
                                                      size_t outCapacity, size_t* outUsed)
{
    std::lock_guard<std::recursive_mutex> lock(TextConverterMutex());
    // State left by an earlier piecewise use would otherwise change how the first bytes are read
    // or written.
    Reset();
    size_t inUsed = 0;
    size_t written = 0;
    ETextConversionStatus status = Convert(in, inLength, out, outCapacity, &inUsed, &written);
    if (status == ETextConversionStatus::kDone) {
        size_t flushed = 0;
        // The closing bytes go straight after the text and share its capacity, so a buffer that
        // just fits the text can still end in kOutputFull.
        status = Flush(static_cast<char*>(out) + written, outCapacity - written, &flushed);
        written += flushed;
    }
    // Leaves the converter in its initial state after a failure. outUsed still counts the bytes
    // written up to that point.
    if (status != ETextConversionStatus::kDone) Reset();
    if (outUsed) *outUsed = written;
    return status;
}

bool CTextConverter::ConvertAll(const void* in, size_t inLength, std::string& out)
{
    // Cleared before the input is read, so in must not point into out.
    out.clear();
    std::lock_guard<std::recursive_mutex> lock(TextConverterMutex());
    Reset();
    const char* inPtr = static_cast<const char*>(in);
    size_t inLeft = in ? inLength : 0;
    char buffer[4096];
    // Each pass fills at most one buffer: 5000 ASCII characters to UTF-16LE make 10000 bytes, so
    // the passes convert 2048, 2048 and 904 characters.
    while (inLeft > 0) {
        size_t used = 0;
        size_t written = 0;
        ETextConversionStatus status = Convert(inPtr, inLeft, buffer, sizeof buffer, &used, &written);
        out.append(buffer, written);
        inPtr += used;
        inLeft -= used;
        // A full buffer is the normal reason for another pass, but only if something moved;
        // without that test, a pass with no progress would repeat for ever.
        if (status == ETextConversionStatus::kOutputFull && (used > 0 || written > 0)) continue;
        // Incomplete input is a failure here too, as no more bytes will come. out is emptied so
        // that no partial text is taken for a result.
        if (status != ETextConversionStatus::kDone) {
            Reset();
            out.clear();
            return false;
        }
    }
    size_t flushed = 0;
    // The whole buffer is free again, since each pass has already appended its bytes to out.
    if (Flush(buffer, sizeof buffer, &flushed) != ETextConversionStatus::kDone) {
        Reset();
        out.clear();
        return false;
    }
    out.append(buffer, flushed);
    return true;
}
