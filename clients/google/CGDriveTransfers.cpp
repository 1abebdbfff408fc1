/*
 * Moves single files to and from Google Drive and settles what happens to items of the same name.
 * Paths become identifiers first, as the partner's requests name items by id, and both list
 * commands drop the remembered ids after a pause. An upload adds its new item and only then
 * removes older ones of that name, so a failed upload leaves them in place. A download checks the
 * item before the local file is opened and needs the full byte count to succeed.
 */
#include "CGDrive.h"

#include "GDriveNames.h"

#include "EngineUtils.h"
#include "FileSystemHelpers.h"
#include "TraceStyles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

const char* Text(const char* text)
{
    return text ? text : "";
}

// Downloads above this size carry the in-progress marker.
constexpr uint64_t kMarkerThreshold = 3000000;

} // namespace

// ------------------------------------------------------------- transfers

bool CGDrive::DownloadFirstOfList()
{
    // With the last transfer ended at 100 s, a start at 108 s keeps the remembered ids and one at
    // 111 s drops them, so items changed elsewhere meanwhile are looked up afresh.
    if (iConverter && GetTimeSeconds() - iLastTransferEnd > kCacheSeconds) iConverter->ClearCache();
    const bool ok = ROzoClient::DownloadFirstOfList();
    // Stamped after the transfer, so that a long one does not use up the pause; UploadFirstOfList
    // shares the stamp.
    iLastTransferEnd = GetTimeSeconds();
    return ok;
}

bool CGDrive::UploadFirstOfList()
{
    if (iConverter && GetTimeSeconds() - iLastTransferEnd > kCacheSeconds) iConverter->ClearCache();
    const bool ok = ROzoClient::UploadFirstOfList();
    iLastTransferEnd = GetTimeSeconds();
    return ok;
}

int32_t CGDrive::TransferEntry(CFileInfoList* remoteListing, char* remoteName, bool isFolder,
                               bool* createFolder, uint64_t localSize, UTCDateTime localDate,
                               uint64_t* resumeOffset, bool moreItems, bool serverCopy)
{
    const int32_t result =
        ROzoClient::TransferEntry(remoteListing, remoteName, isFolder, createFolder, localSize, localDate,
                                  resumeOffset, moreItems, serverCopy);
    if (result != 2 || !remoteListing || remoteListing->IsEmpty()) return result;
    std::vector<std::string> shown;
    for (SFileInfo* node = remoteListing->iList; node; node = node->iNext)
        shown.push_back(node->iEntry->HasDisplayName() ? PStringToUTF8(node->iEntry->DisplayName().Get())
                                                       : std::string(Text(node->iEntry->iName.Value)));
    const int count = gdrive::CountItemsNamed(shown, Text(remoteName));
    // Three items named a.txt give 3 and lead to the question below; a single match leaves the
    // base's 2 as it is.
    if (count < 2) return 2;
    iLastError = FtpAborArr;
    iQuestionButtons = 3;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "There are %d items with name \"%s\"\nAll items will be replaced (removed) by the new %s",
                  count, Text(remoteName), isFolder ? "folder" : "file.");
    const uint32_t answer = Ask({FtpAborArr, 3, MakeCFString(text)});
    // Answer 2 turns the result into -1; any other answer keeps 2.
    return answer == 2 ? -1 : 2;
}

bool CGDrive::UploadFileWithPermissions(const char* localPath, const PStringRef& displayName,
                                        const char* remoteName, bool moreItems, uint64_t offset, bool quiet,
                                        const char* messageName, FileInfoClass* entry)
{
    // StoreFile has no entry parameter, so the entry waits here during the base call. Clearing it
    // afterwards keeps a later StoreFile from reading an outdated replace mark.
    iUploadEntry = entry;
    const bool ok = ROzoClient::UploadFileWithPermissions(localPath, displayName, remoteName, moreItems,
                                                          offset, quiet, messageName, entry);
    iUploadEntry = nullptr;
    return ok;
}

