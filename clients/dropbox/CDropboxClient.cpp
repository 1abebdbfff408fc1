/*
 * Turns the engine's file commands into requests to a service partner and waits for each to end. A
 * command builds its service paths and passes a lambda to Request, which starts a generation,
 * sends, waits and may sign in again for one more round. Answers arrive in result objects shared
 * by the lambda and the caller, and are read only after the wait has succeeded or ended. Login
 * does its own begin and wait steps, because it decides itself when the user must be asked.
 * Listings may come from an offline copy instead, and commands that change folders drop the copies
 * they affect.
 */
#include "CDropboxClient.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <mutex>

#include "Clock.h"
#include "DBOfflineBrowser.h"
#include "EngineQuestion.h"
#include "EngineUtils.h"
#include "FileSystemHelpers.h"
#include "HistoryEvents.h"
#include "PropertyList.h"
#include "TraceStyles.h"

using tarvo::foundation::PropertyValue;

namespace {

constexpr uint64_t kMarkerThreshold = 3000000; // files above this get a progress marker

const char* TextOf(const char* text)
{
    return text != nullptr ? text : "";
}

// Reads the text as UTC and ignores what follows the seconds: "2024-01-05T12:34:56Z" gives
// 1704458096. timegm keeps the local time zone out of the result. Empty or unreadable text gives
// 0, which AddMetadataToList takes as no date.
int64_t ParseIsoTime(const std::string& text)
{
    struct tm fields {};
    if (text.empty() || strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &fields) == nullptr) return 0;
    return static_cast<int64_t>(timegm(&fields));
}

// The platform's description text of a date: "2024-01-05 12:34:56 +0000".
std::string DescriptionOf(int64_t seconds)
{
    const time_t value = static_cast<time_t>(seconds);
    struct tm fields {};
    gmtime_r(&value, &fields);
    char text[40];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &fields);
    return text;
}

// A path without a slash comes back whole; one that ends in a slash gives an empty name.
std::string LastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Lower(std::string text)
{
    // The cast matters for bytes above 127: as negative values they would be outside what tolower
    // accepts.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

CDropboxClient::CDropboxClient()
{
    SetCurrentPathUtf8("/");
}

CDropboxClient::~CDropboxClient()
{
    Disconnect(true);
}

int32_t CDropboxClient::GetProtocolKind()
{
    return CLIENT_KIND_DROPBOX;
}

bool CDropboxClient::CreateServicePartner()
{
    ReplacePartner(std::make_shared<NDropboxClient>(this));
    return true;
}

std::string CDropboxClient::MakeServicePath(const char* path)
{
    return path == nullptr || *path == '\0' ? std::string("/") : std::string(path);
}

bool CDropboxClient::IsServiceRootPath(const std::string& path)
{
    return path.empty() || path == "/";
}

std::string CDropboxClient::CurrentDirText() const
{
    return TextOf(iCurrentDir.Value);
}

bool CDropboxClient::Connect(int socket)
{
    // The web host from the settings serves as host name; offline listings and history events are
    // filed under it.
    iHostName = SDropboxSettings::Current().webHost.c_str();
    return CBaseClient::Connect(socket);
}

// ---------------------------------------------------------------- requests

bool CDropboxClient::Request(const std::function<void(NDropboxClient&)>& send)
{
    // send can run twice, so a lambda must leave its captures fit for a second call. The second
    // round happens only after the partner asked for a sign-in and the user completed it; other
    // failures return at once with iLastError as the wait left it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!iPartner) return false;
        // Has to come before send: a new generation drains the wake-up pipe, and doing that
        // afterwards could swallow the byte of a quick completion.
        BeginPartnerRequest();
        send(Partner());
        if (WaitForPartner()) return true;
        // Only a refused refresh is worth a new sign-in, and only once.
        if (attempt > 0 || iLastError != FtpReplyErr || !Partner().NeedsSignIn() || !InteractiveSignIn())
            return false;
    }
    return false;
}

