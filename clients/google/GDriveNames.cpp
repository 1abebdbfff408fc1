/*
 * Numbers the display names of equally named items, recognises such names again, and cuts and
 * joins paths at "/". CDisplayNames::Add remembers every name it gave out and numbers a repeat
 * through DecoratedName; CountItemsNamed looks for the same shape in a finished listing. Both rest
 * on SplitExtension and the same two marks, so a change to the decorated form must be made on both
 * sides.
 */
#include "GDriveNames.h"

#include "PString.h"

namespace gdrive {

namespace {

const char* kOpen = "\xC2\xAB";  // «
const char* kClose = "\xC2\xBB"; // »

std::u16string Folded(const std::string& text)
{
    std::u16string out = PUTF8ToUTF16Lossy(text);
    for (char16_t& ch : out)
        ch = PCharFoldCase(ch);
    return out;
}

bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

// Anything but digits, then at least one digit, then anything but digits.
bool IsOneNumber(std::u16string_view middle)
{
    // Three scans in a row: non-digits, digits, non-digits. "2" and " 12 " pass; an empty middle
    // fails for want of a digit, and "1-2" fails at its second number.
    size_t first = 0;
    while (first < middle.size() && !IsDigit(middle[first]))
        ++first;
    size_t last = first;
    while (last < middle.size() && IsDigit(middle[last]))
        ++last;
    if (last == first) return false;
    for (size_t i = last; i < middle.size(); ++i) {
        if (IsDigit(middle[i])) return false;
    }
    return true;
}

} // namespace

void SplitExtension(const std::string& name, std::string& stem, std::string& extension)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
        stem = name;
        extension.clear();
        return;
    }
    stem = name.substr(0, dot);
    extension = name.substr(dot + 1);
}

std::string DecoratedName(const std::string& name, int n)
{
    std::string stem, extension;
    SplitExtension(name, stem, extension);
    std::string out = stem + " " + kOpen + std::to_string(n) + kClose;
    if (!extension.empty()) out += "." + extension;
    return out;
}

std::string JoinPath(const std::string& base, const std::string& name)
{
    if (base.empty()) return name;
    std::string left = base;
    // Trailing slashes go, but a lone "/" stays so that the root can be told apart below: '/a//'
    // and 'b' give '/a/b'.
    while (left.size() > 1 && left.back() == '/')
        left.pop_back();
    if (name.empty()) return left;
    return left == "/" ? "/" + name : left + "/" + name;
}

std::string ParentPath(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.rfind('/');
    // A bare name such as 'a' has no folder and gives an empty text, while the root is its own
    // parent.
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string LastComponent(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p == "/") return p;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string CDisplayNames::Add(const std::string& name)
{
    std::string display = name;
    // Decorated names are checked too, since an item may really be called that: after 'a «2».txt'
    // and 'a.txt', another 'a.txt' becomes 'a «3».txt'.
    for (int n = 2; iUsed.count(display) != 0; ++n)
        display = DecoratedName(name, n);
    iUsed.insert(display);
    return display;
}

int CountItemsNamed(const std::vector<std::string>& displayNames, const std::string& name)
{
    std::string stem, extension;
    SplitExtension(name, stem, extension);
    const std::u16string prefix = Folded(stem + " " + kOpen);
    const std::u16string suffix = Folded(std::string(kClose) + (extension.empty() ? "" : "." + extension));
    // The plain name is not searched for, so even an empty list gives 1.
    int count = 1;
    for (const std::string& display : displayNames) {
        std::u16string folded = Folded(display);
        // Keeps the unsigned subtraction for the middle's length from wrapping below zero.
        if (folded.size() < prefix.size() + suffix.size()) continue;
        if (!PStringHasPrefix(folded, prefix) || !PStringHasSuffix(folded, suffix)) continue;
        std::u16string_view middle(folded);
        middle = middle.substr(prefix.size(), folded.size() - prefix.size() - suffix.size());
        if (IsOneNumber(middle)) ++count;
    }
    return count;
}

} // namespace gdrive
