// Directory listings: the listing commands, the raw listing reader, the
// per-line dispatch into the listing parsers, and symbolic links.
#include "ftp/ROzoClient.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "CFileHandle.h"
#include "DBOfflineBrowser.h"
#include "EngineBridges.h"
#include "ListingParser.h"
#include "SharedTextPool.h"
#include "TraceStyles.h"

namespace {

double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A per-connection switch: -1 follows the preference, 1 is on, anything
// else off.
bool SwitchOn(int32_t value, bool preference)
{
    return value == -1 ? preference : value == 1;
}

constexpr SListingDate kNoParentDate{-1, 0, 0, 0, 0, 0};

// A new listing: no style line seen yet, no pending VMS name, no ".." date,
// no local day converted yet.
void ResetLineState(ROzoClient& c)
{
    ListingParser& parser = c.iListingState.parser;
    parser.iStatus = FtpNoErr;
    parser.iPendingName.clear();
    parser.iParentDate = kNoParentDate;
    parser.ForgetDays();
}

void ClearParentDate(ROzoClient& c)
{
    c.iListingState.parser.iParentDate = kNoParentDate;
}

bool IsFtpClient(ROzoClient& c)
{
    return c.GetProtocolKind() == CLIENT_KIND_FTP;
}

// The client's parser with the client's settings of the moment; the style
// is the client's own field, which the listing commands set.
ListingParser& ParserOf(ROzoClient& c)
{
    ListingParser& parser = c.iListingState.parser;
    SListingSettings& settings = parser.iSettings;
    settings.showHidden = SwitchOn(c.iShowHidden, PrefShowHidden());
    settings.showLinks = SwitchOn(c.iShowLinks, PrefShowAlias());
    settings.systemType = c.iSystemType.Value;
    settings.converter = c.iNames.Reader();
    settings.percentDecode = c.iPercentDecode;
    parser.iStyle = c.iListingStyle;
    return parser;
}

// Runs one parser call with the client's settings and line state.
template <class Call> bool WithParser(ROzoClient& c, Call call)
{
    ListingParser& parser = ParserOf(c);
    const bool accepted = call(parser);
    c.iListingStyle = parser.iStyle;
    return accepted;
}

bool Contains(const XString& text, const char* part)
{
    return text.Value && std::strstr(text.Value, part);
}

bool IsEmpty(const XString& text)
{
    return text.GetLength() == 0;
}

const char* TextOf(const XString& text)
{
    return text.Value ? text.Value : "";
}

// Reads up to the free part of the transfer buffer from a cached listing.
int ReadFileChunk(ROzoClient& c, FILE* file, int32_t offset)
{
    const size_t room = static_cast<size_t>(ROzoConnection::kTransferSize - offset);
    const size_t n = std::fread(c.iTransferBuffer + offset, 1, room, file);
    c.iTransferBuffer[offset + static_cast<int32_t>(n)] = 0;
    if (n == 0 && std::ferror(file)) return -1;
    return static_cast<int>(n);
}

// The link's own name of 'name -> target': the text before the first '>'
// without the blanks, '-' and '>' in front of it.
XString LinkOwnName(const char* name)
{
    const char* mark = std::strchr(name, '>');
    if (!mark) return XString(name);
    const char* end = mark;
    while (end > name && (end[-1] == ' ' || end[-1] == '-' || end[-1] == '>'))
        --end;
    return XString(name, 0, static_cast<int>(end - name));
}

// Restores the trace level and the command-time accounting on every exit of
// a listing operation.
class ListingScope {
public:
    explicit ListingScope(ROzoClient& c) : iClient(c), iTrace(c.iTraceLevel), iCount(c.iCountCommandTime)
    {
        c.iCountCommandTime = false;
        if (c.iTraceLevel == 1) c.iTraceLevel = 0;
    }
    ~ListingScope()
    {
        iClient.iTraceLevel = iTrace;
        iClient.iCountCommandTime = iCount;
    }
    int32_t SavedTraceLevel() const { return iTrace; }

private:
    ROzoClient& iClient;
    int32_t iTrace;
    bool iCount;
};

// The cached listing of a folder, or null. Without cacheAllowed an existing
// cached listing is dropped so that the server's listing replaces it. Either
// way the folder becomes the cache's key for storing the new listing.
FILE* CachedListingOf(ROzoClient& c, const XString& folder, bool useCache)
{
    if (!c.iOffline) return nullptr;
    if (useCache)
        return c.iOffline->OpenListingFile(TextOf(c.iHostName), TextOf(c.iUserName), TextOf(folder));
    const XString found =
        c.iOffline->LookupListingFile(TextOf(c.iHostName), TextOf(c.iUserName), TextOf(folder), 0);
    if (!IsEmpty(found)) c.iOffline->RemoveFolder(nullptr);
    return nullptr;
}

XString ListCommandOf(const ROzoClient& c)
{
    return XString(c.iListLa ? "LIST -la" : "LIST");
}

// After a listing that failed under a protected data channel: PROT C when
// the server record allows a clear data channel. True when the channel is
// now clear and the listing may be tried again.
bool SwitchToClearData(ROzoClient& c)
{
    if (!c.iTlsActive || c.iClearData || !c.iServerInfo || !c.iServerInfo->iProtC) return false;
    const EFtpErrors failure = c.iLastError;
    // GetReply also takes the final reply of the failed transfer first.
    if (c.SendCommand("PROT", "C") < 1 || !c.GetReply() || c.iReply.iClass != 2) {
        if (c.iLastError == FtpNoErr) c.iLastError = failure != FtpNoErr ? failure : FtpReplyErr;
        return false;
    }
    c.iClearData = true;
    c.iLongListing = PrefShowHidden();
    c.iListingArgument = true;
    c.iLastError = FtpNoErr;
    return true;
}

void SettlePathType(ROzoClient& c, XString& current)
{
    if (!IsFtpClient(c)) {
        c.iPathType = WENX_PATH_UNIX;
        return;
    }
    c.DetectServerPathStyle(current);
    if (c.iPathType == WENX_PATH_GUESS) c.iPathType = c.iListingStyle;
}

// Reads the listing from the offline cache (ListRaw closes the file); true
// when it was used. A cached listing that fails to read is cleared away.
bool ListFromCache(ROzoClient& c, CFileInfoList* target, FILE* cached, const char* options)
{
    if (!cached) return false;
    if (c.ListRaw(true, target, cached, ListCommandOf(c).Value, options)) return true;
    target->RemoveAll();
    c.iLastError = FtpNoErr;
    return false;
}

// After a listing: the server's path style and the end of a listing
// transfer; a Unix listing with its links shown is stored offline (folder:
// null for the current one). True when it was stored.
bool SettleListing(ROzoClient& c, XString& current, CFileInfoList* target, bool fromCache, bool ftp,
                   const char* folder)
{
    SettlePathType(c, current);
    if (!fromCache && ftp && c.iDataSocket >= 0) c.FinishTransfer(c.IsStopping(), 0, false);
    if (c.iListingStyle != WENX_LIST_UNIX || !SwitchOn(c.iShowLinks, PrefShowAlias())) return false;
    c.iListingState.tracedResolving = false;
    c.StoreListingOffline(target, fromCache, folder);
    return true;
}

} // namespace

