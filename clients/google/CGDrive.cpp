/*
 * Carries out the engine's file commands on Google Drive, where the engine names items by path and
 * the service by identifier. A command resolves its paths through iConverter, hands the request to
 * the partner through Request or RequestWithRetry, waits for its end and then reads the partner's
 * result. A listing feeds the converter: it stores the shown names with their identifiers, so that
 * later commands can resolve them. Deleting, renaming and moving also drop stored listings from
 * iOffline. CreateServicePartner has to run first, because without a partner and converter the
 * commands fail.
 */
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

// Turns null into "", since building a std::string from a null pointer is undefined.
const char* Text(const char* text)
{
    return text ? text : "";
}

// Wall clock time with fractions of a second, as the history events take it. It can jump when the
// system clock is set, so don't use it to time waits.
double WallSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

CGDrive::CGDrive()
{
    SetCurrentPathUtf8("/");
}

CGDrive::~CGDrive()
{
    // The partner is held by shared pointer and can outlive this object, so its way back to the
    // client is cut before the teardown starts.
    if (iPartner) iPartner->setIClient(nullptr);
    // In a destructor this call reaches CGDrive's own Disconnect, so the converter is released
    // here too.
    Disconnect(true);
}

int32_t CGDrive::GetProtocolKind()
{
    return CLIENT_KIND_GDRIVE;
}

bool CGDrive::Connect(int socket)
{
    // Set before the base class connects; the offline listings and the history events are filed
    // under this host name.
    iHostName = GoogleSettings().driveHost.c_str();
    return CBaseClient::Connect(socket);
}

bool CGDrive::Disconnect(bool wait)
{
    const bool ok = CGoogleClient::Disconnect(wait);
    // The converter was built on a raw pointer to the partner, so it ends with the connection.
    // From here on IdOf gives no value and ListRaw answers that there is no connection.
    iConverter.reset();
    return ok;
}

bool CGDrive::CreateServicePartner()
{
    // The converter gets only the raw pointer, so the partner has to be adopted first and must
    // stay alive as long as iConverter does.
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
    // A missing converter looks like a path that can't be resolved, so callers need just one test.
    // The cache flag then keeps the value the caller gave it.
    if (!iConverter) return std::nullopt;
    return iConverter->IdentifierForPath(path, nullptr, cache);
}

// Makes an asynchronous partner call look synchronous: open a request, send it under its
// generation number, block until it ends. send runs before this returns, so the lambdas may
// capture the caller's locals by reference.
bool CGDrive::Request(const std::function<void(uint64_t)>& send)
{
    if (!Drive()) return false;
    const uint64_t generation = BeginPartnerRequest();
    send(generation);
    return WaitForPartner();
}

// Sends the request and repeats it at most once, when the service answers 404 for an identifier
// that came from the cache. Example: a folder was deleted and made again elsewhere, so the
// remembered identifier is dead; a second lookup with cache set to false finds the new one. id and
// cache are updated in place, so the caller goes on with the identifier that was last sent.
bool CGDrive::RequestWithRetry(const std::string& path, std::string& id, bool& cache, const Send& send)
{
    bool ok = Request([&](uint64_t generation) { send(generation, id); });
    if (!ok && cache && iLastError == FtpReplyErr && Drive() && Drive()->iErrorCode() == 404) {
        cache = false;
        std::optional<std::string> fresh =
            iConverter ? iConverter->IdentifierForPath(path, nullptr, &cache) : std::nullopt;
        // Without a usable new identifier nothing is sent again and the first failure stands.
        if (fresh && !fresh->empty()) {
            id = *fresh;
            ok = Request([&](uint64_t generation) { send(generation, id); });
        }
    }
    return ok;
}

// Stores the text as a reply error and returns false, so that a command can fail and leave in one
// statement.
bool CGDrive::FailWith(const std::string& text)
{
    iLastError = FtpReplyErr;
    iReply.Parse(text.c_str());
    return false;
}

