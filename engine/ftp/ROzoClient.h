#pragma once
// ROzoClient: one remote connection of a browser pane or of the transfer
// queue's pool, and the base class of every protocol client. It implements
// FTP and FTPS; the other protocol clients derive from it and replace some
// of its virtual operations.
//
// A client runs at most one command at a time. The owner (main thread) hands
// a command code and its parameters to DoCommand; the code waits in the
// command cell, a detached worker is started, and Run dispatches the code to
// a virtual operation. When the operation returns, Run settles the error
// code, empties the cell and posts "finished" through the message port. The
// owner then reads the results (iLastError, iListing, iResultText, ...).
#include <semaphore.h>
#include <sys/types.h>
#include <time.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CDir.h"
#include "CFileInfoList.h"
#include "CMacFSFinder.h"
#include "CProtected.h"
#include "CServerInfo.h"
#include "CString.h"
#include "CStringPath.h"
#include "EClientKind.h"
#include "ECommands.h"
#include "EFtpErrors.h"
#include "FileInfoClass.h"
#include "ListingState.h"
#include "foundation/PString.h"
#include "ftp/ROzoConnection.h"
#include "UTCDateTime.h"
#include "XString.h"

class DBOfflineBrowser;
namespace tarvo::foundation {
class PropertyValue;
}

// A binary signal (a semaphore of the values 0 and 1): taken by one thread
// and released by another, which a mutex may not be. Starts free.
class CBinarySignal {
public:
    CBinarySignal() { sem_init(&iSem, 0, 1); }
    ~CBinarySignal() { sem_destroy(&iSem); }
    CBinarySignal(const CBinarySignal&) = delete;
    CBinarySignal& operator=(const CBinarySignal&) = delete;

    // Takes the signal, waiting as long as it takes.
    void Take()
    {
        while (sem_wait(&iSem) != 0) {
        }
    }
    // Takes the signal when it is free; false otherwise.
    bool TryTake() { return sem_trywait(&iSem) == 0; }
    // Takes the signal, waiting at most ms milliseconds; false when it
    // stayed taken (a loop that must end on stop or abort waits this way).
    bool TakeWithin(unsigned ms)
    {
        struct timespec until {};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += static_cast<time_t>(ms / 1000);
        until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        for (;;) {
            if (sem_timedwait(&iSem, &until) == 0) return true;
            if (errno != EINTR) return false;
        }
    }
    // Releases the signal (it stays at most 1).
    void Release()
    {
        int value = 0;
        sem_getvalue(&iSem, &value);
        if (value < 1) sem_post(&iSem);
    }

private:
    sem_t iSem;
};

// What a protocol client offers. The shared transfer code reads these
// instead of asking which protocol it runs; each client declares its own
// (ROzoClient, the FTP client, offers all of them).
struct SClientCapabilities {
    // Text and binary transfer types (TYPE A and I), chosen per file.
    bool transferTypes = false;
    // A resume needs the server's REST support, settled by the REST check.
    bool restResume = false;
    // A file's size is asked of the server before it is fetched (SIZE).
    bool sizeQuery = false;
    // A resume whose bytes differ may be answered with a fresh download.
    bool refetchAfterResumeMismatch = false;
    // An aborted data transfer ends the command (the connection is settled
    // with ABOR and not used for the next item).
    bool abortEndsTransfer = false;
    // Failures carry numbered replies: a reply code answered for all is not
    // asked again, and a "257" reply of MKD names the folder made.
    bool numberedReplies = false;
};

