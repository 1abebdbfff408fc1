#include "NDiffItemPL.h"

#include <clocale>
#include <cwchar>
#include <locale.h>
#include <vector>

namespace {

constexpr int kLeftColumns = 98;
constexpr int kMarkerColumn = 99;
constexpr int kRightColumn = 102;

// A character of the line: where it starts, in bytes and in display columns.
struct Glyph {
    qsizetype byte;
    int column;
    int width;
};

// diff pads by display column in a UTF-8 locale: wide characters take two
// columns, combining marks, control characters and invalid bytes none.
std::vector<Glyph> Glyphs(const QByteArray& text, int* columns)
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    const locale_t previous = utf8 ? uselocale(utf8) : locale_t(0);
    std::vector<Glyph> glyphs;
    std::mbstate_t state{};
    int column = 0;
    for (qsizetype i = 0; i < text.size();) {
        wchar_t wc = 0;
        const size_t n = std::mbrtowc(&wc, text.constData() + i, size_t(text.size() - i), &state);
        int width = 0;
        qsizetype step = 1;
        if (n == size_t(-1) || n == size_t(-2) || n == 0) {
            state = std::mbstate_t{};
        } else {
            step = qsizetype(n);
            width = std::max(0, ::wcwidth(wc));
        }
        glyphs.push_back({i, column, width});
        column += width;
        i += step;
    }
    if (previous) uselocale(previous);
    *columns = column;
    return glyphs;
}

// The byte where the first character at or after `column` starts; with
// `visible`, zero-width characters there stay with the text before them.
qsizetype ByteAtColumn(const std::vector<Glyph>& glyphs, qsizetype size, int column, bool visible = true)
{
    for (const Glyph& g : glyphs)
        if (g.column >= column && (g.width > 0 || !visible)) return g.byte;
    return size;
}

} // namespace

std::unique_ptr<NDiffItemPL> NDiffItemPL::InitWithString(const QByteArray& line)
{
    auto item = std::make_unique<NDiffItemPL>();
    const bool newline = line.endsWith('\n');
    const QByteArray body = newline ? line.chopped(1) : line;
    int columns = 0;
    const std::vector<Glyph> glyphs = Glyphs(body, &columns);
    // The line's length as diff counts it, its newline included.
    const int length = columns + (newline ? 1 : 0);
    if (length <= kLeftColumns - 1) {
        item->iLeft = QString::fromUtf8(body);
        return item;
    }
    item->iLeft = QString::fromUtf8(body.left(ByteAtColumn(glyphs, body.size(), kLeftColumns)));
    if (length > 100) {
        const qsizetype marker = ByteAtColumn(glyphs, body.size(), kMarkerColumn);
        const char c = marker < body.size() ? body[marker] : ' ';
        item->iType = c == '|' ? Changed : c == '>' ? RightOnly : c == '<' ? LeftOnly : Common;
        if (length != 101)
            item->iRight =
                QString::fromUtf8(body.mid(ByteAtColumn(glyphs, body.size(), kRightColumn, false)));
    }
    return item;
}

std::unique_ptr<NDiffItemPL> NDiffItemPL::InitWithMessage(const QString& message)
{
    auto item = std::make_unique<NDiffItemPL>();
    item->iLeft = message;
    return item;
}
