#pragma once
// NZIP: the archive handler of a pane. It lists a tar, gzip tar, bzip2 tar or
// zip archive into the pane's CFileInfoList, keeps a tree of the whole archive
// so that moving between its folders needs no second read, and extracts,
// creates, adds to and deletes from archives. The work runs on one worker
// thread at a time over libarchive; progress, questions (34, 37/38, 60) and
// the end of each job reach the document through the port (owner kind 3).
//
//   NZIP zip;
//   zip.InitWithBrowser(pane);           // the pane is the port's owner
//   zip.SetDelegate(document);           // the document receives the messages
//   zip.SetFile("/home/me/a.zip");
//   zip.GetListingForFolder(std::nullopt, kZipRootMarker);
//   ... WENX_MSG_FINISHED arrives; zip.Listing() holds the rows
//   zip.GetListingForFolder("docs/", "");  // served from the tree
//
// Public calls are for the main thread. Paths and archive names are
// file-system bytes. Entry list files hold one entry name per line, written
// with EscapeName (backslash-octal) and read back with ConvertName.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "CFileInfoList.h"
#include "CPortComm.h"
#include "CServerInfo.h"
#include "ExtractBudget.h"

// The selection markers of GetListingForFolder.
inline constexpr const char* kZipRootMarker = "*_&_*";   // list from the root (action 2)
inline constexpr const char* kZipExpandMarker = "^_&_^"; // fill an outline row (action 3)
// The prefix of a row name that the refresh asks the pane to list again.
inline constexpr const char* kZipRefreshRowPrefix = "*#gmw7#ydx#*";

// The archive handler's port: owner kind 3, never aborted from its side.
class CZipComm : public CPortComm {
public:
    CZipComm() : CPortComm(WENX_PORT_ZIP) {}
    bool IsAborted() override { return false; }
};

// One archive entry as libarchive reports it; the tree keeps this record.
struct SZipEntry {
    std::string name; // the entry's path bytes as stored ("dir/" for a folder)
    uint64_t size = 0;
    uint32_t mode = 0; // st_mode bits, the file type included
    std::string owner;
    std::string group;
    int64_t mtime = 0; // seconds since 1970
    std::string linkTarget;
    bool isZip = false; // zip entries list no owner and group
    bool IsFolder() const;
    bool IsLink() const;
    // "drwxr-xr-x" and the like.
    std::string PermissionText() const;
    // The line of "tar -tv": permissions, owner/group, size, date and time,
    // the escaped name (and " -> target" for a link), ending with "\n".
    std::string ListingLine() const;
};

// A node of the archive tree: one path component, the record of the entry
// that made it, and its children (none while it has none).
struct SZipNode;
struct SZipNodes {
    std::vector<SZipNode> nodes;
    std::unordered_map<std::string, size_t> index; // name -> position in nodes
    SZipNode* GetObjectForFolder(const std::string& name);
    const SZipNode* GetObjectForFolder(const std::string& name) const;
};
struct SZipNode {
    std::string name;
    SZipEntry line;
    std::unique_ptr<SZipNodes> children;
};

// Byte totals of the files below each folder of an archive.
class CFolderCounter {
public:
    // Adds size to the folder holding path (the part before its last "/").
    void Add(const std::string& path, uint64_t size);
    // The sum for folder (no final "/") and every folder below it.
    uint64_t Total(const std::string& folder) const;
    void Clear() { iTotals.clear(); }

private:
    std::unordered_map<std::string, uint64_t> iTotals;
};