// ---------------------------------------------------------------- listing commands

bool ROzoClient::GetListing(CFileInfoList* list, const char* options, bool cacheAllowed)
{
    const double start = Seconds();
    ListingScope scope(*this);
    const bool ftp = IsFtpClient(*this);
    const bool ownListing = list == nullptr;
    CFileInfoList* target = ownListing ? &iListing : list;
    target->RemoveAll();
    ClearParentDate(*this);

    // The folder being listed.
    if (iParam1 != "P") {
        XString answer("");
        bool known = GetCurrentDir(&answer);
        // A connection that broke is made again in the folder being listed,
        // not in the login's home folder.
        const XString folder = iCurrentDir;
        if (!known && GetProtocolKind() != CLIENT_KIND_SFTP &&
            Reconnect(folder.GetLength() > 0 ? folder.Value : nullptr))
            known = GetCurrentDir(&answer);
        iResultText = known && answer.Value ? answer : XString("");
    } else {
        iResultText = iCurrentDir;
    }
    if (ownListing) {
        iResolveLinks = -1;
        if (iParam1 != "P") iCurrentDir = iResultText;
    }
    if (iLastError != FtpNoErr && iLastError != FtpFileFound) return false;

    XString current = iResultText;
    FILE* cached = CachedListingOf(*this, current, (ownListing && iParam1 == "O") || cacheAllowed);

    iListingStyle = ftp ? WENX_LIST_AUTO : WENX_LIST_UNIX;
    const bool fromCache = ListFromCache(*this, target, cached, options);
    bool ok = fromCache;
    if (!ok) {
        if (ftp) QueryFeatures();
        ok = ListRaw(false, target, nullptr, ListCommandOf(*this).Value, options);
        if (!ok && SwitchToClearData(*this)) {
            target->RemoveAll();
            ok = ListRaw(false, target, nullptr, ListCommandOf(*this).Value, options);
        }
        if (!ok) return false;
    }

    if (SettleListing(*this, current, target, fromCache, ftp, nullptr) && iListingState.tracedResolving &&
        SwitchOn(iResolveLinks, PrefResolveLinks()) && iTraceLevel != 0)
        Trace("completed\r", WENX_TRACE_INFO);
    iTraceLevel = scope.SavedTraceLevel();
    if (ftp) TraceItemCount(static_cast<uint32_t>(target->GetCount()), true);
    AddCommandTime(start);
    return true;
}