bool CGDrive::StoreFile(const char* localPath, const PStringRef&, char* remoteName, uint64_t)
{
    TraceFormat(WENX_TRACE_COMMAND, "PUT %s\r", Text(remoteName));
    SendStatusText(WENX_MSG_STATUS, PStringCreateWithUTF8(Text(remoteName)));
    std::optional<std::string> folder = IdOf(CurrentPath());
    if (!folder) return FailWith("Can't find the upload folder on remote.");
    // IdOf can give "/" for the top folder, which the Drive API knows by the alias root.
    const std::string folderId = *folder == "/" ? "root" : *folder;
    iItemBytesDone = 0;
    const bool several = iSizesKnown || iHistory;
    // The callback gets running totals but ReportProgress takes steps: totals of 5000 and then
    // 8000 report 5000 and 3000. A total that does not grow reports nothing, which also keeps the
    // unsigned difference from wrapping.
    auto sent = std::make_shared<uint64_t>(0);
    bool ok = Request([&](uint64_t generation) {
        Drive()->UploadFile(generation, Text(localPath), folderId,
                            [this, sent, several](uint64_t done, uint64_t total) {
                                if (done > *sent) {
                                    ReportProgress(static_cast<int32_t>(done - *sent), total, several);
                                    *sent = done;
                                }
                            });
    });
    bool replaced = true;
    std::string made;
    // Runs after the upload because the new item's id is needed as the one to keep.
    if (ok && iUploadEntry && (iUploadEntry->iAttrib & WENX_ATTR_REPLACE)) {
        made = Drive()->file().id;
        replaced = DeleteItemsWithName(
            gdrive::JoinPath(CurrentPath(), gdrive::LastComponent(Text(localPath))), folderId, made);
    }
    TraceCommandResult(ok);
    // The new copy is in place by now, so failing to remove the old items is traced with its id
    // but does not fail the upload.
    if (ok && !replaced)
        TraceFormat(WENX_TRACE_COMMAND,
                    "Can't overwrite existing file(s). A new copy was created with id %s.\r", made.c_str());
    if (ok) ReportProgress(-1, 0, several);
    return ok;
}

bool CGDrive::DeleteItemsWithName(const std::string& path, const std::string& folderId,
                                  const std::string& keep)
{
    const std::string name = gdrive::LastComponent(path);
    if (!Request([&](uint64_t generation) { Drive()->GetFileIdsWithName(generation, name, folderId); }))
        return false;
    std::vector<std::string> ids;
    bool found = false;
    for (const google::SGDriveFile& item : Drive()->fileList().files) {
        if (item.id == keep)
            found = true;
        else if (!item.id.empty())
            ids.push_back(item.id);
    }
    // Nothing is deleted unless the listing shows the new item too. With keep = C, a listing of A,
    // B and C deletes A and B, while A and B alone return false.
    if (!found) return false;
    if (!ids.empty() && !Request([&](uint64_t generation) { Drive()->DeleteItems(generation, ids); }))
        return false;
    iConverter->RemoveReferencesToPath(path);
    if (iOffline) DropCachedFolders(gdrive::ParentPath(path));
    return true;
}