// The state of the transfer walk a command is in: which folders it is
// inside (so that a link cannot lead it back into one of them) and what it
// has found so far. One command runs at a time, so the client holds one.
struct STransferWalk {
    // Downloads: an item below the current top-level entry was not transferred.
    bool itemIncomplete = false;
    // Downloads: the remote folders being walked, by path.
    std::vector<std::string> remoteFolders;
    // Uploads: the local items are removed after a complete upload.
    bool move = false;
    // Uploads: existing items are replaced without questions, inside
    // folders too (the command asked for it).
    bool replaceInto = false;
    // Uploads: the local folders being walked (device and inode).
    std::vector<std::pair<dev_t, ino_t>> localFolders;
    // Size walks: the remote folders the walk is inside, and how deep it is.
    std::set<std::string> sizeWalkFolders;
    int sizeWalkDepth = 0;
    // Downloads: the window was told the sizes of the whole list, so a file
    // of it does not announce its own size as the total.
    bool listSizesSent = false;
    // Downloads: the size walk keeps the listings it made, by remote folder,
    // and the download takes each one instead of listing the folder again.
    bool keepListings = false;
    std::map<std::string, CFileInfoList> listings;
};

// The item announcement of a server-to-server copy, written by one side of
// the pair for the other.
struct STS_Info {
    uint32_t iCopyState = 0; // 0 running, 2 skip the current item, 3 stop the copy
    uint64_t iItemSize = 0;
    UTCDateTime iItemTime{};
    CString iItemName; // empty for the end announcement
    bool iItemIsFolder = false;
    bool iMoreItems = false;
    bool iListEnd = false;
};

class ROzoClient : public ROzoConnection {
public:
    ROzoClient();
    ROzoClient(const ROzoClient&) = delete;
    ROzoClient& operator=(const ROzoClient&) = delete;