bool ROzoClient::GetListingOfFolder(CFileInfoList* list, bool cacheAllowed)
{
    const double start = Seconds();
    ListingScope scope(*this);
    const bool ftp = IsFtpClient(*this);
    const bool ownListing = list == nullptr;
    CFileInfoList* target = ownListing ? &iListing : list;
    target->RemoveAll();
    ClearParentDate(*this);

    iResultText = iCurrentDir;
    if (ownListing) iResolveLinks = -1;
    if (iLastError != FtpNoErr && iLastError != FtpFileFound) return false;

    XString current = iResultText;
    XString folder = current;
    folder.AppendPathComponent(iParam1, WENX_PATH_GUESS, false);
    FILE* cached = CachedListingOf(*this, folder, cacheAllowed);

    iListingStyle = ftp ? WENX_LIST_AUTO : WENX_LIST_UNIX;
    const bool fromCache = ListFromCache(*this, target, cached, nullptr);
    bool ok = fromCache;
    if (!ok) {
        if (!ChangeDir(nullptr)) return false;
        if (ftp) QueryFeatures();
        ok = ListRaw(false, target, nullptr, ListCommandOf(*this).Value, nullptr);
        if (!ok && SwitchToClearData(*this)) {
            target->RemoveAll();
            // Back into the folder by its whole path: a failed listing may
            // have left the client inside it already.
            ok = ChangeDir(folder.Value) &&
                 ListRaw(false, target, nullptr, ListCommandOf(*this).Value, nullptr);
        }
        if (!ok) {
            const EFtpErrors failure = iLastError;
            ChangeDir(current.Value);
            if (failure != FtpNoErr) iLastError = failure;
            return false;
        }
    }

    SettleListing(*this, current, target, fromCache, ftp, folder.Value);
    if (!fromCache && !IsEmpty(iParam1)) ChangeDir(current.Value);
    AddCommandTime(start);
    return true;
}

// ---------------------------------------------------------------- raw listing

