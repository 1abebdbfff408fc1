/*
 * Walks a folder tree on a worker thread and puts matching items to the owner. The walker calls
 * ItemFound for what it meets, OnItem has IsHit test tags and then contents, and a hit is sent as
 * a question whose answer decides whether the walk goes on. File contents pass through one reused
 * buffer: FileContainsText fills it and carries the tail over, FindIn searches it. The search
 * settings and the buffer belong to the body while it runs, so they may be changed only between
 * runs.
 */
#include "CLocalFinder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kTagsAttribute = "user.xdg.tags";

// Byte-wise upper case of the C locale.
const std::array<unsigned char, 256>& UpperTable()
{
    // Bytes from 128 up map to themselves, so UTF-8 sequences stay whole and a converted text
    // keeps its length.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
        return t;
    }();
    return table;
}

// Bytes from 128 up and every ASCII byte but letters and digits are borders.
bool IsWordByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::u16string FoldedUTF8(std::string_view text)
{
    // Text that can't be converted gives an empty result, which TagsContainText passes over when
    // it is a tag.
    PStringRef s = PStringCreateWithUTF8(text);
    if (!s) return {};
    std::u16string out(*s);
    for (char16_t& c : out)
        c = PCharFoldCase(c);
    return out;
}

std::string Trimmed(std::string_view s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// Closes a descriptor when the scope ends.
struct SFd {
    int fd;
    ~SFd()
    {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

CLocalFinder::CLocalFinder() : CPortComm(WENX_PORT_LOCAL) {}

CLocalFinder::~CLocalFinder()
{
    // The body asks questions through this port: it must end first.
    StopAndWait();
}

void CLocalFinder::SetRootPath(const std::string& folder)
{
    iPath = folder;
}

void CLocalFinder::SetContentSearch(const char* text, bool caseSensitive, bool wholeWord, bool searchTags)
{
    if (text == nullptr) {
        iHasText = false;
        return;
    }
    iHasText = true;
    iCaseSensitive = caseSensitive;
    iWholeWord = wholeWord;
    iSearchTags = searchTags;
    iText = text;
    // File blocks go through the same table before the comparison, so both sides are in upper
    // case.
    if (!caseSensitive)
        for (char& c : iText)
            c = static_cast<char>(UpperTable()[static_cast<unsigned char>(c)]);
    iTextLength = static_cast<uint32_t>(iText.size());
    // The carry between two blocks is at most the text's length plus one border byte; a full block
    // must fit behind it.
    iBlock.assign(kBlockSize + iTextLength + 1, 0);
}

bool CLocalFinder::Start(const CString& namePattern, const uint8_t options[3])
{
    WaitForFinish(); // the fields below belong to the body until it ends
    iDone.Set(false);
    iNamePattern = namePattern;
    iIntoSubfolders = options[0] != 0;
    iIncludeHidden = options[1] != 0;
    iIntoPackages = options[2] != 0;
    if (CThread::Start(false)) return true;
    iDone.Set(true);
    return false;
}

std::string CLocalFinder::ResultText() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%u %u", iMatchedFiles, iMatchedFolders);
    return text;
}

int CLocalFinder::Run()
{
    iMatchedFiles = 0;
    iMatchedFolders = 0;
    // There are no packages here: only subfolders are entered.
    iWalker.Init(iNamePattern, &ItemFound, this, iIntoSubfolders, iIncludeHidden, iIntoPackages);
    iWalker.SetPatternAnywhere(iNamePattern);
    // Without a root nothing is walked, but the finished message below is still sent.
    if (!iPath.empty()) iWalker.EnumerateFolder(iPath.c_str());
    SendFinished();
    // iDone turns true only after SendFinished has returned.
    Finish();
    return 0;
}

bool CLocalFinder::ItemFound(void* finder, const char* item, bool isFolder)
{
    return static_cast<CLocalFinder*>(finder)->OnItem(item, isFolder);
}

bool CLocalFinder::OnItem(const char* item, bool isFolder)
{
    // A null item is the walker's poll between items.
    if (item == nullptr) return IsStopRequested();
    const size_t length = std::strlen(item);
    // Longer paths don't fit the hit buffer: they are neither tested nor counted.
    if (length > kHitPathSize - 2) return IsStopRequested();
    if (IsHit(item, isFolder)) {
        std::memcpy(iHitPath, item, length + 1);
        const SQuestion question{FtpFileFound, WENX_BUTTON_YES, std::string(iHitPath, length)};
        // An answer that ends the search returns before the counting below, so that last hit is
        // not counted.
        if (ForwardMsgAndWait(question, nullptr, nullptr) != WENX_ANSWER_REPLACE) return true;
    } else if (IsStopRequested()) {
        return true;
    }
    // Reached by hits and by items whose name matched but whose tags or contents did not; both
    // count.
    ++(isFolder ? iMatchedFolders : iMatchedFiles);
    return false;
}

bool CLocalFinder::IsHit(const char* item, bool isFolder)
{
    if (!iHasText) return true;
    if (iSearchTags) {
        // Tags come first: they spare reading the file, and they are the only way a folder can
        // match a text.
        const std::vector<std::string> tags = TagNames(item);
        if (!tags.empty() && TagsContainText(tags)) return true;
    }
    return !isFolder && FileContainsText(item);
}

std::vector<std::string> CLocalFinder::TagNames(const char* path)
{
    std::vector<std::string> tags;
    char value[4096];
    // Reads the attribute of a link itself, not of its target. A value larger than the buffer
    // makes the call fail, and the item then counts as having no tags.
    const ssize_t got = ::lgetxattr(path, kTagsAttribute, value, sizeof value);
    if (got <= 0) return tags;
    std::string_view rest(value, static_cast<size_t>(got));
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // Without a comma substr takes all that is left. "red, blue," gives "red" and "blue"; the
        // empty piece at the end is dropped.
        std::string tag = Trimmed(rest.substr(0, comma));
        if (!tag.empty()) tags.push_back(std::move(tag));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return tags;
}

bool CLocalFinder::TagsContainText(const std::vector<std::string>& tags) const
{
    if (iText.empty()) return false;
    const std::u16string text = FoldedUTF8(iText);
    for (const std::string& tag : tags) {
        const std::u16string name = FoldedUTF8(tag);
        // The tag is sought in the text, not the reverse: the text "red invoice" matches the tag
        // "Red", but the text "re" does not.
        if (!name.empty() && text.find(name) != std::u16string::npos) return true;
    }
    return false;
}

bool CLocalFinder::FileContainsText(const char* path)
{
    // As TagsContainText refuses an empty text too, a search for one yields no hits.
    if (iTextLength == 0) return false;
    // Regular files only: a pipe or a device would block or have effects.
    struct stat before {};
    if (::lstat(path, &before) != 0 || !S_ISREG(before.st_mode)) return false;
    // The path may name something else by now, so a link is refused, a pipe can't block the open,
    // and the type is checked again on the descriptor itself.
    SFd file{::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat opened {};
    if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    if (iBlock.size() < kBlockSize + iTextLength + 1) iBlock.assign(kBlockSize + iTextLength + 1, 0);
    unsigned char* buffer = iBlock.data();
    const size_t textLength = iTextLength;
    size_t carried = 0;  // bytes kept in front of the next block
    bool atStart = true; // buffer[0] is the file's first byte
    for (;;) {
        ssize_t got;
        do
            got = ::read(file.fd, buffer + carried, kBlockSize);
        while (got < 0 && errno == EINTR);
        if (got < 0) return false;
        // Only the new bytes are converted; the carried ones were done in their own round.
        if (!iCaseSensitive) {
            const auto& upper = UpperTable();
            for (ssize_t i = 0; i < got; ++i)
                buffer[carried + i] = upper[buffer[carried + i]];
        }
        const size_t length = carried + static_cast<size_t>(got);
        const bool atEnd = got == 0;
        // An occurrence ending at the buffer's end waits for the next block
        // (the byte after it decides a whole word), unless the file ends.
        const size_t limit = atEnd ? length : length - 1;
        if (FindIn(buffer, length, limit, atStart)) return true;
        // A stop is reported as no match; OnItem then asks for the stop flag itself.
        if (atEnd || IsStopRequested()) return false;
        // Keep every start not tried yet, and the byte before them.
        const size_t first = atStart ? 0 : 1;
        // With a text of 3 bytes and length 10, starts 0 to 6 have been tried, so 7 is pending.
        // Bytes 6 to 9 are kept: one border byte and the 3 that may begin a match.
        size_t pending = length >= textLength ? length - textLength : 0;
        if (pending < first) pending = first;
        const size_t keepFrom = pending > 0 ? pending - 1 : 0;
        // Stays true only while no start has been given up, as when the first reads are shorter
        // than the text.
        atStart = pending == 0;
        carried = length - keepFrom;
        // The kept bytes may overlap their new place, which memcpy doesn't allow.
        std::memmove(buffer, buffer + keepFrom, carried);
    }
}

bool CLocalFinder::FindIn(const unsigned char* buffer, size_t length, size_t limit, bool atStart) const
{
    const size_t textLength = iTextLength;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(iText.data());
    size_t from = atStart ? 0 : 1;
    while (from + textLength <= limit) {
        // Ending the range at limit rules out a match whose following byte isn't known yet.
        const void* at = ::memmem(buffer + from, limit - from, text, textLength);
        if (at == nullptr) return false;
        const size_t p = static_cast<size_t>(static_cast<const unsigned char*>(at) - buffer);
        if (!iWholeWord) return true;
        const bool borderBefore = p == 0 || !IsWordByte(buffer[p - 1]); // p is 0 only at the start
        const size_t end = p + textLength;
        // end reaches length only at the end of the file, where the missing byte counts as a
        // border.
        const bool borderAfter = end >= length || !IsWordByte(buffer[end]);
        if (borderBefore && borderAfter) return true;
        // Moves on by one byte, so overlapping occurrences are tried as well. For the whole word
        // "cat" in "concat cat", the match at 3 fails because of the "n" before it, and the one at
        // 7 succeeds.
        from = p + 1;
    }
    return false;
}