void CGDrive::Record(const std::string& path, int32_t command, bool ok, double start, double end)
{
    // The partner's own text wins; "Done" or "Error" only fills in when it is empty.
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
    // Without a list from the caller the rows go into the client's own iListing.
    CFileInfoList* target = list ? list : &iListing;
    target->RemoveAll();
    iResultText = iCurrentDir;
    if (iOffline) {
        // The "O" parameter counts only for the client's own listing. With a list from the caller,
        // cacheAllowed alone decides.
        const bool wanted = (!list && iParam1 == "O") || cacheAllowed;
        FILE* cached = iOffline->OpenListingFile(iHostName.Value, iUserName.Value, iCurrentDir.Value);
        if (cached && wanted) {
            // ListRaw closes the cached file on each of its paths, so it must not be touched here
            // afterwards. If the cached read fails, its rows are cleared and the service is asked
            // below.
            if (ListRaw(true, target, cached, nullptr, nullptr)) return true;
            target->RemoveAll();
        } else if (cached) {
            // A stored listing that isn't wanted is thrown away rather than skipped, so a forced
            // refresh that fails can't leave the old copy to be shown later.
            iOffline->RemoveFolder(cached);
            DropCachedFolders(Text(iCurrentDir.Value));
        }
    }
    return ListRaw(false, target, nullptr, nullptr, nullptr);
}

// Fills the list from an open cache file or from the service. On success the rows and the
// converter's nodes describe the same folder, which is what lets later commands resolve a row's
// name. Takes over the file and closes it whatever happens.
bool CGDrive::ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char*, const char*)
{
    CFileInfoList* target = list ? list : &iListing;
    if (!iConverter) {
        if (file) std::fclose(file);
        return FailWith("Not connected to Google Drive.");
    }
    // Starts as the list of the current folder. For a subfolder listing the lookup below gets its
    // address and may put another list there, so that the current folder's path and identifier
    // stay untouched.
    std::shared_ptr<NGooglePathList> nodes = iConverter->iItems;
    std::optional<std::string> id;
    bool cache = true;
    // The root needs no lookup. It travels as "/" and becomes "root" where it is stored in the
    // converter.
    if (IsServiceRootPath(iServicePath)) {
        iConverter->iPath = "/";
        SetCurrentPathUtf8("/");
        iListingSubfolder = false;
        id = "/";
    } else {
        id = iConverter->IdentifierForPath(CurrentPath(), iListingSubfolder ? &nodes : nullptr, &cache);
    }
    const std::string current = CurrentPath();
    // Even a cached listing needs the identifier, since the converter has to know the folder whose
    // rows are shown.
    if (fromFile && file && id) {
        const bool read = ReadOfflineListing(target, file);
        std::fclose(file);
        if (!read) {
            target->RemoveAll();
            // A failed read leaves a lone ".." row; GetListing clears it before it asks the
            // service.
            target->Add(std::make_unique<FileInfoClass>("..", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr,
                                                        nullptr, nullptr));
            return false;
        }
        if (!iListingSubfolder) {
            iConverter->iPath = current;
            iConverter->iIdentifier = *id == "/" ? "root" : *id;
            nodes = iConverter->iItems;
        }
        if (nodes) nodes->clear();
        for (SFileInfo* n = target->iList; n; n = n->iNext) {
            // Drive names are UTF-8; the cache file keeps only the bytes.
            if (PStringRef shown = PStringCreateWithUTF8(Text(n->iEntry->iName.Value)))
                n->iEntry->SetDisplayName(CString(shown));
            // The ".." row is no item of this folder and stays out of the nodes. For the others
            // iUser carries the identifier, which makes a cached listing as good as a fresh one
            // for resolving names.
            if (!nodes || std::strcmp(Text(n->iEntry->iName.Value), "..") == 0) continue;
            nodes->push_back(
                NGooglePath::GooglePathWithName(Text(n->iEntry->iName.Value), Text(n->iEntry->iUser.Get())));
        }
        return true;
    }
    if (file) std::fclose(file);
    FILE* cacheFile = nullptr;
    if (id) {
        TraceFormat(WENX_TRACE_COMMAND, "LIST %s\r", current.c_str());
        if (iOffline) {
            // CreateListingFile takes no path, so the lookup has to name the folder first. Once
            // created, the file ends in StoreListing or RemoveFolder on every way out.
            iOffline->LookupListingFile(iHostName.Value, iUserName.Value, current.c_str(), 0);
            cacheFile = iOffline->CreateListingFile();
        }
    }
    if (!id) {
        const std::string text = current + "\nCan't find the folder identifier.";
        // An unknown folder sends the client back to the root, which resolves without a lookup.
        // After FtpDiscErr the path is kept, as the folder itself may be fine.
        if (iLastError != FtpDiscErr) SetCurrentPathUtf8("/");
        return FailWith(text);
    }
    // A changeable copy, because RequestWithRetry may replace a stale identifier; the code below
    // must use this one and not id.
    std::string folderId = *id;
    const bool ok =
        RequestWithRetry(current, folderId, cache, [this](uint64_t generation, const std::string& folder) {
            Drive()->GetListingForFolder(generation, folder);
        });
    if (!ok) {
        // The root can't fail for want of an identifier, so a failure with no recorded error is
        // reported as FtpConnErr.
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
        // Only a completely written file is stored, so a half-written listing is never served
        // later.
        if (WriteOfflineListing(target, cacheFile))
            iOffline->StoreListing(cacheFile);
        else
            iOffline->RemoveFolder(cacheFile);
    }
    return true;
}