// One raw listing read: where the entries go, the cached listing it is read
// from, the copy kept for the cache, and how the read ended.
struct ROzoClient::SListingRead {
    SListingRead(CFileInfoList* list, FILE* file, const char* command, const char* options)
        : target(list), cached(file), commandText(command ? command : "LIST"), optionText(options)
    {
    }
    CFileInfoList* target;
    CFileHandle cached;
    CFileHandle copy;
    XString commandText;
    XString optionText; // null stays null: no options
    bool stopped = false;
    bool refused = false;
    int lastRead = 0;
};

// From a file, the file is closed here whatever the outcome.
bool ROzoClient::ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char* command,
                         const char* options)
{
    SListingRead read(list ? list : &iListing, file, command, options);
    if (fromFile && !read.cached) {
        iLastError = FtpListErr;
        return false;
    }

    if (fromFile) {
        ResetLineState(*this);
        iListingLineCount = 0;
        ReadListingLines(read, true);
        read.cached.Reset();
        if (read.refused || read.stopped || read.lastRead < 0) {
            if (iLastError == FtpNoErr) iLastError = read.stopped ? FtpDiscErr : FtpListErr;
            return false;
        }
    } else {
        for (;;) { // one pass, or two when the server did not understand "-la"
            ResetLineState(*this);
            iListingLineCount = 0;
            if (!OpenListingData(read)) return false;
            ReadListingLines(read, false);
            const int outcome = FinishListingPass(read);
            if (outcome < 0) return false;
            if (outcome > 0) break;
        }
        if (read.copy && iOffline) iOffline->StoreListing(read.copy.Release());
    }
    const SListingDate parent = iListingState.parser.iParentDate;
    if (parent.year != -1) read.target->SetParentEntryTime(parent);
    return true;
}

// A listing that did not end cleanly leaves no trace in the cache.
void ROzoClient::DiscardListingCopy(SListingRead& read)
{
    if (read.copy && iOffline)
        iOffline->RemoveFolder(read.copy.Release());
    else
        read.copy.Reset();
}

void ROzoClient::DropLongListing(SListingRead& read)
{
    iLongListing = false;
    iListingArgument = false;
    if (Contains(read.commandText, "-la")) read.commandText = "LIST";
    if (Contains(read.optionText, "-la")) read.optionText = static_cast<const char*>(nullptr);
}

// The data connection of the listing command, with the copy for the cache;
// without "-la" once more when the server refused it.
bool ROzoClient::OpenListingData(SListingRead& read)
{
    if (iOffline && !read.copy) read.copy.Reset(iOffline->CreateListingFile());
    if (iLongListing && IsEmpty(read.optionText) && !Contains(read.commandText, "-la"))
        read.optionText = "-la";
    bool opened = OpenDataConnection(read.commandText.Value, read.optionText.Value, iPretState == 0, 0);
    if (opened) return true;
    CloseDataConnection();
    if (iLongListing && iListingArgument && !IsStopping()) {
        DropLongListing(read);
        iLastError = FtpNoErr;
        opened = OpenDataConnection(read.commandText.Value, read.optionText.Value, iPretState == 0, 0);
        if (opened) return true;
        CloseDataConnection();
    }
    DiscardListingCopy(read);
    if (iLastError == FtpNoErr) iLastError = FtpListErr;
    return false;
}

// One listing line into the list, by the parser as ReadListingLines set it
// up for the chunk; false ends the listing.
bool ROzoClient::TakeListingLine(char* line, CFileInfoList* target)
{
    ListingParser& parser = iListingState.parser;
    parser.iStyle = iListingStyle;
    const bool accepted = parser.ParseListing(line, target);
    iListingStyle = parser.iStyle;
    if (accepted) {
        ++iListingLineCount;
        return true;
    }
    EFtpErrors& status = iListingState.parser.iStatus;
    if (status == FtpListErr || status == FtpListLineErr) {
        iListingStyle = IsFtpClient(*this) ? WENX_LIST_AUTO : WENX_LIST_UNIX;
        if (status != FtpListLineErr) status = FtpNoErr;
        return true;
    }
    iLastError = status != FtpNoErr ? status : FtpMemErr;
    return false;
}