// ---------------------------------------------------------------- login

bool CDropboxClient::InteractiveSignIn()
{
    iLastError = FtpDropboxSignIn;
    NBaseClient* partner = iPartner.get();
    const uint32_t answer = Ask(SQuestion{FtpDropboxSignIn, 0, partner});
    // The answer alone is not enough: the partner must also report that it is signed in.
    if (answer != WENX_ANSWER_REPLACE || !Partner().SignedIn()) {
        Partner().CancelQuery(); // a sign-in still running ends now
        // Written again so that the caller sees this code whatever the question and the cancel
        // left behind.
        iLastError = FtpDropboxSignIn;
        return false;
    }
    const std::string kept = Partner().Persistence();
    // An empty persistence text leaves the previous password in place.
    if (!kept.empty()) iPassword = kept.c_str();
    return true;
}

// Tries the stored login first and asks the user only when that cannot work: the partner did not
// accept the stored text, or its refresh ended with the demand for a new sign-in. The steps wait
// for the partner directly instead of through Request, which would open the sign-in question by
// itself.
bool CDropboxClient::Login()
{
    iUserName = iParam1;
    iPassword = iParam2;
    bool ok = false;
    if (iPartner && Partner().Login(TextOf(iPassword.Value))) {
        // The stored login is good when it still gives an access token.
        BeginPartnerRequest();
        Partner().RefreshAccess();
        ok = WaitForPartner();
        // A failure that a new sign-in would not cure ends the login here, so a stop or an
        // unreachable service does not bring up the question.
        if (!ok && !Partner().NeedsSignIn()) {
            iLoggedIn.Set(false);
            return false; // stopped, or the service could not be reached
        }
    }
    if (!ok && iPartner) {
        ok = InteractiveSignIn();
        if (ok) {
            auto result = std::make_shared<SDropboxResult>();
            BeginPartnerRequest();
            Partner().GetUserName(result);
            // The name is an extra: when this lookup fails, ok stays true, the name from iParam1
            // is kept and the owner is not told of one.
            if (WaitForPartner()) {
                if (!result->userName.empty()) iUserName = result->userName.c_str();
                if (iUserName.GetLength() > 0) {
                    iLastError = FtpSetUserName;
                    Ask(SQuestion{FtpSetUserName, 0, std::string(TextOf(iUserName.Value))});
                }
            }
        } else {
            iLastError = FtpDropboxSignIn;
        }
    }
    iLoggedIn.Set(ok);
    // Clears what the questions left behind: FtpDropboxSignIn and FtpSetUserName are also set on
    // the way to a successful login.
    if (ok) iLastError = FtpNoErr;
    return ok;
}

// ---------------------------------------------------------------- listing

