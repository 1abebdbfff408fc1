#include "CGDrive.h"

#include "GDriveNames.h"
#include "GoogleJson.h"
#include "GoogleSettings.h"
#include "IsoDuration.h"

#include "DBOfflineBrowser.h"
#include "EClientKind.h"
#include "EngineUtils.h"
#include "FileSystemHelpers.h"
#include "HistoryEvents.h"
#include "PropertyList.h"
#include "TraceStyles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

using tarvo::foundation::PropertyValue;

namespace {

const char* Text(const char* text)
{
    return text ? text : "";
}

double WallSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

constexpr uint64_t kMarkerThreshold = 3000000;

} // namespace

CGDrive::CGDrive()
{
    SetCurrentPathUtf8("/");
}

CGDrive::~CGDrive()
{
    if (iPartner) iPartner->setIClient(nullptr);
    Disconnect(true);
}

int32_t CGDrive::GetProtocolKind()
{
    return CLIENT_KIND_GDRIVE;
}

bool CGDrive::Connect(int socket)
{
    iHostName = GoogleSettings().driveHost.c_str();
    return CBaseClient::Connect(socket);
}

bool CGDrive::Disconnect(bool wait)
{
    const bool ok = CGoogleClient::Disconnect(wait);
    iConverter.reset();
    return ok;
}

bool CGDrive::CreateServicePartner()
{
    auto partner = std::make_shared<NGDrive>(this);
    AdoptPartner(partner);
    iConverter = std::make_unique<NGooglePathConv>(partner.get());
    return iPartner != nullptr;
}

std::string CGDrive::MakeServicePath(const char* path)
{
    return path && *path ? std::string(path) : std::string("/");
}

std::string CGDrive::CurrentPath() const
{
    return iServicePath.empty() ? std::string("/") : iServicePath;
}

// ---------------------------------------------------------------- helpers

std::optional<std::string> CGDrive::IdOf(const std::string& path, bool* cache)
{
    if (!iConverter) return std::nullopt;
    return iConverter->IdentifierForPath(path, nullptr, cache);
}

bool CGDrive::Request(const std::function<void(uint64_t)>& send)
{
    if (!Drive()) return false;
    const uint64_t generation = BeginPartnerRequest();
    send(generation);
    return WaitForPartner();
}

bool CGDrive::RequestWithRetry(const std::string& path, std::string& id, bool& cache, const Send& send)
{
    bool ok = Request([&](uint64_t generation) { send(generation, id); });
    if (!ok && cache && iLastError == FtpReplyErr && Drive() && Drive()->iErrorCode() == 404) {
        cache = false;
        std::optional<std::string> fresh =
            iConverter ? iConverter->IdentifierForPath(path, nullptr, &cache) : std::nullopt;
        if (fresh && !fresh->empty()) {
            id = *fresh;
            ok = Request([&](uint64_t generation) { send(generation, id); });
        }
    }
    return ok;
}

bool CGDrive::FailWith(const std::string& text)
{
    iLastError = FtpReplyErr;
    iReply.Parse(text.c_str());
    return false;
}

void CGDrive::Record(const std::string& path, int32_t command, bool ok, double start, double end)
{
    std::string status = Drive() ? PartnerErrorText() : std::string();
    if (status.empty()) status = ok ? "Done" : "Error";
    RecordHistoryEvent(iHostName.Value, iUserName.Value, path.c_str(), command, ok ? 1 : 0, status.c_str(),
                       start, end);
}

void CGDrive::DropCachedFolders(const std::string& path)
{
    if (iOffline) iOffline->RemoveFolders(iHostName.Value, iUserName.Value, path.c_str());
}

// ---------------------------------------------------------------- listing

