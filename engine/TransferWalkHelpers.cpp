/*
 * Supplies the upload code and the transfer walks with entry times, local sizes, packed resume
 * offsets, decision reports and the cached list of folder links. The two offset functions are raw
 * byte copies and exact inverses, so a field filled by one has to be read by the other and not as
 * a date.
 */
#include "TransferWalkHelpers.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "DBOfflineBrowser.h"
#include "ftp/ROzoClient.h"

UTCDateTime UnixTimeToUTCDateTime(time_t seconds)
{
    UTCDateTime out{};
    const int64_t since1904 = static_cast<int64_t>(seconds) + kUTCDateTimeUnixOffset;
    // Zero stands for no known time, so 1904-01-01 00:00:00 and anything earlier end up as that
    // value.
    if (since1904 <= 0) return out;
    out.highSeconds = static_cast<uint16_t>((static_cast<uint64_t>(since1904) >> 32) & 0xFFFF);
    out.lowSeconds = static_cast<uint32_t>(static_cast<uint64_t>(since1904) & 0xFFFFFFFFULL);
    return out;
}

bool ReadLocalDateAndSize(const char* path, UTCDateTime* date, uint64_t* size)
{
    *date = UTCDateTime{};
    *size = 0;
    struct stat st {};
    if (path == nullptr || stat(path, &st) != 0) return false;
    *date = UnixTimeToUTCDateTime(st.st_mtime);
    // Folders and special items still return true with their date, but with size 0.
    if (S_ISREG(st.st_mode)) *size = static_cast<uint64_t>(st.st_size);
    return true;
}

UTCDateTime OffsetToTimeField(uint64_t offset)
{
    UTCDateTime out{};
    static_assert(sizeof(out) == sizeof(offset));
    std::memcpy(static_cast<void*>(&out), &offset, sizeof(out));
    return out;
}

uint64_t TimeFieldToOffset(const UTCDateTime& time)
{
    uint64_t offset = 0;
    std::memcpy(&offset, &time, sizeof(offset));
    return offset;
}

void ReportConflictDecision(ROzoClient& client, FileInfoClass& entry)
{
    // Kept across the question, so the report leaves the client's buttons as they were.
    const uint32_t buttons = client.iQuestionButtons;
    client.Ask({FtpUploadConflict, WENX_BUTTONS_YES_CANCEL, &entry});
    client.iQuestionButtons = buttons;
}

void AppendFolderLink(ROzoClient& client, const char* folder, const char* linkName)
{
    DBOfflineBrowser* cache = client.iOffline.get();
    if (cache == nullptr || folder == nullptr || linkName == nullptr) return;
    const char* host = client.iHostName.Value != nullptr ? client.iHostName.Value : "";
    const char* user = client.iUserName.Value != nullptr ? client.iUserName.Value : "";
    FILE* file = cache->OpenSecondListingFile(host, user, folder, true);
    if (file == nullptr) {
        // CreateSecondListingFile takes no path, so the lookup that names host, user and folder
        // comes first.
        cache->LookupListingFile(host, user, folder, 1);
        file = cache->CreateSecondListingFile();
    }
    if (file == nullptr) return;
    // The new name goes after the links already listed.
    std::fseek(file, 0, SEEK_END);
    std::fprintf(file, "%s\n", linkName);
    cache->StoreSecondListing(file);
}