    // ================= virtual operations, in their fixed order =================
    // (SendData and OpenDataConnection come from ROzoConnection.)
    // Disconnects (waiting for a running worker), then frees what the client
    // owns. An owner deletes a client only once its worker has ended; a
    // derived client whose operations may still run makes sure of that in
    // its own destructor.
    ~ROzoClient() override;
    // The worker's body: executes the command in the cell.
    int Run() override;
    virtual int32_t GetProtocolKind();
    // What this client offers (see SClientCapabilities).
    virtual SClientCapabilities Capabilities() const;
    // Stops the running command and closes the connection. With wait, gives
    // a running command (other than a reconnect) up to 3.5 s to end. From
    // the owner's thread a command still running after that is stopped and
    // woken (sockets shut down), and the connection is closed once its worker
    // has ended.
    virtual bool Disconnect(bool wait);
    virtual void SetUploadPermissions(int64_t value);
    // True when the running command must stop.
    bool IsAborted() override;
    // Current remote folder (PWD); into out, or iResultText when out is null.
    virtual bool GetCurrentDir(XString* out);
    virtual bool ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char* command,
                         const char* options);
    virtual bool ConnectSecure();
    // socket: passed on to ConnectSocket (-1: made there).
    virtual bool Connect(int socket);
    virtual bool ConnectNewSocket();
    virtual bool Reconnect(const char* folder);
    virtual bool Login();
    // Connect and Login with their values as parameters (FTP); Reconnect
    // uses them.
    bool ConnectTo(const XString& host, bool wantTls, int socket);
    // ConnectTo after trimming host, which is asked for when empty.
    bool ConnectToGiven(XString& host, bool wantTls, int socket);
    bool LoginAs(XString user, XString password);
    virtual bool GetListing(CFileInfoList* list, const char* options, bool cacheAllowed);
    virtual bool GetListingOfFolder(CFileInfoList* list, bool cacheAllowed);
    // folder null: iParam1.
    virtual bool ChangeDir(const char* folder);
    virtual bool ChangeDirAndGetCurrent();
    virtual bool ChangeDirUp();
    // name null: iParam1.
    virtual bool MakeDir(const char* name);
    virtual bool QuerySystemType(XString& out);
    virtual bool DownloadList();
    virtual bool UploadList();
    virtual bool MoveList();
    virtual bool DeleteList();
    // Null names: taken from the command's list (GetRenameNames).
    virtual bool Rename(const char* oldName, const char* newName);
    virtual bool KeepAlive();
    // Null name and mode: the command's selection and parameters.
    virtual bool SetPermissionsOfList(const char* name, const char* mode);
    virtual bool SetOwnerOfList();
    // filter: 0 files and folders, 1 files only, 2 folders only.
    virtual bool ApplyPermissionsRecursive(CFileInfoList* list, bool recurse, int32_t filter, bool* ok);
    virtual bool SetPermissions(FileInfoClass* entry, bool* ok);
    virtual bool GetCurrentSize();
    virtual bool HandleDefaultPermissions(const char* text);
    virtual bool GetInfo();
    virtual bool GetLinks();
    virtual bool GetListingWithOptions(CFileInfoList* list, int32_t showHidden, int32_t showLinks,
                                       int32_t resolveLinks, const char* argument, bool flag);
    virtual bool DownloadFirstOfList();
    virtual bool UploadFirstOfList();
    virtual bool ConnectForEntry(const char* folder);
    virtual bool DeleteFile(const char* name);
    virtual bool RemoveDir(const char* name);
    // waitLimit: waits the reply reader may spend (0: no limit).
    virtual bool FinishTransfer(bool stopped, int32_t waitLimit, bool mayAbort);
    virtual bool GetFileSize(const char* name, uint64_t* size);
    // result: 0 not examined, 1 the link leads to a folder, 2 it does not.
    virtual bool ResolveLinks(const char* name, const char* folder, int32_t* result, XString& linkName,
                              FILE* knownFolderLinks);
    virtual bool UploadFolder(const char* localFolder, const char* remoteName, bool moreItems,
                              bool justCreated, uint64_t* bytes);
    // The listing of the current remote folder, which existed before the
    // upload; false (asked about, error set) when it cannot be listed.
    bool ListExistingFolder(CFileInfoList* listing, const char* remoteName, bool moreItems);
    virtual bool CollectLocalTree(CFileInfoList* list, CFileInfoList* remoteListing, const char** uploadAs);
    virtual bool MakeDirForUpload(bool* create, XString& name, XString& errorText, bool replace);
    // remoteName: a buffer of 4096 bytes. 1 not on the server, 2 replace or
    // resume, 0 skip, -1 stop.
    virtual int32_t TransferEntry(CFileInfoList* remoteListing, char* remoteName, bool isFolder,
                                  bool* createFolder, uint64_t localSize, UTCDateTime localDate,
                                  uint64_t* resumeOffset, bool moreItems, bool serverCopy);
    virtual bool UploadFileWithPermissions(const char* localPath, const PStringRef& displayName,
                                           const char* remoteName, bool moreItems, uint64_t offset,
                                           bool quiet, const char* messageName, FileInfoClass* entry);
    virtual bool StoreFile(const char* localPath, const PStringRef& displayName, char* remoteName,
                           uint64_t offset);
    virtual bool RetrieveFile(const char* remoteName, const PStringRef& localName,
                              const PStringRef& localFolder, const char* permText, uint64_t size,
                              bool moreItems, UTCDateTime remoteTime, const char* remoteFolder, bool replace,
                              bool resume);
    virtual bool DownloadFolder(CFileInfoList* list, const PStringRef& localFolder, int32_t start,
                                const PStringRef& saveAs, const char* remoteFolder, bool returnAfter);
    virtual uint64_t WalkRemoteTree(CFileInfoList* list, int32_t start, bool* complete,
                                    const char* remoteFolder);
    // ============================================================================

    // ---- owner's thread: the command cell ----
    // Starts a command: true when a worker was started, false when refused.
    // argument: a C string, an array of C strings (const char* const*) or a
    // CFileInfoList, as the command needs; a list is copied, never adopted.
    // For CHMOD and CHOWN element 3 of the array is a C string appended to
    // element 2. listOut (may be null) receives the client's own copy of the
    // list (iParamList, owned by the client) for the commands GET, PUT,
    // GET_TO_OPEN, PUT_EDITED, SYNGET, SYNPUT, SERVER_COPY and
    // SERVER_COPY_SOURCE.
    bool DoCommand(ECommands code, const void* argument, CFileInfoList** listOut);
    // Stores the parameters and puts the code into the cell without starting
    // a worker; true when the cell took the code.
    bool SetCommand(ECommands code, const void* argument, CFileInfoList** listOut);
    bool IsIdle();
    void StoreCommand();
    ECommands GetStoredCommand() const { return iStoredCommand; }
    bool StopCommand();
    void CloseConnection();
    void CopySettingsFrom(ROzoClient& other);
    // Keeps a copy of the record; the client's file names are in the
    // record's encoding from now on.
    void SetServerInfo(const CServerInfo* record);
    // Attaches cache (owned from now on) and opens it.
    void SetOfflineBrowser(DBOfflineBrowser* cache);
    bool MatchesProtocol(int32_t protocol);
    bool IsStopping() { return CThread::IsStopRequested(); }

    // ---- worker thread: shared helpers ----
    bool IsStopRequested();
    void ClearCommandParameters();
    void ForgetCurrentDir() { iCurrentDirKnown = false; }
    // value: in and out. questionCode: FtpHostNameErr to FtpUserPassSshErr.
    // The question's detail is a C string: the password given so far for
    // FtpUserNameErr, iParam3 for FtpUserPassSshErr, else "". An empty value
    // confirmed by the user arrives as "\n".
    bool AskForMissingValue(XString& value, EFtpErrors questionCode);
    // Takes the old and new names of a rename (the first two entries of the
    // command's list; the rest is the folder's listing). When the new name
    // exists, asks FtpFileExistErr with the address of a CString holding the
    // existing entry's display name.
    bool GetRenameNames(bool skip);
    int32_t FindStoredAnswer();
    // Puts question to the owner (EngineQuestion.h) and waits for the
    // answer code; the answer text (UTF-8, up to its first NUL) goes into
    // answerText when given. Asking leaves iLastError as it is.
    uint32_t Ask(const SQuestion& question, XString* answerText = nullptr);
    // The same, and the answer is remembered under the question's code for
    // this client's account (CUserAnswers).
    uint32_t AskAndRemember(const SQuestion& question, XString* answerText = nullptr);
    void LogClientId();
    CString MakeCFString(const char* text);