bool CGDrive::GetListing(CFileInfoList* list, const char*, bool cacheAllowed)
{
    CFileInfoList* target = list ? list : &iListing;
    target->RemoveAll();
    iResultText = iCurrentDir;
    if (iOffline) {
        const bool wanted = (!list && iParam1 == "O") || cacheAllowed;
        FILE* cached = iOffline->OpenListingFile(iHostName.Value, iUserName.Value, iCurrentDir.Value);
        if (cached && wanted) {
            if (ListRaw(true, target, cached, nullptr, nullptr)) return true;
            target->RemoveAll();
        } else if (cached) {
            iOffline->RemoveFolder(cached);
            DropCachedFolders(Text(iCurrentDir.Value));
        }
    }
    return ListRaw(false, target, nullptr, nullptr, nullptr);
}

bool CGDrive::ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char*, const char*)
{
    CFileInfoList* target = list ? list : &iListing;
    if (!iConverter) {
        if (file) std::fclose(file);
        return FailWith("Not connected to Google Drive.");
    }
    std::shared_ptr<NGooglePathList> nodes = iConverter->iItems;
    std::optional<std::string> id;
    bool cache = true;
    if (IsServiceRootPath(iServicePath)) {
        iConverter->iPath = "/";
        SetCurrentPathUtf8("/");
        iListingSubfolder = false;
        id = "/";
    } else {
        id = iConverter->IdentifierForPath(CurrentPath(), iListingSubfolder ? &nodes : nullptr, &cache);
    }
    const std::string current = CurrentPath();
    if (fromFile && file && id) {
        const bool read = ReadOfflineListing(target, file);
        std::fclose(file);
        if (!read) {
            target->RemoveAll();
            target->Add(
                new FileInfoClass("..", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, nullptr, nullptr));
            return false;
        }
        if (!iListingSubfolder) {
            iConverter->iPath = current;
            iConverter->iIdentifier = *id == "/" ? "root" : *id;
            nodes = iConverter->iItems;
        }
        if (nodes) {
            nodes->clear();
            for (SFileInfo* n = target->iList; n; n = n->iNext) {
                if (std::strcmp(Text(n->iEntry->iName.Value), "..") == 0) continue;
                nodes->push_back(NGooglePath::GooglePathWithName(PStringToUTF8(n->iEntry->iCName.Get()),
                                                                 Text(n->iEntry->iUser.Value)));
            }
        }
        return true;
    }
    if (file) std::fclose(file);
    FILE* cacheFile = nullptr;
    if (id) {
        TraceFormat(WENX_TRACE_COMMAND, "LIST %s\r", current.c_str());
        if (iOffline) {
            iOffline->LookupListingFile(iHostName.Value, iUserName.Value, current.c_str(), 0);
            cacheFile = iOffline->CreateListingFile();
        }
    }
    if (!id) {
        const std::string text = current + "\nCan't find the folder identifier.";
        if (iLastError != FtpDiscErr) SetCurrentPathUtf8("/");
        return FailWith(text);
    }
    std::string folderId = *id;
    const bool ok =
        RequestWithRetry(current, folderId, cache, [this](uint64_t generation, const std::string& folder) {
            Drive()->GetListingForFolder(generation, folder);
        });
    if (!ok) {
        if (folderId == "/" && iLastError == FtpNoErr) iLastError = FtpConnErr;
        TraceFormat(WENX_TRACE_FAILURE, "ERROR %s\r", PartnerErrorText().c_str());
        if (cacheFile) iOffline->RemoveFolder(cacheFile);
        return false;
    }
    if (!iListingSubfolder) {
        iConverter->iPath = current;
        iConverter->iIdentifier = folderId == "/" ? "root" : folderId;
        nodes = iConverter->iItems;
    }
    FillListing(target, current, folderId, nodes);
    if (cacheFile) {
        if (WriteOfflineListing(target, cacheFile))
            iOffline->StoreListing(cacheFile);
        else
            iOffline->RemoveFolder(cacheFile);
    }
    return true;
}