// Turns the partner's answer into rows, nodes and the converter's table of duplicates. Drive
// allows several items of one name in a folder, while paths must be unique. With two files called
// "a.txt", one needs a decorated display name, and its path is then kept together with its
// identifier.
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
        // Tested before names.Add, so that a trashed item doesn't use up a name and cause a
        // needless decoration.
        if (item.trashed || item.id.empty()) continue;
        const std::string display = names.Add(item.name);
        if (display.empty()) continue;
        const bool isDecorated = gdrive::CDisplayNames::IsDecorated(display, item.name);
        UTCDateTime time{};
        int64_t seconds = 0;
        uint16_t fraction = 0;
        // An unreadable date leaves the time empty; the item is still listed.
        if (google::ParseRfc3339(item.modifiedTime, seconds, fraction))
            time = UTCDateTimeFromUnixSeconds(seconds, fraction);
        auto entry = std::make_unique<FileInfoClass>(
            display.c_str(), item.size, item.IsFolder() ? WENX_ATTR_FOLDER : 0,
            PStringCreateWithUTF8(display), time, item.id.c_str(), isDecorated ? item.name.c_str() : nullptr);
        if (!item.webViewLink.empty()) entry->SetPath(item.webViewLink.c_str());
        target->Add(std::move(entry));
        // Stored under the display name, since that is the name later commands hand back.
        if (nodes) nodes->push_back(NGooglePath::GooglePathWithName(display, item.id));
        if (isDecorated) decorated.emplace_back(gdrive::JoinPath(base, display), item.id);
    }
    iConverter->SetDuplicateNames(base, decorated);
    return true;
}

// ------------------------------------------------------- folder commands

bool CGDrive::MakeDir(const char* name)
{
    // An argument takes precedence over the engine's first command parameter.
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
    // "/" is changed to "root" inside the lambda because a retry may pass in a different
    // identifier.
    bool ok =
        RequestWithRetry(CurrentPath(), parentId, cache, [&](uint64_t generation, const std::string& folder) {
            Drive()->CreateFolder(generation, folderName, folder == "/" ? "root" : folder);
        });
    if (ok) {
        const std::string made = Drive()->file().id;
        // The new folder's identifier goes along because the path alone can't tell it from other
        // items of the same name.
        if (iMakeDirForUpload) DeleteItemsWithName(path, parentId, made);
        // Lets the next command resolve the new path without a listing.
        iConverter->AddIdentifier(made, path);
    }
    Record(gdrive::JoinPath(Text(iCurrentDir.Value), folderName), WENX_CMD_MKDIR, ok, start, start);
    TraceCommandResult(ok);
    return ok;
}