protected:
    // The stored parameters back into the current ones (command 24).
    void RestoreStoredCommand();
    // Stores the parameters of a command by the command table; false when a
    // list command has no list.
    bool StoreCommandParameters(ECommands code, const void* argument, CFileInfoList** listOut);
    // The list parameter: a copy of list (none for null).
    void CopyParamList(const CFileInfoList* list, CFileInfoList** listOut);
    // Frees both text-mask lists.
    void FreeTextMasks();
    // True when called on this client's running worker.
    bool OnWorkerThread() const;
    // From the owner's thread: wakes a worker still running a command (stop
    // flag, sockets shut down) and waits until it has ended. The sockets are
    // closed afterwards, never under a running worker.
    void WakeAndWaitForWorker();
    // The path of the history record of commands 3 and 7.
    XString HistoryPathOf(ECommands code, bool ok) const;
    // The steps of Run: the command's state reset, the command itself (true
    // when it succeeded), its history record, and its end (the error settled,
    // the owner told).
    void BeginRun();
    bool RunCommand(ECommands code);
    void RecordRunHistory(ECommands code, bool ok, double start, double end);
    void EndRun(ECommands code, bool ok);

public:
    // The status and text of a history record: the last reply's code and
    // text, unless the operation failed (ok false) after a reply that reads
    // as success (a file that ended short after "226"); then status 0 and
    // the text of the error, so that the record shows the real outcome.
    struct SHistoryStatus {
        int32_t status = 0;
        std::string text;
    };
    SHistoryStatus HistoryStatus(bool ok) const;