bool CDropboxClient::IsPlainName(const std::string& name)
{
    // Accepts a single path component only: "..", "a/b" and the empty name are refused, while
    // "a..b" passes. A zero byte is refused because c_str() would cut the name short there.
    // AddMetadataToList skips records that fail this test, and RetrieveFile fails on them.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void CDropboxClient::AddMetadataToList(const std::vector<SDropboxEntry>& entries, CFileInfoList* list)
{
    for (const SDropboxEntry& record : entries) {
        if (!IsPlainName(record.name)) continue;
        UTCDateTime time{};
        const int64_t modified = ParseIsoTime(record.clientModified);
        // Folders keep the empty time, as do files whose date is missing or unreadable.
        if (!record.folder && modified > 0) time = UTCDateTimeFromUnixSeconds(modified);
        // The group field carries the server's change time as text; a single space stands for
        // none.
        std::string group = " ";
        const int64_t server = ParseIsoTime(record.serverModified);
        if (!record.folder && server > 0) group = DescriptionOf(server);
        auto entry = std::make_unique<FileInfoClass>(record.name.c_str(), record.folder ? 0 : record.size,
                                                     record.folder ? WENX_ATTR_FOLDER : 0, time,
                                                     record.id.c_str(), group.c_str(), nullptr);
        entry->SetDisplayName(CString(record.name.c_str(), kPStringEncodingUTF8));
        list->Add(std::move(entry));
    }
}

// Fills given, or iListing when given is null. An offline copy is used if the caller allows it, or
// if no list was given and iParam1 is "O"; otherwise the service is asked.
bool CDropboxClient::GetListing(CFileInfoList* given, const char*, bool cacheAllowed)
{
    CFileInfoList* target = given != nullptr ? given : &iListing;
    target->RemoveAll();
    iResultText = iCurrentDir;
    if (iOffline) {
        FILE* cached = iOffline->OpenListingFile(TextOf(iHostName.Value), TextOf(iUserName.Value),
                                                 TextOf(iCurrentDir.Value));
        const bool offlineAsked = given == nullptr && iParam1 == "O";
        if (cached != nullptr && (offlineAsked || cacheAllowed)) {
            if (ListRaw(true, target, cached, nullptr, nullptr)) return true;
            // ListRaw has closed the file and left a ".." entry in the list, which must go before
            // the service's entries are added.
            target->RemoveAll();
        } else if (cached != nullptr) {
            // A copy exists but may not be used, so it is dropped before the service is asked.
            iOffline->RemoveFolder(cached);
            iOffline->RemoveFolders(TextOf(iHostName.Value), TextOf(iUserName.Value),
                                    TextOf(iCurrentDir.Value));
        }
    }
    const bool ok = ListRaw(false, target, nullptr, nullptr, nullptr);
    // rfind with position 0 tests the start of the text only. A throttled request is thus told
    // apart from other refused replies and reported as FtpClosedErr.
    if (!ok && iLastError == FtpReplyErr && PartnerErrorText().rfind("too_many_requests", 0) == 0)
        iLastError = FtpClosedErr;
    return ok;
}

// Has two modes. With fromFile and a file it reads an offline listing and closes the file in
// either outcome; an unreadable one leaves a lone ".." folder in the list and returns false.
// Otherwise it asks the service and writes a good answer to a new offline copy.
bool CDropboxClient::ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char*, const char*)
{
    if (fromFile && file != nullptr) {
        const bool read = ReadOfflineListing(list, file);
        std::fclose(file);
        if (!read) {
            list->RemoveAll();
            list->Add(std::make_unique<FileInfoClass>("..", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr,
                                                      nullptr, nullptr));
        }
        return read;
    }
    FILE* cacheFile = nullptr;
    if (iOffline) {
        // CreateListingFile is not told a folder, so this call, which names host, user and folder,
        // has to come first.
        iOffline->LookupListingFile(TextOf(iHostName.Value), TextOf(iUserName.Value),
                                    TextOf(iCurrentDir.Value), 0);
        cacheFile = iOffline->CreateListingFile();
    }
    TraceFormat(WENX_TRACE_COMMAND, "LIST %s\r", TextOf(iCurrentDir.Value));
    // Shared ownership keeps the object alive for a completion that arrives after this function
    // has given up waiting.
    auto result = std::make_shared<SDropboxResult>();
    const std::string path = iServicePath;
    const bool ok = Request([&](NDropboxClient& partner) { partner.GetListingForFolder(path, result); });
    if (ok) {
        AddMetadataToList(result->entries, list);
        TraceItemCount(static_cast<uint32_t>(list->GetCount()), true);
    } else {
        TraceCommandResult(false);
    }
    if (cacheFile != nullptr) {
        // Only a good listing is written, but the file goes back to iOffline either way, as
        // nothing here closes it.
        if (ok) WriteOfflineListing(list, cacheFile);
        iOffline->StoreListing(cacheFile);
    }
    return ok;
}

// ---------------------------------------------------------------- history and cache