// Lines are parsed in place in the transfer buffer; the unfinished last line
// of a chunk is moved to its front.
void ROzoClient::ReadListingLines(SListingRead& read, bool fromFile)
{
    read.stopped = false;
    read.refused = false;
    read.lastRead = 0;
    auto parseLine = [&](char* line) { return TakeListingLine(line, read.target); };
    int32_t have = 0;
    for (;;) {
        if (IsAborted()) {
            read.stopped = true;
            break;
        }
        if (have >= kTransferSize) {
            // A line longer than the buffer: what fits is one line.
            iTransferBuffer[kTransferSize] = 0;
            ParserOf(*this);
            if (!parseLine(iTransferBuffer)) {
                read.refused = true;
                break;
            }
            have = 0;
        }
        const int n = fromFile ? ReadFileChunk(*this, read.cached.Get(), have) : ReceiveDataAt(have, 0);
        read.lastRead = n;
        if (n <= 0) break;
        if (iRawListing) Trace(iTransferBuffer + have, WENX_TRACE_RAWCMD, static_cast<size_t>(n));
        if (read.copy && std::fwrite(iTransferBuffer + have, 1, static_cast<size_t>(n), read.copy.Get()) !=
                             static_cast<size_t>(n))
            DiscardListingCopy(read);
        ParserOf(*this); // the settings of the moment, once a chunk
        have = SplitListingChunk(iTransferBuffer, have, have + n, parseLine);
        if (have < 0) {
            read.refused = true;
            break;
        }
    }
    // A last line without its line end, at a clean end of the data.
    if (!read.refused && !read.stopped && read.lastRead == 0 && have > 0) {
        iTransferBuffer[have] = 0;
        ParserOf(*this);
        read.refused = !parseLine(iTransferBuffer);
    }
}

// The end of one pass over the server's data: -1 failed, 0 ask again without
// "-la", 1 a listing.
int ROzoClient::FinishListingPass(SListingRead& read)
{
    const bool ftp = IsFtpClient(*this);
    if (read.refused) {
        DiscardListingCopy(read);
        CloseDataConnection();
        return -1;
    }
    if (read.stopped || read.lastRead < 0) {
        // Broken, timed out or stopped: never a listing.
        const EFtpErrors failure = iLastError != FtpNoErr ? iLastError : FtpDiscErr;
        DiscardListingCopy(read);
        if (ftp && failure != FtpClosedErr && failure != FtpRecvErr && iControlSocket >= 0)
            FinishTransfer(true, 10, true);
        else
            CloseDataConnection();
        if (iLastError == FtpNoErr) iLastError = failure;
        return -1;
    }

    // The data ended cleanly; the server's final reply decides.
    bool positive = true;
    if (ftp) {
        positive = FinishTransfer(false, 0, false) && iReply.iClass == 2;
    } else {
        CloseDataConnection();
    }
    if (iListingLineCount == 0 && iLongListing) {
        // Nothing understood with "-la": ask again without it.
        DiscardListingCopy(read);
        DropLongListing(read);
        iLastError = FtpNoErr;
        read.target->RemoveAll();
        return 0;
    }
    if (!positive) {
        if (iListingLineCount == 0) {
            iLongListing = false;
            iListingArgument = false;
        }
        DiscardListingCopy(read);
        if (iLastError == FtpNoErr) iLastError = FtpReplyErr;
        return -1;
    }
    return 1;
}

// ---------------------------------------------------------------- line dispatch

bool ROzoClient::ParseListing(char* line, CFileInfoList* list)
{
    return WithParser(*this, [&](ListingParser& p) { return p.ParseListing(line, list); });
}