protected:
    // Frees the offline cache.
    void DestroyOfflineBrowser();
    void KeyOfflineBrowser();

public:
    // ---------------------------------------------------------------- fields
    CFileInfoList iListing;
    CFileInfoList iWorkList;
    XString iResultText{""};
    std::shared_ptr<tarvo::foundation::PropertyValue> iInfoData;
    bool iListLa = false;
    int32_t iShowHidden = -1;
    int32_t iShowLinks = -1;
    int32_t iResolveLinks = -1;
    bool iUploadWalkFlag1 = true;
    bool iUploadWalkFlag2 = true;
    int32_t iSyncBrowsingMark = 0;
    bool iDownloadForViewing = false;
    SDir* iTextMasks = nullptr;    // owned; freed at the end of every command
    SDir* iDefaultMasks = nullptr; // owned; freed at the end of every command
    CProtected<bool> iLoggedIn;
    CProtected<ECommands> iCommand;
    XString iParam1{""};
    XString iParam2{""};
    XString iParam3{""};
    std::unique_ptr<CFileInfoList> iParamList;
    ECommands iStoredCommand = WENX_CMD_NONE;
    XString iStoredParam1{""};
    XString iStoredParam2{""};
    XString iStoredParam3{""};
    std::unique_ptr<CFileInfoList> iStoredParamList;
    uint32_t iQuestionButtons = 0;
    SListingState iListingState; // listing-parser state between lines (ROzoClientListing.cpp)
    int32_t iPathType = WENX_PATH_GUESS;
    int32_t iListingStyle = 0;
    XString iDownloadState{""};
    bool iDownloadStateFlag = false;
    CMacFSFinder iLocalFinder;
    uint32_t iFilesCounted = 0;
    uint32_t iFoldersCounted = 0;
    // A download of one file tells the window its size: no folder was
    // counted and no sizes of a whole list were sent.
    bool ItemSizeToAnnounce() const { return iFoldersCounted == 0 && !iWalk.listSizesSent; }
    // Tells the window the size of the one item (FtpSetSize); false, with
    // FtpUserErr, when the user cancels.
    bool AnnounceItemSize(uint64_t size);
    uint32_t iFolderFilesCounted = 0;
    std::unique_ptr<CDir> iFindPattern;
    XString iAccountSent{""};
    int16_t iListingYear = 0;
    XString iSystemType;
    bool iKeepStored = false;
    int32_t iUploadOption = 1;
    int32_t iRestState = -1;
    int32_t iPretState = -1;
    bool iLineEndCarry = false;
    bool iUnixText = false;
    int32_t iTransferType = -1;
    std::unique_ptr<DBOfflineBrowser> iOffline;
    bool iDownloadingFolder = false;
    CString iCurrentItemName;
    XString iCurrentDir{""};
    XString iUploadBase{""};
    CBinarySignal iPairSignal;
    ROzoClient* iPartner = nullptr;
    int32_t iChunkLength = 0;
    STS_Info iCopyInfo;
    bool iHistory = false;
    bool iRawListing = false;
    int32_t iConnectAttempts = 0;
    bool iSecondListing = false;
    bool iDeleteRetryAllowed = false;
    bool iUseLongListing = false;
    bool iLongListing = false;
    bool iListingArgument = false;
    bool iChmodSupported = false;
    int64_t iUploadPermissions = -1;
    int32_t iListingLineCount = 0;
    uint16_t iPermBitsToSet = 0;
    uint16_t iPermBitsToKeep = 0;
    CString iLocalTargetName;
    bool iRecordItem = false;
    uint32_t iClientId = 0;
    bool iLogClientId = false;
    uint64_t iFolderMarkerTotal = 0;
    CStringPath iFolderMarkerPath{static_cast<const char*>(nullptr)};
    std::unique_ptr<CServerInfo> iServerInfo;
    bool iCurrentDirKnown = false;
    bool iStopOnErrorCode = true;
    bool iGreeting223 = false;
    bool iUploadStateFlag = false;
    int32_t iUploadStateValue = 0;
    bool iUploadFolderOk = false;
    int32_t iFolderDepth = 0;
    STransferWalk iWalk;

    // ======== helpers of the connect and login operations ========
    // (ROzoClientConnect.cpp)
    int32_t LoginThroughFirewall();
    int32_t LoginWithUserAtHost(int32_t mode);
    int32_t LoginWithOpenOrSite(int32_t mode);
    bool AskRetryConnect(bool* again);
    // FEAT once per connection: notes PRET, and switches a server that
    // offers UTF8 to it when the client's names are UTF-8 (OPTS UTF8 ON).
    bool QueryFeatures();
    bool CheckRestSupport();
    bool SetTransferType(bool ascii);
    XString MakeClientIdFromMachineName();

    // ======== helpers of the directory and file commands ========
    // (ROzoClientCommands.cpp)
    bool ParsePwdReply(XString& out);
    XString EnterDirOfFirstEntry(bool* entered);
    bool DeleteTreeRecursive(CFileInfoList* list, const char* baseFolder, bool topLevel);
    bool EnterEntryFolder(FileInfoClass* entry, XString& lastFolder, const char* baseFolder, bool dropCache);
    static bool IsRootPath(const char* path);
    static bool IsRootPathString(const PStringRef& path);
    XString LookupOfflineListing(const char* path);
    static void SetTextExtensions(SDir** maskList, const char* text);
    static bool IsTextFile(SDir* maskList, const char* name);
    static bool IsTextFileLocal(SDir* maskList, const char* localName);