// Resolves the selected names first and then removes them all in one request. A name that can't be
// resolved doesn't stop the others: with three selected and one unknown, two are removed and the
// command still returns false, naming the third.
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
                       entry->HasDisplayName() ? entry->DisplayName().Get() : PStringCreateWithUTF8(name));
        ids.push_back(*id);
        onePath = gdrive::JoinPath(Text(iCurrentDir.Value), name);
    }
    const double start = WallSeconds();
    // No identifiers counts as success here, so that the list of missing names below can decide
    // the result.
    bool ok = ids.empty() || Request([&](uint64_t generation) { Drive()->RemoveItems(generation, ids); });
    const double end = WallSeconds();
    // One item is recorded by its full path, several by their number, such as "3 selected items".
    if (!ids.empty())
        Record(ids.size() == 1 ? onePath : std::to_string(ids.size()) + " selected items", WENX_CMD_REMOVE,
               ok, start, end);
    // Only after a successful request, so that the service's own error isn't replaced by this
    // text.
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
    // When GetRenameNames declines, nothing is sent, and the result is true only if the last error
    // is FtpFileExistErr.
    if (!GetRenameNames(oldName != nullptr && newName != nullptr)) return iLastError == FtpFileExistErr;
    const std::string from = oldName ? oldName : Text(iParam1.Value);
    // Only the last component is used, so a rename can't move the item: "/docs/new.txt" gives
    // "new.txt".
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
    // Keeps the converter in step, so that the new name resolves before the folder is listed
    // again.
    if (ok) iConverter->RenameItemPath(path, to);
    Record(path + " --> " + to, WENX_CMD_RENAME, ok, start, WallSeconds());
    TraceCommandResult(ok);
    if (ok && iOffline) {
        // Both are needed: a renamed folder has stored listings under its old path, and the
        // parent's listing shows the old name.
        DropCachedFolders(path);
        DropCachedFolders(gdrive::ParentPath(path));
    }
    return ok;
}

// The first entry of the parameter list is the target folder and the rest are the items: "/Docs",
// "a.txt", "b.txt" moves two files into "/Docs". All items go in one request.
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
                       entry->HasDisplayName() ? entry->DisplayName().Get() : PStringCreateWithUTF8(name));
        const std::string path = gdrive::JoinPath(CurrentPath(), name);
        std::optional<std::string> id = IdOf(path);
        TraceFormat(WENX_TRACE_COMMAND, "MOVE %s to %s\r", path.c_str(), target.c_str());
        // Unlike DeleteList, one unknown item ends the whole command before anything is moved.
        // name is a copy, so it outlives the cleared parameters.
        if (!id) {
            ClearCommandParameters();
            return FailWith("Can't find the moved item " + name + ".");
        }
        ids.push_back(*id);
        if (iOffline) DropCachedFolders(gdrive::ParentPath(path));
    }
    const std::string folder = *targetId == "/" ? "root" : *targetId;
    // With nothing to move the command fails without a request.
    const bool ok =
        !ids.empty() && Request([&](uint64_t generation) { Drive()->MoveItems(generation, ids, folder); });
    // Dropped whatever the result, at the cost of one more listing. A relative target is taken
    // from the current folder: "b" in "/a" drops "/a/b".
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
        // Items that can't be resolved are left out silently, so the result can hold fewer entries
        // than the selection.
        if (std::optional<std::string> id = IdOf(gdrive::JoinPath(CurrentPath(), name))) ids.push_back(*id);
    }
    Trace("GET INFO\r", WENX_TRACE_COMMAND);
    const bool ok = Request([&](uint64_t generation) { Drive()->GetInfoOfItems(generation, ids); });
    // Cleared before the result is looked at, so a failed request can't leave the data of an
    // earlier selection.
    iInfoData.reset();
    if (ok) {
        PropertyValue array = PropertyValue::MakeArray();
        for (const google::SGDriveFile& item : Drive()->infos()) {
            std::string owners;
            for (const google::SGDriveOwner& owner : item.owners)
                owners += owner.displayName + "<" + owner.emailAddress + "> ";
            int64_t seconds = 0;
            uint16_t fraction = 0;
            // An item without a readable creation date gets the present time.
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