bool CGDrive::FillListing(CFileInfoList* target, const std::string& current, const std::string&,
                          const std::shared_ptr<NGooglePathList>& nodes)
{
    const google::SGDriveFileList list = Drive()->fileList();
    TraceItemCount(static_cast<uint32_t>(list.files.size()), true);
    if (nodes) nodes->clear();
    const std::string base = IsServiceRootPath(current) ? std::string("/") : current;
    gdrive::CDisplayNames names;
    std::vector<std::pair<std::string, std::string>> decorated;
    for (const google::SGDriveFile& item : list.files) {
        if (item.trashed || item.id.empty()) continue;
        const std::string display = names.Add(item.name);
        if (display.empty()) continue;
        const bool isDecorated = gdrive::CDisplayNames::IsDecorated(display, item.name);
        UTCDateTime time{};
        int64_t seconds = 0;
        uint16_t fraction = 0;
        if (google::ParseRfc3339(item.modifiedTime, seconds, fraction))
            time = UTCDateTimeFromUnixSeconds(seconds, fraction);
        auto* entry = new FileInfoClass(display.c_str(), item.size, item.IsFolder() ? WENX_ATTR_FOLDER : 0,
                                        PStringCreateWithUTF8(display), time, item.id.c_str(),
                                        isDecorated ? item.name.c_str() : nullptr);
        if (!item.webViewLink.empty()) entry->SetPath(item.webViewLink.c_str());
        target->Add(entry);
        if (nodes) nodes->push_back(NGooglePath::GooglePathWithName(display, item.id));
        if (isDecorated) decorated.emplace_back(gdrive::JoinPath(base, display), item.id);
    }
    iConverter->SetDuplicateNames(base, decorated);
    return true;
}

// ------------------------------------------------------- folder commands

bool CGDrive::MakeDir(const char* name)
{
    const std::string folderName = name ? name : Text(iParam1.Value);
    const std::string path = gdrive::JoinPath(CurrentPath(), folderName);
    TraceFormat(WENX_TRACE_COMMAND, "MKDIR %s\r", path.c_str());
    if (folderName.empty()) {
        Trace("ERROR\r", WENX_TRACE_FAILURE);
        return false;
    }
    const double start = WallSeconds();
    bool cache = true;
    std::optional<std::string> parent = IdOf(CurrentPath(), &cache);
    if (!parent) return FailWith("Can't find the parent folder.");
    std::string parentId = *parent;
    bool ok =
        RequestWithRetry(CurrentPath(), parentId, cache, [&](uint64_t generation, const std::string& folder) {
            Drive()->CreateFolder(generation, folderName, folder == "/" ? "root" : folder);
        });
    if (ok) {
        const std::string made = Drive()->file().id;
        if (iMakeDirForUpload) DeleteItemsWithName(path, parentId, made);
        iConverter->AddIdentifier(made, path);
    }
    Record(gdrive::JoinPath(Text(iCurrentDir.Value), folderName), WENX_CMD_MKDIR, ok, start, start);
    TraceCommandResult(ok);
    return ok;
}

bool CGDrive::DeleteList()
{
    if (!iParamList || !iCurrentDir.Value || !*iCurrentDir.Value || iParamList->IsEmpty()) return false;
    std::vector<std::string> ids;
    std::vector<std::string> missing;
    std::string onePath;
    for (SFileInfo* node = iParamList->iList; node && !IsStopRequested(); node = node->iNext) {
        FileInfoClass* entry = node->iEntry;
        const std::string name = Text(entry->iName.Value);
        if (name.empty()) continue;
        const std::string path = gdrive::JoinPath(CurrentPath(), name);
        std::optional<std::string> id = IdOf(path);
        if (!id) {
            missing.push_back(name);
            continue;
        }
        if (iOffline)
            DropCachedFolders((entry->iAttrib & WENX_ATTR_FOLDER) ? path : gdrive::ParentPath(path));
        TraceFormat(WENX_TRACE_COMMAND, "DEL %s\r", name.c_str());
        SendStatusText(WENX_MSG_STATUS,
                       entry->iCName.HasString() ? entry->iCName.Get() : PStringCreateWithUTF8(name));
        ids.push_back(*id);
        onePath = gdrive::JoinPath(Text(iCurrentDir.Value), name);
    }
    const double start = WallSeconds();
    bool ok = ids.empty() || Request([&](uint64_t generation) { Drive()->RemoveItems(generation, ids); });
    const double end = WallSeconds();
    if (!ids.empty())
        Record(ids.size() == 1 ? onePath : std::to_string(ids.size()) + " selected items", WENX_CMD_REMOVE,
               ok, start, end);
    if (ok && !missing.empty()) {
        // Items the converter could not name were not moved to the trash.
        std::string text = "Can't find the item identifier of:";
        for (const std::string& name : missing)
            text += "\n" + name;
        ok = FailWith(text);
    }
    TraceCommandResult(ok);
    ClearCommandParameters();
    return ok;
}

