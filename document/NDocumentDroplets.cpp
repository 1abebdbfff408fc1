// Droplet index names and the search for the droplet template's marker.
#include "NDocument.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "CCrc16.h"
#include "NAppHelp.h"

namespace {

constexpr size_t kNameLimit = 4096;
constexpr size_t kBlock = 65536;

uint16_t Crc16(const char* text, size_t length)
{
    CCrc16 crc(0);
    for (size_t i = 0; i < length; ++i)
        crc.Update(static_cast<uint8_t>(text[i]));
    return crc.GetValue();
}

} // namespace

std::string NDocument::GetIndexName(uint32_t t)
{
    char tail[16];
    std::snprintf(tail, sizeof tail, "%X#", t);
    const std::string rest = tail;
    char head[8];
    std::snprintf(head, sizeof head, "%4X", Crc16(rest.data(), rest.size()));
    return head + rest;
}

std::string NDocument::GetIndexName()
{
    return GetIndexName(static_cast<uint32_t>(std::time(nullptr)));
}

bool NDocument::CheckIndexName(const std::string& name)
{
    if (name.size() < 4 || name.size() >= kNameLimit) return false;
    for (unsigned char c : name)
        if (c >= 0x80 || c == 0) return false;
    // "%4X" as it was written: spaces first, then hexadecimal digits.
    const std::string head = name.substr(0, 4);
    size_t first = head.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(head.c_str() + first, &end, 16);
    if (end != head.c_str() + 4) return false;
    return value == Crc16(name.data() + 4, name.size() - 4);
}

std::string NDocument::SaveIndexForServer(const CServerInfo& server, const std::string& folder,
                                          const std::string& folderPath)
{
    const std::string uri = sObjectURIOf ? sObjectURIOf(server) : std::string();
    if (uri.empty()) return std::string();
    const std::string name = GetIndexName();
    NAppHelp::SaveDroplet(name, uri, folder, folderPath);
    return name;
}

std::function<std::string(const CServerInfo&)> NDocument::sObjectURIOf;

std::string NDocument::TemplateMarker()
{
    // Built here rather than kept as one literal, so that the program's own
    // file never holds the marker.
    std::string marker = "X-Tarvo-";
    marker += "Droplet";
    marker += "-Template=";
    marker += "1";
    return marker;
}

bool NDocument::IsTemplateInFile(int fd)
{
    const std::string marker = TemplateMarker();
    std::vector<char> block(kBlock);
    off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (start < 0) return false;
    off_t blockStart = start;
    size_t matched = 0; // bytes of the marker matched so far, kept across blocks
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got <= 0) return false;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = block[size_t(i)];
            while (matched > 0 && c != marker[matched]) {
                // Fall back to the longest prefix that is also a suffix.
                size_t k = matched - 1;
                while (k > 0 && marker.compare(0, k, marker, matched - k, k) != 0)
                    --k;
                matched = k;
            }
            if (c == marker[matched]) ++matched;
            if (matched == marker.size()) {
                ::lseek(fd, blockStart + i + 1 - off_t(marker.size()), SEEK_SET);
                return true;
            }
        }
        blockStart += got;
    }
}