private:
    // While it lives, a trace level of 1 is lowered to 0 (CWD, CDUP, PWD,
    // NOOP and the server-to-server copy); the level comes back on every path.
    class QuietCommand {
    public:
        explicit QuietCommand(ROzoConnection& connection)
            : iConnection(connection), iSaved(connection.iTraceLevel)
        {
            if (iSaved == 1) iConnection.iTraceLevel = 0;
        }
        ~QuietCommand() { iConnection.iTraceLevel = iSaved; }
        QuietCommand(const QuietCommand&) = delete;
        QuietCommand& operator=(const QuietCommand&) = delete;

    private:
        ROzoConnection& iConnection;
        int32_t iSaved;
    };

public:
    // ======== helpers of folder size, find and raw commands ========
    // (ROzoClientTools.cpp)
    bool ListSubfolder();
    bool CalculateFolderSize(const char* folder, uint64_t* size, bool* complete, int32_t option);
    bool CalculateItemsSize();
    bool FindFiles();
    bool FindFilesRecursive(const char* folder, bool recurse, bool collect, bool hidden, bool links);
    bool ChangePermissionsMasked();
    bool ExecuteRawCommand();
    // Traces the item count of a listing.
    void TraceItemCount(uint32_t count, bool done);
    // Bytes that count as done without being sent (a resumed part).
    void AddTransferredBytes(uint64_t count);

    // ======== helpers of the listing operations ========
    // (ROzoClientListing.cpp)
    bool ParseListing(char* line, CFileInfoList* list);
    bool ParseUnixListingLine(char* line, CFileInfoList* list);
    bool ParseMacListingLine(char* line, CFileInfoList* list);
    bool ParseDosListingLine(char* line, CFileInfoList* list);
    bool ParseVmsListingLine(char* line, CFileInfoList* list);
    int32_t DetectListingStyle(const char* line);
    void DetectServerPathStyle(XString& path);
    bool StoreListingOffline(CFileInfoList* list, bool fromCache, const char* folder);
    // A listing as the offline cache's entry file, and back.
    bool WriteOfflineListing(CFileInfoList* list, FILE* file);
    bool ReadOfflineListing(CFileInfoList* list, FILE* file);