bool CGDrive::Rename(const char* oldName, const char* newName)
{
    if (!GetRenameNames(oldName != nullptr && newName != nullptr)) return iLastError == FtpFileExistErr;
    const std::string from = oldName ? oldName : Text(iParam1.Value);
    const std::string to = gdrive::LastComponent(newName ? newName : Text(iParam2.Value));
    TraceFormat(WENX_TRACE_COMMAND, "REN %s to %s\r", from.c_str(), to.c_str());
    const std::string path = gdrive::JoinPath(CurrentPath(), from);
    bool cache = true;
    std::optional<std::string> id = IdOf(path, &cache);
    if (!id) return FailWith("Can't find the renamed item.");
    std::string itemId = *id;
    const double start = WallSeconds();
    const bool ok = RequestWithRetry(path, itemId, cache, [&](uint64_t generation, const std::string& item) {
        Drive()->RenameItem(generation, item, to);
    });
    if (ok) iConverter->RenameItemPath(path, to);
    Record(path + " --> " + to, WENX_CMD_RENAME, ok, start, WallSeconds());
    TraceCommandResult(ok);
    if (ok && iOffline) {
        DropCachedFolders(path);
        DropCachedFolders(gdrive::ParentPath(path));
    }
    return ok;
}

bool CGDrive::MoveList()
{
    if (!iParamList || iParamList->IsEmpty()) return false;
    const std::string target = Text(iParamList->iList->iEntry->iName.Value);
    if (target.empty()) return false;
    std::optional<std::string> targetId = IdOf(target);
    if (!targetId) return FailWith("Can't find the target folder.");
    std::vector<std::string> ids;
    for (SFileInfo* node = iParamList->iList->iNext; node && !IsStopRequested(); node = node->iNext) {
        FileInfoClass* entry = node->iEntry;
        const std::string name = Text(entry->iName.Value);
        if (name.empty()) continue;
        SendStatusText(WENX_MSG_STATUS,
                       entry->iCName.HasString() ? entry->iCName.Get() : PStringCreateWithUTF8(name));
        const std::string path = gdrive::JoinPath(CurrentPath(), name);
        std::optional<std::string> id = IdOf(path);
        TraceFormat(WENX_TRACE_COMMAND, "MOVE %s to %s\r", path.c_str(), target.c_str());
        if (!id) {
            ClearCommandParameters();
            return FailWith("Can't find the moved item " + name + ".");
        }
        ids.push_back(*id);
        if (iOffline) DropCachedFolders(gdrive::ParentPath(path));
    }
    const std::string folder = *targetId == "/" ? "root" : *targetId;
    const bool ok =
        !ids.empty() && Request([&](uint64_t generation) { Drive()->MoveItems(generation, ids, folder); });
    if (iOffline) DropCachedFolders(target[0] == '/' ? target : gdrive::JoinPath(CurrentPath(), target));
    TraceCommandResult(ok);
    ClearCommandParameters();
    return ok;
}