void CDropboxClient::RecordHistory(int32_t command, const std::string& path, bool ok, double start,
                                   double end)
{
    // The partner's error text comes first; "Done" or "Error" is used only when there is none.
    std::string text = PartnerErrorText();
    if (text.empty()) text = ok ? "Done" : "Error";
    RecordHistoryEvent(TextOf(iHostName.Value), TextOf(iUserName.Value), path.c_str(), command, ok ? 1 : 0,
                       text.c_str(), start, end);
}

void CDropboxClient::DropCachedFolders(const std::string& path)
{
    if (iOffline) iOffline->RemoveFolders(TextOf(iHostName.Value), TextOf(iUserName.Value), path.c_str());
}

// ---------------------------------------------------------------- folders and items

bool CDropboxClient::MakeDir(const char* given)
{
    // A given name wins over iParam1. An empty name ends the command before a request is made.
    const std::string name = given != nullptr ? given : TextOf(iParam1.Value);
    if (name.empty()) {
        Trace("ERROR\r", WENX_TRACE_FAILURE);
        return false;
    }
    const std::string path = ServicePathOf(name);
    TraceFormat(WENX_TRACE_COMMAND, "MKDIR %s\r", path.c_str());
    const double start = Now();
    const bool ok = Request([&](NDropboxClient& partner) { partner.CreateFolder(path); });
    RecordHistory(WENX_CMD_MKDIR, CurrentDirText() + "/" + name, ok, start, start);
    TraceCommandResult(ok);
    return ok;
}

// Collects the paths of all entries first and removes them with a single request, so there is one
// result and one history event for the whole selection.
bool CDropboxClient::DeleteList()
{
    if (!iParamList || iParamList->IsEmpty() || iCurrentDir.GetLength() == 0) return false;
    std::vector<std::string> paths;
    std::string onlyName;
    FileInfoClass* entry = nullptr;
    for (int32_t index = 0; !IsStopRequested() && iParamList->GetNext(&entry, &index);) {
        const std::string name = TextOf(entry->iName.Value);
        if (name.empty()) continue;
        const std::string path = ServicePathOf(name);
        // For a folder the copies of its own path are dropped, for a file those of the folder that
        // holds it: the file /a/b.txt drops /a.
        DropCachedFolders((entry->iAttrib & WENX_ATTR_FOLDER) != 0 ? path : ParentPath(path));
        TraceFormat(WENX_TRACE_COMMAND, "DEL %s\r", name.c_str());
        SendStatusText(WENX_MSG_STATUS, MakeCFString(name.c_str()).Get());
        paths.push_back(path);
        onlyName = name;
    }
    const double start = Now();
    const bool ok = Request([&](NDropboxClient& partner) { partner.RemoveItems(paths); });
    const double end = Now();
    // One path is recorded by its name, while three give "3 selected items".
    const std::string historyPath = paths.size() == 1 ? CurrentDirText() + "/" + onlyName
                                                      : std::to_string(paths.size()) + " selected items";
    RecordHistory(WENX_CMD_REMOVE, historyPath, ok, start, end);
    TraceCommandResult(ok);
    ClearCommandParameters();
    return ok;
}