// What the handler asks of its pane, on the main thread. Calls left empty do
// nothing (a headless handler in tests).
struct SZipPaneHooks {
    // A job starts: the icon image ("Zlist", "Zunpack", "Zpack"), the
    // localized status key (or empty) and whether the display animates.
    std::function<void(const char* icon, const char* statusKey, bool animate)> jobStarting;
    // The worker began moving data (the pane shows its transfer).
    std::function<void()> transferStarted;
    // Adding was prepared (AppendFile follows) or given up (canceled).
    std::function<void()> transferFinished;
    std::function<void()> transferFromBrwsFinished;
    // A refresh: the pane notes its selection and clears its time texts, asks
    // for its expanded rows again (ListingRequest with kZipRefreshRowPrefix),
    // stores its selection and gives the name to select.
    std::function<std::string()> refreshPrepare;
    // The archive folder the pane shows ("" at the root, no final "/").
    std::function<std::string()> paneArchiveFolder;
    // The pane's entry list file: open a new one (its path, or none), add a
    // line (folder inside the archive ending with "/", item name).
    std::function<std::optional<std::string>()> openZipTempFile;
    std::function<void(const std::string& folder, const std::string& name)> addToZipFile;
};

class NZIP : public CPortOwner {
public:
    // Archive types.
    static constexpr int kNone = 0;
    static constexpr int kTar = 1;
    static constexpr int kTarGzip = 2;
    static constexpr int kZip = 4;
    static constexpr int kTarBzip2 = 5;

    // Action codes (iLastAction).
    enum Action : int {
        kListFolder = 1,   // a folder of the archive; also after adding files
        kListRoot = 2,     // from the root
        kListExpand = 3,   // an outline row being expanded
        kUnpackTo = 4,     // into a chosen folder
        kUnpackEdit = 5,   // to edit in the external editor
        kUnpackHex = 6,    // to edit as hex
        kUnpackView = 7,   // to view
        kUnpackOpen = 8,   // to open with the default application
        kUnpackUpload = 9, // then upload to the stored server's folder
        kCreate = 10,      // create an archive
        kRefresh = 11,     // refresh the listing
    };

    NZIP();
    ~NZIP() override;
    NZIP(const NZIP&) = delete;
    NZIP& operator=(const NZIP&) = delete;

    // --- class methods on names ---
    // Archive types by file name: 0 none, 1 tar, 2 gzip tar, 4 zip, 5 bzip2 tar.
    static int ZipType(const QString& name);
    // The extensions that mark a local file as an archive.
    static QStringList ZipExtensionsArray();
    // Backslash-octal escapes decoded ("\303\251" -> "é"); the bytes read as
    // UTF-8.
    static QString ConvertName(const char* text);
    // The same as bytes.
    static std::string DecodeName(const std::string& text);
    // The escaped form of a name for list files and listing lines: a
    // backslash, control bytes and DEL become "\ooo".
    static std::string EscapeName(const std::string& bytes);
    // An entry path made relative: leading "/", empty and "." components
    // dropped, a folder's final "/" kept. None when a component is "..".
    static std::optional<std::string> SafeEntryPath(const std::string& raw);

    // --- set-up ---
    void InitWithBrowser(CPortOwner* pane, SZipPaneHooks hooks = {});
    void SetDelegate(CPortTarget* document);
    // With a path: the archive, no folder inside it, its type. None: the type
    // again from the stored path.
    void SetFile(const std::optional<std::string>& path);
    void SetServer(const CServerInfo* server, const std::optional<std::string>& uploadFolder);
    // iFolder from the pane's archive folder.
    void SetFolderToRootBrowser();

    // --- listing ---
    // folder inside the archive (none or "" for the root), name to select or
    // a marker (kZipRootMarker, kZipExpandMarker).
    bool GetListingForFolder(const std::optional<std::string>& folder, const std::string& select);
    bool GetListingForFolderForExpanding(const std::optional<std::string>& folder, const std::string& row);
    // Refresh: the cached tree is forgotten and the pane's folder read again.
    bool GetListing();
    // True when the archive file is no longer the one last read: it was
    // replaced or changed since. A file that is gone (for now) is no change:
    // whatever is done with it says that it cannot be read.
    bool ArchiveChanged() const;
    // Stops the running job at its next block.
    void Cancel();