bool ROzoClient::ParseUnixListingLine(char* line, CFileInfoList* list)
{
    return WithParser(*this, [&](ListingParser& p) { return p.ParseUnixListingLine(line, list); });
}

bool ROzoClient::ParseMacListingLine(char* line, CFileInfoList* list)
{
    return WithParser(*this, [&](ListingParser& p) { return p.ParseMacListingLine(line, list); });
}

bool ROzoClient::ParseDosListingLine(char* line, CFileInfoList* list)
{
    return WithParser(*this, [&](ListingParser& p) { return p.ParseDosListingLine(line, list); });
}

bool ROzoClient::ParseVmsListingLine(char* line, CFileInfoList* list)
{
    return WithParser(*this, [&](ListingParser& p) { return p.ParseVmsListingLine(line, list); });
}

int32_t ROzoClient::DetectListingStyle(const char* line)
{
    SListingSettings settings;
    settings.systemType = iSystemType.Value;
    return ListingParser(settings).DetectListingStyle(line);
}

void ROzoClient::DetectServerPathStyle(XString& path)
{
    if (path.GetLength() >= 3) {
        if (path.GetAt(1) == ':' && path.GetAt(2) == '\\')
            iPathType = WENX_PATH_WINDOWS;
        else if (iPathType == WENX_PATH_WINDOWS)
            iPathType = WENX_PATH_UNIX;
    } else if (iListingStyle == WENX_LIST_DOS) {
        iPathType = WENX_PATH_UNIX;
    }
    if (iPathType == WENX_PATH_GUESS && Contains(iSystemType, "VMS")) iPathType = WENX_PATH_VMS;
}

// ---------------------------------------------------------------- links

bool ROzoClient::StoreListingOffline(CFileInfoList* list, bool fromCache, const char* folder)
{
    if (!list) return false;
    const EFtpErrors savedError = iLastError;
    const int32_t savedTrace = iTraceLevel;
    const bool folderGiven = folder && *folder;
    if (folderGiven) iTraceLevel = 0;
    iListingState.firstLink = true;
    const bool resolving = SwitchOn(iResolveLinks, PrefResolveLinks());
    const XString current = iResultText;

    CFileHandle readFile;
    CFileHandle writeFile;
    XString settled("");
    if (fromCache) {
        if (iOffline)
            readFile.Reset(iOffline->OpenSecondListingFile(TextOf(iHostName), TextOf(iUserName),
                                                           folderGiven ? folder : TextOf(current), false));
        // Without a file of known folder links the links are examined on the
        // server after all; the folder to return to is the listed one.
        settled = folderGiven ? XString(folder) : IsEmpty(current) ? iCurrentDir : current;
    } else {
        if (iOffline) writeFile.Reset(iOffline->CreateSecondListingFile());
        if (folderGiven) {
            settled = folder; // the folder the links were listed in
        } else if (resolving) {
            if (!IsEmpty(current) && !IsEmpty(iCurrentDir)) {
                settled = current;
            } else {
                ForgetCurrentDir();
                XString answer("");
                if (GetCurrentDir(&answer) && answer.Value) settled = answer;
            }
        } else {
            settled = IsEmpty(current) ? iCurrentDir : current;
        }
    }

    bool aborted = false;
    bool examined = false;
    FileInfoClass* entry = nullptr;
    for (int32_t index = 0; list->GetNext(&entry, &index);) {
        if (!entry || !(entry->iAttrib & WENX_ATTR_LINK)) continue;
        if (aborted || IsAborted()) {
            aborted = true;
            entry->iAttrib |= WENX_ATTR_UNRESOLVED;
            continue;
        }
        int32_t result = 0;
        XString linkName("");
        ResolveLinks(entry->iName.Value, settled.Value, &result, linkName, readFile.Get());
        if (!readFile && resolving) examined = true;
        // The entry's name becomes the link's target; its display name stays.
        if (result == 1) {
            entry->iAttrib |= WENX_ATTR_FOLDER;
            entry->KeepDisplayName();
            entry->iName = linkName;
            if (writeFile) std::fprintf(writeFile.Get(), "%s\n", TextOf(linkName));
        } else if (result == 2) {
            entry->KeepDisplayName();
            if (!IsEmpty(linkName)) entry->iName = linkName;
        } else {
            entry->iAttrib |= WENX_ATTR_UNRESOLVED;
        }
    }

    readFile.Reset();
    if (writeFile && iOffline) iOffline->StoreSecondListing(writeFile.Release());
    writeFile.Reset();
    if (examined) {
        const XString back = IsEmpty(current) ? settled : current;
        if (!ChangeDir(back.Value)) ChangeDirUp();
    }
    iLastError = savedError;
    iTraceLevel = savedTrace;
    return true;
}

