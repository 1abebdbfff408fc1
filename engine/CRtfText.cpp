/*
 * Extracts readable text from RTF in one forward pass. Run takes the input byte by byte and hands
 * braces to the group stack, backslashes to Control and the rest to Char; Control passes on to
 * Symbol or Word. Everything that becomes output ends in Code, which drops it inside skipped
 * groups and joins UTF-16 halves before AppendUtf8 writes them. The top of the group stack holds
 * the settings in force, so closing a group restores those of its parent.
 */
#include "CRtfText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Windows-1252 for 0x80..0x9f; the rest of the upper half is Latin-1.
constexpr char16_t kCp1252[32] = {0x20ac, 0xfffd, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                  0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0xfffd, 0x017d, 0xfffd,
                                  0xfffd, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0xfffd, 0x017e, 0x0178};

// Groups whose content is no text.
constexpr std::string_view kSkipped[] = {"fonttbl",      "colortbl",
                                         "stylesheet",   "info",
                                         "pict",         "header",
                                         "footer",       "headerl",
                                         "headerr",      "footerl",
                                         "footerr",      "object",
                                         "listtable",    "listoverridetable",
                                         "revtbl",       "rsidtbl",
                                         "generator",    "xmlnstbl",
                                         "themedata",    "colorschememapping",
                                         "latentstyles", "datastore"};

// Expects a whole code point, never a surrogate half; Code sees to that. U+20AC becomes the bytes
// e2 82 ac.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct SGroup {
    bool skip = false;
    int uc = 1; // fallback characters after \uN
};

// Works for one Run only, as position and output are not reset. The input is merely viewed and
// must outlive the call.
class Reader {
public:
    explicit Reader(std::string_view in) : s(in) {}

    std::string Run()
    {
        while (p < s.size()) {
            const char c = s[p++];
            if (c == '{') {
                Open();
            } else if (c == '}') {
                // The outermost entry stays even when there are too many closing braces, because
                // groups.back() is used without a check.
                if (groups.size() > 1) groups.pop_back();
                pendingSkip = 0;
            } else if (c == '\\') {
                Control();
            } else if (c == '\r' || c == '\n') {
                // line ends in the source are no text
            } else {
                Char(static_cast<unsigned char>(c));
            }
        }
        // A high half still waiting at the end of the input comes out as U+FFFD.
        FlushSurrogate();
        return out;
    }

private:
    void Open()
    {
        SGroup g = groups.back();
        // Groups past the limit are still pushed, so that their closing braces match; only their
        // text is lost. With the base entry counted, 99 nested groups are read and the 100th is
        // skipped.
        if (static_cast<int>(groups.size()) >= CRtfText::kMaxDepth) g.skip = true;
        groups.push_back(g);
        // "{\*\dest ...}" is a destination a reader may ignore.
        if (p + 1 < s.size() && s[p] == '\\' && s[p + 1] == '*') {
            groups.back().skip = true;
            p += 2;
        }
        firstInGroup = true;
    }