// The first entry of iParamList names the target folder and the following ones the items to move.
// index carries the position from the first GetNext into the loop, so the target is not moved into
// itself. An entry with an empty name ends the list.
bool CDropboxClient::MoveList()
{
    FileInfoClass* first = nullptr;
    int32_t index = 0;
    if (!iParamList || !iParamList->GetNext(&first, &index) || first->iName.GetLength() == 0) return false;
    const std::string target = ServicePathOf(TextOf(first->iName.Value));
    std::vector<std::pair<std::string, std::string>> pairs;
    FileInfoClass* entry = nullptr;
    while (!IsStopRequested() && iParamList->GetNext(&entry, &index) && entry->iName.GetLength() > 0) {
        SendStatusText(WENX_MSG_STATUS, MakeCFString(entry->iName.Value).Get());
        const std::string from = ServicePathOf(TextOf(entry->iName.Value));
        // An item keeps its name: /a/x.txt moved to the target /b becomes /b/x.txt.
        const std::string to = target + "/" + LastComponent(from);
        TraceFormat(WENX_TRACE_COMMAND, "MOVE %s to %s\r", from.c_str(), target.c_str());
        pairs.emplace_back(from, to);
        DropCachedFolders(ParentPath(from));
    }
    bool ok = false;
    // Without pairs no request is made and the command returns false.
    if (!pairs.empty()) ok = Request([&](NDropboxClient& partner) { partner.MoveItems(pairs); });
    // Done after a failure too, since some of the items may have reached the target.
    DropCachedFolders(target);
    TraceCommandResult(ok);
    ClearCommandParameters();
    return ok;
}

bool CDropboxClient::Rename(const char* oldName, const char* newName)
{
    // No request is made when the names are refused; if the reason is FtpFileExistErr, the caller
    // still gets true.
    if (!GetRenameNames(oldName != nullptr)) return iLastError == FtpFileExistErr;
    const std::string from = ServicePathOf(oldName != nullptr ? oldName : TextOf(iParam1.Value));
    const std::string to = ServicePathOf(newName != nullptr ? newName : TextOf(iParam2.Value));
    TraceFormat(WENX_TRACE_COMMAND, "REN %s to %s\r", from.c_str(), to.c_str());
    const double start = Now();
    const bool ok = Request([&](NDropboxClient& partner) { partner.RenamePath(from, to); });
    RecordHistory(WENX_CMD_RENAME, from + " --> " + to, ok, start, Now());
    TraceCommandResult(ok);
    // After a failure the old names still hold, so the copies stay. After a success both go: those
    // of the old path, which may be a folder, and the listing of its parent, which shows the old
    // name.
    if (ok) {
        DropCachedFolders(from);
        DropCachedFolders(ParentPath(from));
    }
    return ok;
}

// ---------------------------------------------------------------- links

bool CDropboxClient::CollectLinkPaths(std::vector<std::string>& paths)
{
    FileInfoClass* entry = nullptr;
    for (int32_t index = 0; !IsStopRequested() && iParamList->GetNext(&entry, &index);)
        paths.push_back(ServicePathOf(TextOf(entry->iName.Value)));
    return true;
}

namespace {
// The information record of one shared link.
PropertyValue LinkRecord(const SDropboxLink& link)
{
    // Only id and webLink carry data; the other keys are present with empty text.
    return PropertyValue::MakeDictionary({{"id", PropertyValue::String(link.id)},
                                          {"webLink", PropertyValue::String(link.url)},
                                          {"thumbLink", PropertyValue::String("")},
                                          {"created", PropertyValue::String("")},
                                          {"owners", PropertyValue::String("")}});
}
} // namespace

// Adds a record for the first public link whose path matches; both sides are put in lower case, so
// /A/x finds /a/X. A link of another visibility is passed over, which makes GetLinks treat its
// path as having no link. hasUrl is written only on a match, so the caller must set it beforehand.
bool CDropboxClient::PublicLinkRecord(const std::vector<SDropboxLink>& links, const std::string& path,
                                      PropertyValue::Array& records, bool* hasUrl)
{
    const std::string wanted = Lower(path);
    for (const SDropboxLink& link : links) {
        if (Lower(link.pathLower) != wanted || link.visibility != "public") continue;
        records.push_back(LinkRecord(link));
        if (hasUrl != nullptr) *hasUrl = !link.url.empty();
        return true;
    }
    return false;
}