private:
    // The steps of ListRaw.
    struct SListingRead;
    bool OpenListingData(SListingRead& read);
    void ReadListingLines(SListingRead& read, bool fromFile);
    int FinishListingPass(SListingRead& read);
    bool TakeListingLine(char* line, CFileInfoList* target);
    void DiscardListingCopy(SListingRead& read);
    void DropLongListing(SListingRead& read);

public:
    // ======== helpers of the downloads ========
    // (ROzoClientDownload.cpp)
    bool ExpandFolderForDownload(CFileInfoList* list);
    int32_t OpenLocalFile(const PStringRef& name, const PStringRef& folder, CStringPath& outPath,
                          bool moreItems, uint64_t remoteSize, UTCDateTime remoteTime, bool* resume,
                          bool* replace);
    FILE* OpenLocalFileForResume(const char* path, bool moreItems);
    bool ReceiveFileData(const char* path, const char* remoteName, uint64_t size, bool failed, int16_t status,
                         bool isText, const char* permText, UTCDateTime remoteTime, bool moreItems);
    void ConvertLineEnds(int32_t* length);
    uint64_t CountTextOffset(FILE* f, uint64_t offset);
    int32_t CreateLocalFolder(const PStringRef& parent, CStringPath& outPath, const PStringRef& name,
                              bool moreItems, int32_t flags, UTCDateTime remoteTime);

private:
    // The steps of Connect and Login.
    enum class EConnectStep { Done, Again, Failed };
    struct SLoginStep;
    EConnectStep GreetServer(const XString& host, int socket);
    EConnectStep SecureControlConnection();
    bool ConnectControl(const char* host, int socket, int* addressIndex);
    bool RetryElseReplyError();
    bool ReconnectThroughParameters(const XString& host);
    bool LoginFailed(EFtpErrors error);
    bool LoginAborted();
    bool RefuseLineBreak(const char* what);
    bool LoginExchange(SLoginStep& step, const char* command, const char* argument);
    bool CheckLoginValues(const XString& user, const XString& password);
    bool SendLoginCommands(SLoginStep& step, const XString& password, const XString& givenPassword);
    bool JudgeLoginReply(SLoginStep& step);
    bool SetUpSession(SLoginStep& step);
    // The steps of DownloadList.
    bool SetDownloadTransferType(uint64_t typeCode, bool noLocalFolder, const XString& remembered);
    void SetDefaultActionMasks(CFileInfoList* list, FileInfoClass* header);
    bool CountDownloadSizes(CFileInfoList* list, bool hasLocalFolder, const XString& remembered,
                            bool* result);
    void RemoveMovedSources(CFileInfoList* list, FileInfoClass* header,
                            const std::vector<FileInfoClass>& originals);
    // The steps of DownloadFolder.
    struct SFolderWalk;
    struct SWalkFile {
        const std::string& remoteName;
        const std::string& localName;
        const std::string& folderText;
        uint64_t size;
        bool more;
        bool ownPath;
    };
    bool DownloadFolderEntry(SFolderWalk& w, FileInfoClass* e, bool more);
    bool DownloadFileEntry(SFolderWalk& w, FileInfoClass* e, bool more);
    bool RetrieveWithQuestions(SFolderWalk& w, FileInfoClass* e, const SWalkFile& f);
    // The steps of RetrieveFile.
    struct SRetrieve;
    bool ChooseTransferType(SRetrieve& r, const char* remoteName, const char* remoteFolder);
    bool OpenRetrieveData(SRetrieve& r, const char* remoteName, const char* remoteFolder, uint64_t offset,
                          bool created);
    void ReceiveIntoFile(SRetrieve& r);
    bool CloseRetrievedFile(SRetrieve& r);