    void Control()
    {
        if (p >= s.size()) return;
        const char c = s[p];
        const bool first = firstInGroup;
        firstInGroup = false;
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++p;
            Symbol(c);
            return;
        }
        size_t start = p;
        // The bounds on letters here and on digits below keep a damaged document from producing
        // endless words; 11 digits at most also fit a 64-bit long without overflow.
        while (p < s.size() && p - start < 32 && std::isalpha(static_cast<unsigned char>(s[p])))
            ++p;
        const std::string_view word = s.substr(start, p - start);
        bool hasNumber = false;
        long number = 0;
        size_t numStart = p;
        if (p < s.size() && s[p] == '-') ++p;
        while (p < s.size() && p - numStart < 11 && std::isdigit(static_cast<unsigned char>(s[p]))) {
            number = number * 10 + (s[p] - '0');
            hasNumber = true;
            ++p;
        }
        if (hasNumber && s[numStart] == '-') number = -number;
        // A hyphen without digits is no number: the position goes back, and the hyphen is read as
        // text.
        if (!hasNumber) p = numStart;
        // One space after a control word belongs to the word; a second one is text.
        if (p < s.size() && s[p] == ' ') ++p;
        Word(word, hasNumber, number, first);
    }

    void Symbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Char(static_cast<unsigned char>(c));
            break;
        case '~':
            Code(0xa0);
            break;
        case '_':
            Code(0x2011);
            break;
        case '\'': {
            if (p + 1 < s.size()) {
                // \'e9 gives 14 * 16 + 9 = 233. If either digit is not hexadecimal, nothing is
                // consumed and both characters are read as ordinary input.
                const int hi = HexDigit(s[p]), lo = HexDigit(s[p + 1]);
                if (hi >= 0 && lo >= 0) {
                    p += 2;
                    Char(static_cast<unsigned char>(hi * 16 + lo));
                }
            }
            break;
        }
        case '\n':
        case '\r':
            // In a CR LF pair the CR makes the line break, and Run then ignores the LF.
            Code('\n'); // "\" before a line end is \par
            break;
        default:
            break; // \- \* \| \: and unknown symbols
        }
    }

    void Word(std::string_view word, bool hasNumber, long number, bool first)
    {
        // Destination names count only at the start of a group; elsewhere the same word is ignored
        // like an unknown one.
        if (first) {
            for (std::string_view skipped : kSkipped)
                if (word == skipped) {
                    groups.back().skip = true;
                    return;
                }
        }
        if (word == "par" || word == "line" || word == "sect" || word == "page") {
            Code('\n');
        } else if (word == "tab") {
            Code('\t');
        } else if (word == "uc" && hasNumber) {
            groups.back().uc = static_cast<int>(std::clamp(number, 0L, 10L));
        } else if (word == "u" && hasNumber) {
            // RTF writes the unit as a signed 16-bit number: -10179 stands for 55357, or 0xd83d.
            const long v = number < 0 ? number + 65536 : number;
            Code(static_cast<uint32_t>(std::clamp(v, 0L, 65535L)), true);
            pendingSkip = groups.back().uc;
        } else if (word == "emdash") {
            Code(0x2014);
        } else if (word == "endash") {
            Code(0x2013);
        } else if (word == "bullet") {
            Code(0x2022);
        } else if (word == "lquote") {
            Code(0x2018);
        } else if (word == "rquote") {
            Code(0x2019);
        } else if (word == "ldblquote") {
            Code(0x201c);
        } else if (word == "rdblquote") {
            Code(0x201d);
        }
    }

    void Char(unsigned char b)
    {
        // Counted in skipped groups as well, since the test for skip comes later, in Code.
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (b >= 0x80 && b < 0xa0)
            Code(kCp1252[b - 0x80]);
        else
            Code(b);
    }

    // One UTF-16 code unit from \u, or a whole character.
    void Code(uint32_t c, bool utf16 = false)
    {
        // Returns before the surrogate state is touched, so a skipped group between two halves
        // does not part them.
        if (groups.back().skip) return;
        if (!utf16 || c < 0xd800 || c > 0xdfff) {
            FlushSurrogate();
            AppendUtf8(out, c);
            return;
        }
        // A high half waits for its partner: 0xd83d followed by 0xde00 gives 0x10000 + (0x3d <<
        // 10) + 0x200 = 0x1f600. A second high half, or a low one alone, costs one U+FFFD.
        if (c < 0xdc00) {
            FlushSurrogate();
            high = c;
        } else if (high) {
            AppendUtf8(out, 0x10000 + ((high - 0xd800) << 10) + (c - 0xdc00));
            high = 0;
        } else {
            AppendUtf8(out, 0xfffd);
        }
    }

    void FlushSurrogate()
    {
        if (high) AppendUtf8(out, 0xfffd);
        high = 0;
    }

    std::string_view s;
    size_t p = 0;
    std::vector<SGroup> groups{SGroup{}};
    std::string out;
    int pendingSkip = 0;
    bool firstInGroup = false;
    uint32_t high = 0;
};

} // namespace

namespace CRtfText {

bool IsRtf(std::string_view data)
{
    return data.substr(0, 5) == "{\\rtf";
}

std::string ToText(std::string_view data)
{
    if (!IsRtf(data)) return {};
    // The cut may leave groups open or split a control word; Run then returns the text gathered so
    // far.
    return Reader(data.substr(0, kMaxInput)).Run();
}

} // namespace CRtfText