bool ROzoClient::ResolveLinks(const char* name, const char* folder, int32_t* result, XString& linkName,
                              FILE* knownFolderLinks)
{
    int32_t dummy = 0;
    int32_t& outcome = result ? *result : dummy;
    outcome = 0;
    linkName = "";
    if (!name) return false;
    const bool ftp = IsFtpClient(*this);
    const char* mark = std::strchr(name, '>');
    if (ftp && !mark) return false;

    XString target(name);
    if (ftp) {
        const char* t = mark + 1;
        while (*t == '>' || *t == ' ')
            ++t;
        target = t;
        linkName = LinkOwnName(name);
    } else {
        linkName = name;
    }

    if (!SwitchOn(iResolveLinks, PrefResolveLinks())) {
        outcome = 2;
        return true;
    }
    if (knownFolderLinks) {
        outcome = iOffline && ListingParser::FindLineInFile(knownFolderLinks, TextOf(linkName)) ? 1 : 2;
        return true;
    }

    // A change of folder that the owner just asked for goes first.
    for (int i = 0; i < 20; ++i) {
        const ECommands pending = iCommand.Get();
        if (pending != WENX_CMD_CWD && pending != WENX_CMD_CDUP) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    SListingState& state = iListingState;
    if (state.firstLink) {
        state.firstLink = false;
        if (iTraceLevel > 0) {
            Trace(iTraceLevel == 3 ? "Resolving aliases... \r" : "Resolving aliases... ", WENX_TRACE_INFO);
            state.tracedResolving = true;
            if (iTraceLevel == 1 || iTraceLevel == 2) iTraceLevel = 0;
        }
    }
    if (IsEmpty(target) || !ChangeDir(target.Value)) {
        outcome = 2;
        return true;
    }
    if (folder && *folder)
        ChangeDir(folder);
    else
        ChangeDirUp();
    outcome = 1;
    return true;
}

// ---------------------------------------------------------------- offline listing files

bool ROzoClient::WriteOfflineListing(CFileInfoList* list, FILE* file)
{
    if (list == nullptr || file == nullptr) return false;
    std::string line;
    FileInfoClass* entry = nullptr;
    int32_t index = 0;
    while (list->GetNext(&entry, &index)) {
        if (entry == nullptr || entry->iName.GetLength() == 0 || entry->iName == "..") continue;
        if (!DBOfflineBrowser::FormatListingLine(*entry, line)) return false;
        if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) return false;
    }
    return true;
}

bool ROzoClient::ReadOfflineListing(CFileInfoList* list, FILE* file)
{
    if (list == nullptr || file == nullptr) return false;
    std::string line;
    SharedTextPool owners; // the entries share their owner texts
    for (;;) {
        const int got = DBOfflineBrowser::ReadListingLine(file, line);
        if (got <= 0) return got == 0;
        auto entry = std::make_unique<FileInfoClass>();
        if (!DBOfflineBrowser::ParseListingLine(line, *entry, &owners)) return false;
        entry->SetDisplayName(MakeCFString(entry->iName.Value));
        list->Add(std::move(entry));
    }
}