public:
    // ======== helpers of the uploads ========
    // (ROzoClientUpload.cpp)
    bool SendFileData(bool opened, uint64_t size, const char* name, bool readError);
    bool UploadItem(const char* localFolder, const char* remoteName, bool moreItems, bool createFolder,
                    uint64_t* bytes, bool replace);
    bool AskDirCreateError(bool moreItems, const XString& name, const XString& errorText);
    uint64_t PrepareUploadList(CFileInfoList* list);
    static void ReplaceSlashWithColon(char* name);
    void ConvertLineEndsForUpload(int32_t* length);
    static bool IsClientAborted(void* client);

private:
    // The steps of UploadList.
    bool SetUploadTransferType(uint64_t typeCode);
    bool EnterUploadFolder(uint32_t bits, const XString& folder, const XString& remembered);
    void RemoveUploadedSources(CFileInfoList* list);

public:
    // ======== helpers of the shared transfer walks ========
    // (ROzoClientWalk.cpp)
    int32_t CheckDownloadConflicts(CFileInfoList* list);
    int32_t CheckUploadConflicts(CFileInfoList* remoteListing, CFileInfoList* list);
    uint64_t ListTreeFolder(FileInfoClass* link, bool topLevel, const char* folder, bool* complete);
    bool CollectTreeItems(CFileInfoList* list, const char* permissions, int32_t kind);

    // ======== server-to-server copy ========
    // (ROzoClientServerCopy.cpp)
    bool ServerCopyAsTarget();
    bool ServerCopyAsSource();
    // The steps of ServerCopyAsSource.
    bool WaitForCopyTarget();
    bool EnterCopySource(FileInfoClass*& header, bool* move);
    bool CountCopySizes(const XString& itemsFolder);
    bool RemoveCopiedSources();
    bool ServerCopyStoreItems();
    // listing: the target folder's listing for the conflict checks, or null
    // in a folder the copy has just made.
    bool ServerCopyStoreFolderItems(CFileInfoList* listing);
    bool ServerCopyStoreFolder();
    // False when the folder could not be made or entered; *passOver then
    // says whether the user lets the copy go on without it.
    bool ServerCopyMakeDir(XString& name, bool moreItems, bool* passOver);
    bool ServerCopyStoreFile(const char* remoteName, bool moreItems);
    bool ServerCopyStoreData(const char* remoteName);
    // *complete is cleared when an item of the list was not copied.
    bool ServerCopySendFolder(CFileInfoList* list, bool topLevel, const char* folder, bool* complete);
    bool ServerCopyRetrieveFile(FileInfoClass* entry, bool moreItems, bool* copied);
    char iCopyType = 'I';       // 'X' automatic, 'I' binary, 'A' text
    int32_t iCopyMessage = 0;   // posted for the partner and not yet taken by it
    bool iCopyReplied = false;  // the partner answered the last message (iCopyInfo.iCopyState)
    bool iCopyPairable = false; // a source waiting to be paired
    // The token that names this client as the source of a server-to-server
    // copy in the owner's answer to FtpGetCLT (8 bytes). A token of a client
    // that is gone names nothing, so a target never reaches a freed client.
    uint64_t PairToken() const { return iPairToken; }
    uint64_t iPairToken = 0; // set once, by the registry of copy clients
    // The registry of copy clients (ROzoClientServerCopy.cpp): every client
    // is in it from its construction until its worker has ended.
    static void RegisterCopyClient(ROzoClient* client);
    static void UnregisterCopyClient(ROzoClient* client);

    // ======== state of the downloads ========
    // (ROzoClientDownload.cpp)
    XString iTransferTypeText{"X"}; // "X" by the text masks, "I" binary, "A" text
    bool iAutoText = false;         // the command asked for the automatic choice
    bool iSizesKnown = false;       // the total was counted before the transfer
    uint64_t iFileBytesDone = 0;    // bytes of the current file, the resumed part included
    bool iReceiveAborted = false;   // the last receive was aborted on the data connection
    int iLocalErrno = 0;            // errno of the last local failure
    bool iTargetCreated = false;    // the last OpenLocalFile made a new file
};