bool CGDrive::RetrieveFile(const char* remoteName, const PStringRef& localName, const PStringRef& localFolder,
                           const char* permText, uint64_t size, bool moreItems, UTCDateTime remoteTime,
                           const char*, bool replace, bool)
{
    TraceFormat(WENX_TRACE_COMMAND, "GET %s\r", Text(remoteName));
    if (ItemSizeToAnnounce()) {
        iBytesTotal = static_cast<double>(size);
        iLastError = FtpSetSize;
        CFileInfoList sizes;
        sizes.Add(std::make_unique<FileInfoClass>());
        sizes.Add(std::make_unique<FileInfoClass>("", size, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
        if (Ask({FtpSetSize, 0, &sizes}) == 2) return false;
        iLastError = FtpNoErr;
    }
    // The item is named before anything local is touched.
    bool cache = true;
    std::optional<std::string> id = IdOf(Text(remoteName), &cache);
    if (!id) return FailWith("Can't find the downloaded item.");
    std::string itemId = *id;
    // RequestWithRetry may swap a remembered id for a fresh one in itemId, which is why the
    // download below uses itemId and not *id.
    if (!RequestWithRetry(Text(remoteName), itemId, cache,
                          [this](uint64_t generation, const std::string& item) {
                              Drive()->CheckDownloadable(generation, item);
                          })) {
        TraceCommandResult(false);
        return false;
    }
    bool resume = false;
    CStringPath target(static_cast<const char*>(nullptr));
    const int32_t opened =
        OpenLocalFile(localName, localFolder, target, moreItems, size, remoteTime, &resume, &replace);
    if (opened < 0) return false;
    if (opened == 0) return true;
    const std::string path = Text(target.GetFSPath());
    FILE* local = OpenLocalFileForResume(path.c_str(), moreItems);
    if (!local) return false;
    // The sink works on a bare descriptor, and the duplicate stays open when fclose closes the
    // original. Cutting the file to 0 bytes removes old content, since DownloadItem is given no
    // offset to resume from.
    const int fd = dup(fileno(local));
    std::fclose(local);
    if (fd < 0 || ftruncate(fd, 0) != 0) {
        if (fd >= 0) close(fd);
        iLastError = FtpFileWriteErr;
        return false;
    }
    auto sink = std::make_shared<CDownloadSink>(fd);
    SendStatusText(WENX_MSG_STATUS, PStringCreateWithUTF8(gdrive::LastComponent(path)));
    const bool several = iSizesKnown || iHistory;
    const bool big = size > kMarkerThreshold;
    iItemBytesDone = 0;
    iLastCheck = 0;
    iLastError = FtpNoErr;
    iFileBytesDone = 0;
    Trace("Scanning for viruses...\r", WENX_TRACE_SUCCESS);
    if (big) SetDownloadProgressMarker(path.c_str(), 0);
    auto state = std::make_shared<std::pair<uint64_t, double>>(0, 0.0);
    const bool ok = Request([&](uint64_t generation) {
        Drive()->DownloadItem(
            generation, itemId, sink, [this, state, size, several, big, path](uint64_t done, uint64_t) {
                if (done <= state->first) return;
                ReportProgress(static_cast<int32_t>(done - state->first), size, several);
                state->first = done;
                const double fraction =
                    size > 0 ? static_cast<double>(done) / static_cast<double>(size) : 1.0;
                // The marker moves in steps of at least a tenth: for 10,000,000 bytes, a mark at
                // 1,200,000 (0.12) is followed by the next at about 2,200,000.
                if (fraction - state->second >= 0.1) {
                    state->second = fraction;
                    if (big) SetDownloadProgressMarker(path.c_str(), fraction);
                    if (iDownloadingFolder && iFolderMarkerTotal > 0)
                        SetDownloadProgressMarker(Text(iFolderMarkerPath.GetFSPath()),
                                                  iBytesDone / static_cast<double>(iFolderMarkerTotal));
                }
            });
    });
    const bool closed = sink->Close();
    if (big) ClearDownloadProgressMarker(path.c_str());
    iFileBytesDone = sink->Bytes();
    if (!closed) iLastError = FtpFileWriteErr;
    // A transfer without an error still fails when the byte count differs, as with 4990 bytes
    // received of 5000.
    const bool failed = !ok || !closed || iFileBytesDone != size;
    ReceiveFileData(path.c_str(), Text(remoteName), size, failed, 0, false, permText, remoteTime, moreItems);
    TraceCommandResult(ok && !failed);
    if (failed) {
        struct stat st {};
        // An empty file left by a failure is removed; one with some bytes stays.
        if (stat(path.c_str(), &st) == 0 && st.st_size == 0) unlink(path.c_str());
    }
    return ok && !failed;
}