bool CGDrive::GetInfo()
{
    if (!iParamList || !iCurrentDir.Value || !*iCurrentDir.Value || iParamList->IsEmpty()) return false;
    std::vector<std::string> ids;
    for (SFileInfo* node = iParamList->iList; node && !IsStopRequested(); node = node->iNext) {
        const std::string name = Text(node->iEntry->iName.Value);
        if (name.empty()) continue;
        if (std::optional<std::string> id = IdOf(gdrive::JoinPath(CurrentPath(), name))) ids.push_back(*id);
    }
    Trace("GET INFO\r", WENX_TRACE_COMMAND);
    const bool ok = Request([&](uint64_t generation) { Drive()->GetInfoOfItems(generation, ids); });
    iInfoData.reset();
    if (ok) {
        PropertyValue array = PropertyValue::MakeArray();
        for (const google::SGDriveFile& item : Drive()->infos()) {
            std::string owners;
            for (const google::SGDriveOwner& owner : item.owners)
                owners += owner.displayName + "<" + owner.emailAddress + "> ";
            int64_t seconds = 0;
            uint16_t fraction = 0;
            double created = google::ParseRfc3339(item.createdTime, seconds, fraction)
                                 ? static_cast<double>(seconds)
                                 : WallSeconds();
            PropertyValue::Dictionary info = {{"id", PropertyValue::String(item.id)},
                                              {"webLink", PropertyValue::String(item.webViewLink)},
                                              {"thumbLink", PropertyValue::String(item.thumbnailLink)},
                                              {"created", PropertyValue::Date(created - 978307200.0)},
                                              {"owners", PropertyValue::String(owners)}};
            array.MutableArray().push_back(PropertyValue::MakeDictionary(std::move(info)));
        }
        iInfoData = std::make_shared<PropertyValue>(std::move(array));
    }
    TraceCommandResult(ok);
    ClearCommandParameters();
    return ok;
}

// ------------------------------------------------------------- transfers

bool CGDrive::DownloadFirstOfList()
{
    if (iConverter && GetTimeSeconds() - iLastTransferEnd > kCacheSeconds) iConverter->ClearCache();
    const bool ok = ROzoClient::DownloadFirstOfList();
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
        shown.push_back(node->iEntry->iCName.HasString() ? PStringToUTF8(node->iEntry->iCName.Get())
                                                         : std::string(Text(node->iEntry->iName.Value)));
    const int count = gdrive::CountItemsNamed(shown, Text(remoteName));
    if (count < 2) return 2;
    iLastError = FtpAborArr;
    iQuestionButtons = 3;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "There are %d items with name \"%s\"\nAll items will be replaced (removed) by the new %s",
                  count, Text(remoteName), isFolder ? "folder" : "file.");
    const uint32_t answer = Ask({FtpAborArr, 3, MakeCFString(text)});
    return answer == 2 ? -1 : 2;
}

bool CGDrive::UploadFileWithPermissions(const char* localPath, const PStringRef& displayName,
                                        const char* remoteName, bool moreItems, uint64_t offset, bool quiet,
                                        const char* messageName, FileInfoClass* entry)
{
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
    const std::string folderId = *folder == "/" ? "root" : *folder;
    iItemBytesDone = 0;
    const bool several = iSizesKnown || iHistory;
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
    if (ok && iUploadEntry && (iUploadEntry->iAttrib & WENX_ATTR_REPLACE)) {
        made = Drive()->file().id;
        replaced = DeleteItemsWithName(
            gdrive::JoinPath(CurrentPath(), gdrive::LastComponent(Text(localPath))), folderId, made);
    }
    TraceCommandResult(ok);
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
    if (iFoldersCounted == 0) {
        iBytesTotal = static_cast<double>(size);
        iLastError = FtpSetSize;
        CFileInfoList sizes;
        sizes.Add(new FileInfoClass());
        sizes.Add(new FileInfoClass("", size, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
        if (Ask({FtpSetSize, 0, &sizes}) == 2) return false;
        iLastError = FtpNoErr;
    }
    // The item is named before anything local is touched.
    bool cache = true;
    std::optional<std::string> id = IdOf(Text(remoteName), &cache);
    if (!id) return FailWith("Can't find the downloaded item.");
    std::string itemId = *id;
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
    const bool failed = !ok || !closed || iFileBytesDone != size;
    ReceiveFileData(path.c_str(), Text(remoteName), size, failed, 0, false, permText, remoteTime, moreItems);
    TraceCommandResult(ok && !failed);
    if (failed) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && st.st_size == 0) unlink(path.c_str());
    }
    return ok && !failed;
}