// The common start of the link commands: false without entries or a
// current folder; else the account's shared links (ok: the request
// succeeded) and the service paths of the entries.
bool CDropboxClient::StartLinkCommand(std::shared_ptr<SDropboxResult>& result,
                                      std::vector<std::string>& paths, bool& ok)
{
    FileInfoClass* first = nullptr;
    int32_t index = 0;
    // GetNext only proves here that there is an entry; CollectLinkPaths starts again from the
    // beginning with its own index.
    if (!iParamList || iParamList->IsEmpty() || iCurrentDir.GetLength() == 0 ||
        !iParamList->GetNext(&first, &index))
        return false;
    Trace("GET INFO\r", WENX_TRACE_COMMAND);
    ok = Request([&](NDropboxClient& partner) { partner.GetUserSharedLinks(result); });
    CollectLinkPaths(paths);
    return true;
}

// Looks up existing links and creates none. True means that the command ran: whether the request
// succeeded goes to the trace only, and paths without a public link add no record to iInfoData.
bool CDropboxClient::GetInfo()
{
    auto result = std::make_shared<SDropboxResult>();
    std::vector<std::string> paths;
    bool ok = false;
    if (!StartLinkCommand(result, paths, ok)) return false;
    PropertyValue::Array records;
    for (const std::string& path : paths)
        PublicLinkRecord(result->links, path, records, nullptr);
    iInfoData = std::make_shared<PropertyValue>(PropertyValue::MakeArray(std::move(records)));
    TraceCommandResult(ok);
    ClearCommandParameters();
    return true;
}

bool CDropboxClient::GetLinks()
{
    auto result = std::make_shared<SDropboxResult>();
    std::vector<std::string> paths;
    bool ok = false;
    if (!StartLinkCommand(result, paths, ok)) return false;
    PropertyValue::Array records;
    for (const std::string& path : paths) {
        if (IsStopRequested()) break;
        bool hasUrl = false;
        // A public link that has an address is reused; a new one is requested only for the other
        // paths.
        if (PublicLinkRecord(result->links, path, records, &hasUrl) && hasUrl) continue;
        TraceFormat(WENX_TRACE_COMMAND, "CREATE LINK for %s\r", LastComponent(path).c_str());
        ok = false;
        // Each creation gets its own object, so a late completion for one path cannot fill the
        // answer of the next.
        auto created = std::make_shared<SDropboxResult>();
        ok = Request([&](NDropboxClient& partner) { partner.CreateUserSharedLink(path, created); });
        if (ok && !created->links.empty()) {
            SDropboxLink link = created->links.front();
            records.push_back(LinkRecord(link));
        }
        result = created; // later items are compared with the created link only
    }
    iInfoData = std::make_shared<PropertyValue>(PropertyValue::MakeArray(std::move(records)));
    TraceCommandResult(ok);
    ClearCommandParameters();
    return true;
}

// ---------------------------------------------------------------- transfers