    // --- extraction, creation, editing (false: a job runs already) ---
    // listFile none: the whole archive; dest none: a new private folder in
    // the temporary folder. action 4 to 9.
    bool UnpackFile(const std::optional<std::string>& listFile, const std::optional<std::string>& dest,
                    int action);
    // params: [compression level "0".."9"], and for a zip [level, password].
    bool Create(const std::string& listFile, const std::string& baseFolder, int type, const std::string& name,
                const std::vector<std::string>& params, uint64_t size);
    // Adding local items to the archive shown in the pane: they are linked
    // into the staging folder on the worker, listed in the pane's list file,
    // and added (AppendFile) from the staging root.
    struct SCopyIntoZip {
        std::string stagingFolder;      // where the items are linked
        std::vector<std::string> items; // local paths
        std::string stagingRoot;        // removed after adding
        std::string zipFolder;          // folder inside the archive ("" root, else ending "/")
    };
    bool PrepareCopyIntoZip(SCopyIntoZip args);
    // Adds the listed files (names relative to from) to the archive.
    bool AppendFile(const std::string& listFile, const std::string& from, uint64_t size);
    // Deletes the listed entries (a folder "x/" with everything below it).
    bool DeleteFile(const std::string& listFile);

    // --- worker steps, public for the tests ---
    // Existing destination items (action 4): the archive itself, or a
    // folder that holds it, is left out with a message; with "warnExisting"
    // asks 37/38 for the others; vector[paramNum] is the list file, replaced by a new one when
    // lines were left out. False when nothing is to be extracted or the user
    // cancelled. Existing items kept in the list are replaced only once
    // their entry was extracted.
    bool CheckFiles(std::vector<std::string>& vector, size_t paramNum);
    // True when dest is the archive or a folder that holds it.
    bool ReplacesArchive(const std::string& dest) const;
    // Tells that name is left as it is (whatever "warnExisting" says); false
    // when the person cancels the extraction.
    bool RefusedOverArchive(const std::string& name);
    // Question 60 after a passphrase failure; true with *password set when
    // the user gave one.
    bool NeedPassword(std::string* password);
    // Moves each listed entry from the working folder into the destination
    // under its last component; refuses "..", absolute and linked-parent
    // paths. Removes the working folder.
    bool MoveUnpackedFiles(const std::string& listFile);
    // The bounds of an extraction's expansion and its free-space query.
    void SetExtractLimits(SExtractLimits limits) { iLimits = std::move(limits); }
    // Links source into the folder into under its name: files by hard links
    // (copies across volumes), folders made and filled. False on a failure.
    bool LinkObject(const std::string& source, const std::string& into);

    // --- the bookmarks archive ---
    static bool ZZArchiveBookmarks(const std::string& folder, const std::string& archivePath);
    // The folder the entries went to; none when it cannot be made, empty
    // when the archive cannot be read.
    static std::optional<std::string> ZZUnarchiveBookmarks(const std::string& archivePath);

    // --- accessors ---
    CFileInfoList& Listing() { return iListing; }
    const std::string& NameToSelect() const { return iSelect; }
    std::string ArchiveName() const;
    const std::string& Archive() const { return iFilePath; }
    int Type() const { return iType; }
    const std::string& Folder() const { return iFolder; }
    const std::string& CFolder() const { return iCFolder; }
    const std::string& DestFolder() const { return iDestFolder; }
    const std::optional<std::string>& UploadFolder() const { return iUploadFolder; }
    const CServerInfo& Server() const { return *iServer; }
    const std::string& RawListing() const { return iRawListing; }
    CZipComm* iComm() { return iPort.get(); }
    bool Busy() const { return iBusy.load(); }
    // Main thread: waits for a finished job's worker.
    void Join();

