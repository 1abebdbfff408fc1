// Fuzz target: listing text as a server might send it, cut into chunks and
// fed through the chunk splitter and the four listing parsers the way the
// raw listing reader does, plus the date and protection helpers and the
// reader of the other date forms.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "FileInfoClass.h"
#include "ListingDateReader.h"
#include "ListingParser.h"
#include "TextConversion.h"

namespace {

constexpr int32_t kBufferSize = 16384;

void FeedParsers(ListingParser& parser, CFileInfoList& list, char* line)
{
    if (!parser.ParseListing(line, &list)) {
        parser.iStyle = WENX_LIST_AUTO;
        if (parser.iStatus != FtpListLineErr) parser.iStatus = FtpNoErr;
    }
    // Each style's parser on its own, as the clients that fix the style call them.
    ListingParser single(parser.iSettings);
    CFileInfoList other;
    single.ParseUnixListingLine(line, &other);
    single.ParseMacListingLine(line, &other);
    single.ParseDosListingLine(line, &other);
    single.iStatus = FtpNoErr;
    single.ParseVmsListingLine(line, &other);
    single.ParseVmsListingLine(line, &other); // as the rest of a pending entry
    single.DetectListingStyle(line);
    ListingParser::VmsProtectionToString(line);
    // The other date forms from every column of the line.
    SLineToken tokens[32];
    size_t count = 0;
    for (const char* p = line; *p != 0 && count < 32;) {
        while (*p == ' ')
            ++p;
        const char* start = p;
        while (*p != 0 && *p != ' ')
            ++p;
        if (p > start) tokens[count++] = {start, static_cast<size_t>(p - start)};
    }
    for (size_t i = 0; i < count; ++i) {
        ListingDateReader::Read(tokens, count, i);
        ListingDateReader::MonthOfName(tokens[i].text, tokens[i].length);
    }
    SListingDate date;
    const size_t length = std::strlen(line);
    ListingParser::ParseListingDate(line, length, date, 1700000000);
    ListingParser::FixListingYear(date, 1700000000);
    MakeUTCDateTime(date);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 200000) return 0;
    // The first byte chooses the settings, the second the chunk length.
    SListingSettings settings;
    settings.showHidden = data[0] & 1;
    settings.showLinks = data[0] & 2;
    settings.percentDecode = data[0] & 4;
    settings.converter = (data[0] & 8) ? GetUTF8ReaderConverter() : nullptr;
    settings.systemType = (data[0] & 16) ? "UNIX Type: L8" : (data[0] & 32) ? "MACOS" : nullptr;
    settings.now = 1700000000 + (data[0] >> 6) * 86400 * 90;
    const size_t chunk = 1 + static_cast<size_t>(data[1]) * 97;
    data += 2;
    size -= 2;

    ListingParser parser(settings);
    CFileInfoList list;
    std::vector<char> buffer(kBufferSize + 1, 0);
    int32_t have = 0;
    size_t done = 0;
    auto onLine = [&](char* line) {
        FeedParsers(parser, list, line);
        return true;
    };
    while (done < size) {
        if (have >= kBufferSize) {
            buffer[kBufferSize] = 0;
            onLine(buffer.data());
            have = 0;
        }
        size_t n = size - done;
        if (n > chunk) n = chunk;
        if (n > static_cast<size_t>(kBufferSize - have)) n = static_cast<size_t>(kBufferSize - have);
        std::memcpy(buffer.data() + have, data + done, n);
        done += n;
        buffer[have + static_cast<int32_t>(n)] = 0;
        have = SplitListingChunk(buffer.data(), have, have + static_cast<int32_t>(n), onLine);
        if (have < 0) return 0;
    }
    if (have > 0) {
        buffer[have] = 0;
        onLine(buffer.data());
    }
    // Every entry a line produced is a name of one path component.
    FileInfoClass* entry = nullptr;
    for (int32_t i = 0; list.GetNext(&entry, &i);) {
        const std::string name = entry->iName.Value ? entry->iName.Value : "";
        if (name.empty() || name == "." || name == ".." ||
            !IsAcceptableListedName(name, (entry->iAttrib & WENX_ATTR_LINK) != 0))
            __builtin_trap();
    }
    if (parser.iParentDate.year != -1) list.SetParentEntryTime(parser.iParentDate);
    return 0;
}