bool CDropboxClient::RetrieveFile(const char* remoteName, const PStringRef& localName,
                                  const PStringRef& localFolder, const char* permText, uint64_t size,
                                  bool moreItems, UTCDateTime remoteTime, const char*, bool replace, bool)
{
    TraceFormat(WENX_TRACE_COMMAND, "GET %s\r", TextOf(remoteName));
    // Checked before a local file is opened, so a refused name leaves nothing on disk.
    if (!IsPlainName(TextOf(remoteName))) {
        iLastError = FtpFileWriteErr;
        return false;
    }
    if (ItemSizeToAnnounce() && !AnnounceItemSize(size)) return false;
    CStringPath target(static_cast<const char*>(nullptr));
    bool resume = false;
    const int32_t opened =
        OpenLocalFile(localName, localFolder, target, moreItems, size, remoteTime, &resume, &replace);
    // A negative value is a failure, 0 ends the item as done without a transfer, and a positive
    // one goes on to download.
    if (opened < 0) return false;
    if (opened == 0) return true;
    const std::string localPath = Utf8Of(target.Get());
    iCurrentItemName = MakeCFString(LastComponent(localPath).c_str());
    SendStatusText(WENX_MSG_STATUS, iCurrentItemName.Get());
    // Must be 0 before the request, because the final count is compared with size below.
    iFileBytesDone = 0;
    iItemBytesDone = 0;
    iLastCheck = 0;
    iLastError = FtpNoErr;
    // The limit itself gets no marker: 3000000 bytes go without, 3000001 bytes have one.
    const bool marker = size > kMarkerThreshold;
    if (marker) SetDownloadProgressMarker(localPath.c_str(), 0);
    double lastFraction = 0;
    const bool several = iSizesKnown;
    // The callback refers to locals of this function, among them lastFraction and localPath, so it
    // must not run once Request has returned.
    DropboxProgress progress = [&, several](uint64_t piece, uint64_t total, uint64_t expected) {
        iFileBytesDone = total;
        ReportProgress(static_cast<int32_t>(piece), expected, several);
        const double fraction = expected > 0 ? static_cast<double>(total) / static_cast<double>(expected) : 0;
        // Markers are rewritten only after a further tenth of the file. With 10000000 bytes
        // expected, a total of 900000 (0.09) writes nothing, 1100000 (0.11) does, and the next
        // write waits until about 0.21. An unknown size keeps the fraction at 0, so no marker
        // moves.
        if (fraction - lastFraction >= 0.1) {
            lastFraction = fraction;
            if (marker) SetDownloadProgressMarker(localPath.c_str(), fraction);
            // The folder's marker shows the bytes of the whole folder, yet it is refreshed only at
            // the steps of the current file.
            if (iDownloadingFolder && iFolderMarkerTotal > 0)
                SetDownloadProgressMarker(TextOf(iFolderMarkerPath.GetFSPath()),
                                          iBytesDone / static_cast<double>(iFolderMarkerTotal));
        }
    };
    const std::string remotePath = ServicePathOf(remoteName);
    const bool ok = Request(
        [&](NDropboxClient& partner) { partner.DownloadFile(remotePath, localPath, size, progress); });
    if (marker) ClearDownloadProgressMarker(localPath.c_str());
    // A successful request is not enough: 900 bytes of an announced 1000 count as incomplete. An
    // empty file is complete with 0 of 0. The trace shows ok, while the caller gets complete.
    const bool complete = ok && iFileBytesDone == size;
    ReceiveFileData(localPath.c_str(), remoteName, size, !complete, 0, false, permText, remoteTime,
                    moreItems);
    TraceCommandResult(ok);
    struct stat info {};
    // Removes the empty file that a failed request can leave, but keeps partial data. lstat does
    // not follow a symbolic link, so a link at this path is left alone.
    if (!ok && lstat(localPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
        unlink(localPath.c_str());
    return complete;
}

bool CDropboxClient::StoreFile(const char* localPath, const PStringRef& displayName, char*, uint64_t)
{
    const std::string shown = Utf8Of(displayName);
    TraceFormat(WENX_TRACE_COMMAND, "PUT %s\r", shown.c_str());
    iCurrentItemName = CString(displayName);
    SendStatusText(WENX_MSG_STATUS, displayName);
    // The name at the service comes from the local path; displayName serves only the trace and the
    // status line.
    const std::string dest = ServicePathOf(LastComponent(TextOf(localPath)));
    iItemBytesDone = 0;
    uint64_t lastTotal = 0;
    DropboxProgress progress = [&](uint64_t, uint64_t total, uint64_t fileSize) {
        // The piece is worked out from the running totals, not taken from the first argument: a
        // total of 4000 after 1000 reports 3000. lastTotal lives outside the callback for this
        // reason.
        ReportProgress(static_cast<int32_t>(total - lastTotal), fileSize, true);
        lastTotal = total;
    };
    const std::string local = TextOf(localPath);
    const bool ok = Request([&](NDropboxClient& partner) { partner.UploadBigFile(local, dest, progress); });
    TraceCommandResult(ok);
    return ok;
}