    int iLastAction = 0;
    std::atomic<bool> iCanceled{false};
    std::string iListing3Parent;
    std::optional<std::string> iListingFor;
    std::string iRevealInBrowser;
    uint32_t iButtons = 0;
    int32_t iLastError = 0;
    CPortOwner* iBrowser = nullptr;
    CPortTarget* iDelegate = nullptr;

private:
    // Runs body on the worker; the finished message follows when it answers
    // true. False while a job runs.
    bool Start(std::function<bool()> body);
    // Queues call on the main thread; dropped once the handler is gone.
    void PostToMain(std::function<void()> call);
    void GetListingRun(const std::string& folder);
    // False, with the reason, when the archive could not be read whole.
    bool ReadTree(std::string* error);
    void AddChild(const SZipEntry& entry, const std::string& name);
    const SZipNodes* GetChildren(const std::string& folder) const;
    void FillListing(const std::string& folder);
    bool UnpackRun(std::optional<std::string> listFile);
    // ReadDeclared, AcceptsSizes, then ExtractPass until the passwords
    // serve, and the gzip check: 0 done, 1 stopped (the reason in error, or
    // none when the person was told or cancelled).
    int Extract(std::vector<std::string>& wanted, std::string* error);
    // The bytes the archive declares for the wanted entries (all when wanted
    // is empty; none when an entry declares no size); wanted entries the
    // archive does not hold are told and dropped. False when the headers
    // cannot be read whole (the reason in error) or nothing is left.
    bool ReadDeclared(std::vector<std::string>& wanted, std::optional<uint64_t>* declared,
                      std::string* error);
    // The declared bytes fit the destination's free space (set in *free),
    // and the person accepts an expansion beyond the bound.
    bool AcceptsSizes(const std::optional<uint64_t>& declared, uint64_t* free);
    // Extracts the wanted entries (all when wanted is empty) into iTmpDest,
    // within what the archive declares and the free space.
    // 0 done, 1 cancelled or failed, 2 a password is needed.
    int ExtractPass(const std::vector<std::string>& wanted, const std::vector<std::string>& passwords,
                    const ExtractBudget& budget, std::string* error);
    // Shows text to the person (an OK message).
    void Tell(const std::string& text);
    // Tells that the extraction stopped for reason and kept nothing.
    void TellNotExtracted(const std::string& reason);
    bool CreateDir();
    bool PlaceWholeExtraction();
    // The user's answer to a question through the port.
    uint32_t Ask(const SQuestion& question, std::string* answerText = nullptr);
    void Status(const char* key);

    // A new archive written beside target and renamed over it: the entries
    // of oldArchive that are kept, then the items below base.
    struct SWriteJob {
        int type = 0;
        std::string target;
        std::string oldArchive;
        std::vector<std::string> dropped; // entries left out, with what is below them
        std::string base;
        std::vector<std::string> items; // paths relative to base
        std::string level;
        std::string password;
    };
    bool WriteArchive(SWriteJob& job);
    void AppendFile0(const std::string& listFile, const std::string& stagingRoot, uint64_t size);
    // Lists the archive again on the main thread; that listing ends the job.
    void Relist();

    // What identifies the archive file's content as it was read.
    struct SFileStamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified = 0; // nanoseconds
        bool operator==(const SFileStamp&) const = default;
    };
    static std::optional<SFileStamp> StampOf(const std::string& path);

    std::string iFilePath;
    std::optional<SFileStamp> iListedStamp;
    SExtractLimits iLimits;
    std::string iFileFolder;
    int iType = 0;
    std::string iFolder;
    std::string iCFolder;
    std::string iSelect;
    CFileInfoList iListing;
    SZipNodes iTreeListing;
    CFolderCounter iFC;
    std::string iRawListing;
    std::string iDestFolder;
    std::string iTmpDest;
    std::unique_ptr<CServerInfo> iServer;
    std::optional<std::string> iUploadFolder;
    SZipPaneHooks iHooks;
    std::unique_ptr<CZipComm> iPort;
    std::thread iWorker;
    std::atomic<bool> iBusy{false};
    std::shared_ptr<bool> iAlive = std::make_shared<bool>(true);
};
