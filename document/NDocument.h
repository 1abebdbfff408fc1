#pragma once
// NDocument: the model behind one connection window. It creates the client
// of each remote pane, starts the pane's commands, receives the client's
// messages on the main thread, chains the commands that follow one another
// (connect, log in, first folder, listing), asks the user the engine's
// questions in sheets, and moves panes from folder to folder.
//
//   NDocument doc;
//   doc.SetSheetHost(&sheets);               // the window's sheets
//   doc.SetPanes(&left, &right);
//   CServerInfo server; server.iAddr = "127.0.0.1:2121"; ...
//   doc.ConnectFtpClient(&right, &server, CT_NEW);
//   // ... the pane lists the server's first folder once the commands ran
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EnablingRules.h"
#include "NClientManager.h"
#include "NDocumentPane.h"
#include "NQuestionDesk.h"
#include "NSheetHost.h"
#include "PaneItems.h"
#include "PortOwner.h"

class CPortComm;
class IGetInfoHost;
class NFindFile;
class NGetInfo;
class NZIP;
class QLabel;
class QUrl;
class QWidget;
struct SEncItem;
class ROzoClient;
class ITransferManager;
struct CPortMessage;

// One question of a pane's worker, as the window reads it.
struct SAskedQuestion {
    uint32_t code = 0;
    uint32_t buttons = 0;
    bool hasDetail = false; // the worker passed a detail
    std::string text;       // a text detail: a name, a reply, a prompt, a certificate's description
    int64_t number = 0;     // a number detail (the firewall mode)
    std::optional<COverwriteRecord> record; // the exists questions: the item's record
    const CFileInfoList* list = nullptr;    // a list detail (the source items of a server copy)
    NBaseClient* partner = nullptr;         // the service partner of a cloud sign-in
    FileInfoClass* entry = nullptr;         // an entry detail (a found item, a fetched file ready to open)
};

class NBaseClient;
class NDocument;

// The peer-login sheet's context: the document and pane that asked (no pane:
// a new connection), the values typed in the sheet, and a copy of the
// pane's record.
struct SPeerLoginContext {
    NDocument* iDocument = nullptr;
    NDocumentPane* iPane = nullptr;
    std::string iUserS;
    std::string iPassS;
    std::unique_ptr<CServerInfo> iServer;
};

class NDocument : public QObject, public CPortTarget {
    Q_OBJECT
    friend class NFindFile; // the server's names of its hits

public:
    explicit NDocument(QObject* parent = nullptr);
    // Answers every waiting question 2 and disconnects the panes' clients.
    ~NDocument() override;

    void SetSheetHost(NSheetHost* host) { iSheets = host; }
    // The document's own client pool: the panes' preview tasks borrow from it.
    NClientManager* CM() { return &iCM; }
    // The window's two panes (iLBrws, iRBrws); each becomes the other's
    // opposite pane.
    void SetPanes(NDocumentPane* left, NDocumentPane* right);
    NDocumentPane* iLBrws = nullptr;
    NDocumentPane* iRBrws = nullptr;
    bool HasPane(const NDocumentPane* pane) const;
    // The window is closing: waiting questions are answered 2, completions
    // are ignored.
    void WindowWillClose();
    bool iWindowIsClosing = false;
    // The document's serial number in the run (from 1), shown in its window's title.
    int32_t iSession = 0;
    // The window's edited mark (a connection is open).
    bool iEdited = false;

    // ---- pane client creation and connection ----
    void ConnectFtpClient(NDocumentPane* brws, const CServerInfo* server, int32_t type);
    void ConnectFtpClientForBrowser(NDocumentPane* brws);
    void DelayedConnectFtpClientForBrowser(NDocumentPane* brws);
    void InitFtp(NDocumentPane* brws);
    // The address the connect command is given (firewall proxy applied).
    static std::string ConnectAddress(const CServerInfo& server);
    // What the login sheet tells of a refused login ("" for nothing).
    static std::string LoginRefusal(ROzoClient* client);
    // What a pane shows when its connection could not be made: the server
    // and the client's reason.
    static std::string ConnectFailureText(NDocumentPane* brws, ROzoClient* client, int32_t error);

    // ---- command dispatch ----
    // A command asked of a pane that runs another waits its turn (true), or
    // the pane's status says it cannot wait (false).
    bool BeginAsyncCommand(int32_t command, const void* param, NDocumentPane* brws);
    // Starts the first command that waited, once the pane runs none.
    void StartWaitingCommand(NDocumentPane* brws);
    void BeginCommand(int32_t command, NDocumentPane* brws);

    // ---- client messages ----
    void CocoaResponseHandler(const CPortMessage& message) override;
    void NoopTimer(NDocumentPane* brws);

    // ---- command completion ----
    void FinishAsyncCommand(NDocumentPane* brws);
    void SetDisconnectedState(NDocumentPane* brws);
    bool FinishLISTCommand(NDocumentPane* brws, bool* nextCmd, int32_t command, CFileInfoList* listing);
    void FinishPwdCommand(NDocumentPane* brws, int32_t lastError);
    void UpdateControlItems(NDocumentPane* brws);
    void GoBackFolder(NDocumentPane* brws);

    // ---- local listings ----
    // Shows the local folder in the pane with the named item selected.
    bool FillFileListFromDir(NDocumentPane* brws, const QString& path, const QString& select = "..");
    void AddFileListToBrowser(NDocumentPane* brws, CFileInfoList* listing, const QString& select);
    // A local pane shows the mounted volumes and no folder (NDocumentVolumes.cpp).
    void FillVolumeList(NDocumentPane* brws);
    // The mounted volumes a user sees, the file system's root first (folder
    // and volume bits set).
    static bool GetVolumeListing(CFileInfoList* list);

    // ---- engine questions and sheet answers ----
    // Reads a question message of a client: the one place that knows how
    // the engine passes its questions. False when the message is none.
    static bool ReadQuestion(const CPortMessage& message, ROzoClient* client, SAskedQuestion& out);
    // type: the asking port's owner kind; sender: the asking port.
    void ShowFtpClientMessage(NDocumentPane* brws, int32_t type, const SAskedQuestion& question,
                              CPortComm* sender);
    // The document's own texts and answers on a client question's sheet;
    // false when it answered the port itself and shows no sheet.
    bool ShapeClientSheet(NDocumentPane* brws, int32_t type, const SAskedQuestion& question,
                          CPortComm* sender, SDeskSheet& sheet, NQuestionDesk::Reply& reply);
    // A server-to-server copy's target asks for its source: the source pane
    // (iSrcPromiseBrowser) starts its side and the answer names its client.
    void AnswerCopySource(const SAskedQuestion& question, CPortComm* sender);
    NDocumentPane* iSrcPromiseBrowser = nullptr;

    // The DOS-drive button of a pane whose server uses drive paths ("C:\\"):
    // shown with the drive letter of the current folder; a folder that
    // begins with '/' switches the client to '/' paths and hides it.
    void ShowDosDrive(NDocumentPane* brws);
    // Folder sizes the client counted (questions 42 and 43): every folder
    // or link of the list shows its size in the pane.
    void ShowFolderSizes(NDocumentPane* brws, const CFileInfoList* list);
    // Folder sizes of the rows that are folders, links or buckets (not
    // ".."), counted one after another; nothing while a count still runs.
    // A local pane counts on its own thread, polled every 0.2 s
    // (TimerCounter); a remote one runs the client's folder-size command
    // for each (FolderSizeCompletion).
    void CalcDirSize(NDocumentPane* brws, const SPaneItems& rows);
    void TimerCounter(NDocumentPane* brws);
    // stopped: the user stopped the count; the folders left show "-".
    void FolderSizeCompletion(NDocumentPane* brws, int32_t error, bool stopped = false);
    // The client's cached raw listing file of the pane's remote folder ("" for none).
    std::string RawListingOf(NDocumentPane* brws) const;

    // ---- synchronised browsing (NDocumentSync.cpp) ----
    // The opposite pane follows every move of a pane when the switch is on,
    // a remote pane is shown on either side, no mirrored move is running and
    // Ctrl is not held; two local panes never follow each other.
    bool SynchroBrowsing() const;
    // Runs action on the opposite pane when the test (given the opposite
    // pane and a path it may fill) allows it.
    void
    SynchroActionForBrowser(NDocumentPane* brws,
                            const std::function<bool(NDocumentPane* opposite, QString* path)>& test,
                            const std::function<void(NDocumentPane* opposite, const QString& path)>& action);
    // The opposite path after a move from oldPath to newPath; none when the
    // move is not to be mirrored (a move up whose left components differ).
    static std::optional<QString> MapSynchroPath(const QString& oldPath, const QString& newPath,
                                                 const QString& opposite);
    // A pane moved from oldPath to newPath (up, down or by path).
    void MirrorLocalMove(NDocumentPane* brws, const QString& oldPath, const QString& newPath);
    // A remote pane moved: up (left: the folder it left), down into entry,
    // or to path.
    void MirrorRemoteUp(NDocumentPane* brws, const QString& left);
    void MirrorRemoteDown(NDocumentPane* brws, const FileInfoClass& entry);
    void MirrorRemoteSwitch(NDocumentPane* brws, const QString& path);
    bool iSynchroBrowsing = false;
    bool iSynchroBrowsingLocked = false;
    void ReconnectAnswer(NDocumentPane* brws, int returnCode, bool storeCommand);
    // The end of the login sheet of a refused login: the pane logs in again
    // with the new user and password.
    void UserPassRetype(NDocumentPane* brws, int returnCode, const std::string& user,
                        const std::string& password);
    // Questions still waiting for an answer.
    size_t WaitingQuestions() const { return iDesk.WaitingQuestions(); }

    // ---- navigation and refresh ----
    bool GoRemoteFolderUp(NDocumentPane* brws);
    void GoRemoteFolderDown(NDocumentPane* brws, const FileInfoClass* entry);
    void SwitchToVisitedRemoteFolder(const char* path, NDocumentPane* brws);
    void RefreshBrowser(NDocumentPane* brws);
    void RefreshBrowser(NDocumentPane* brws, bool force);

    // ---- Go commands (NDocumentGoTo.cpp) ----
    // The folder moves of the Go commands by tag: 2 root, 3 home, 4 to 7
    // and 10 standard folders (in a local pane, or in the local opposite
    // pane of a remote one). False for the tags it has no move for (1 up, 8
    // the Go To Folder sheet, 100 and 101 the history: the window's).
    bool GoToFolder(NDocumentPane* brws, int32_t tag);
    // A remote pane changes to the path (display form; a link may lead
    // there); a local pane to the path completed against its folder, or
    // stays where it is when it cannot be completed.
    void ChangeDirectory(NDocumentPane* brws, const QString& path);
    // The Go To Folder sheet's check of a local pane: false, with the
    // complaint in msgCtrl, when the name gives no folder there.
    static bool CheckFolder(const QString& name, QLabel* msgCtrl, const NDocumentPane* data);
    // A local pane shows the standard folder of a four-character code.
    void SetFolder(uint32_t code, NDocumentPane* brws);
    // An absolute path that is a folder, else folder/path when that is one.
    static std::optional<QString> GetFullFolderPath(const QString& path, const QString& folder);
    // The root of a remote pane by its client's path type.
    static const char* RemoteRoot(int32_t pathType);
    // The end of the raw command prompt: code 1 sends the line as typed; a
    // line with CR, LF or NUL is refused.
    void DoRawCommand(NDocumentPane* brws, int returnCode, const QString& line);

    // ---- encryption (NDocumentEncrypt.cpp) ----
    // Shows the local pane's encryption sheet on window for the items (the
    // pane's chosen rows).
    void Encrypt(NDocumentPane* brws, bool encrypt, const std::vector<SEncItem>& items, QWidget* window);
    // The pane's encryption job ended: the pane is unlocked, its status and
    // progress cleared and its folder listed again.
    void EncProcessFinished(NDocumentPane* brws, bool canceled);

    // ---- stop and disconnect ----
    bool BrowserCanBeStopped(NDocumentPane* brws) const;
    bool BrowserCanBeDisconnected(NDocumentPane* brws) const;
    bool AnyBrowserCanBeStopped() const;
    bool AnyBrowserCanBeDisconnected() const;
    bool Stop(NDocumentPane* brws, bool disconnect);
    bool Stop(NDocumentPane* brws);

    // ---- panes and connections of the window ----
    NDocumentPane* LeftBrowser() const { return iLBrws; }
    NDocumentPane* RightBrowser() const { return iRBrws; }
    // 5 the left pane, 10 the right one.
    NDocumentPane* Browser(int32_t side) const;
    // The pane that has the user's attention (set by the window).
    NDocumentPane* SelectedBrowser() const;
    NDocumentPane* iSelectedBrowser = nullptr;
    NDocumentPane* GetBrowserForConnectFromAB() const;
    NDocumentPane* GetAnyLocalBrowser() const;
    bool AllowNewConnection(NDocumentPane* brws) const;
    // Connected to the same host, port, protocol and user (and idle when
    // ready is asked for).
    bool IsBrowserConnected(NDocumentPane* brws, const CServerInfo& server, bool ready) const;
    // A pane connected to the server, preferably one showing path.
    NDocumentPane* IsConnectedWithReady(const CServerInfo& server, bool ready, const char* path) const;
    // Lists again the idle remote panes of every open document that are
    // connected to the server and show the folder (after a queued upload).
    static void RefreshAllRemoteBrowsersForServer(const CServerInfo& server, const QString& folder);
    // The window closes: the panes' clients are detached, waiting questions
    // answered 2 and the connections closed.
    bool WindowShouldClose();
    // The transfer mode of new transfers (user default "transferType": 1, 2
    // or 3; anything else 1).
    static int32_t TransferType();

    // ---- transfers between panes, deleting, renaming (NDocumentTransfers,
    // NDocumentDelete, NDocumentRename, NDocumentChanges) ----
    // Upload of local paths to a remote pane through the transfer queue;
    // dropRow: the row dropped on (its relative path names the subfolder).
    // One server of a batch pane: the files go to the given record and
    // folder (NPaneDelegate::EBatchHandOff); done as the delegate's.
    int QueueBatchUpload(const std::vector<std::string>& paths, const CServerInfo& server,
                         const std::string& folder, NDocumentPane* brws, std::function<void(bool)> done);
    // The header of an upload list of the paths (none: one path that is gone).
    std::unique_ptr<FileInfoClass> MakeUploadHeader(const std::vector<std::string>& paths,
                                                    const SPaneItem* dropRow, bool cut) const;
    bool CopyLocalFilesToRemoteFromArray(const std::vector<std::string>& paths, const SPaneItem* dropRow,
                                         NDocumentPane* brws, bool cut);
    bool CopySelectedLocalFilesToRemote(NDocumentPane* brws, const SPaneItems& selected);
    // Download of remote rows into a local folder through the transfer queue.
    bool CopyRemoteFilesToLocal(const SPaneItems& rows, NDocumentPane* brws, const std::string& folder,
                                const std::optional<QString>& srcDir = std::nullopt, bool cut = false);
    // Between remote panes: a move on the server (same pane) or a
    // server-to-server copy.
    bool CopyRemoteFilesToRemote(NDocumentPane* source, const SPaneItems& rows, const SPaneItem* dropRow,
                                 NDocumentPane* target, const std::optional<QString>& srcDir = std::nullopt,
                                 bool cut = false);
    // Local paths into a local pane's folder (the drop row's, else the
    // pane's) by its copier; moveMode 0 copy, 1 by the keys (option moves,
    // option with command links), 2 move (NDocumentLocalCopy).
    bool CopyLocalFilesToLocalFromArray(const std::vector<std::string>& paths, const SPaneItem* dropRow,
                                        NDocumentPane* target, int32_t moveMode, bool option, bool command);
    // The pane's copier: its messages, its end.
    void LocalCopierMessage(NLocalCopier* copier, const CPortMessage& message);
    void EndOfLocalThreadBrowser(NDocumentPane* brws);
    void StopLocalCopier(NDocumentPane* brws);
    void MergeAfterLocalCopy(NDocumentPane* brws);
    bool iAddingDnDItems = false;
    // The transfer queue (the application's; tests may put their own).
    ITransferManager* TransferManager() const;
    static ITransferManager* sTransferManagerOverride;
    // The application's queue (the application controller installs it).
    static ITransferManager* (*sTransferManagerSource)();
    // Delete command and drags onto the Trash; rows none: the selection given.
    void DeleteDraggedItems(const SPaneItems& rows, NDocumentPane* brws, bool drag);
    // Whether a local path is a mounted volume, and whether it can be ejected.
    static SVolumeProbe VolumeProbe();
    void DeleteItems(int returnCode, NDocumentPane* brws, const SPaneItems& rows);
    void RemoveLocalItems(const SPaneItems& rows, NDocumentPane* brws, bool toTrash);
    // Deletes the list's entries in the pane without asking.
    void DeleteItemsFromList(const CFileInfoList& list, NDocumentPane* brws);
    std::vector<std::string> iLocalErrors;
    // The end of a rename edit (or of a new folder's name); true when taken.
    bool ItemNameHasChanged(NDocumentPane* brws, const SPaneItem& row, const QString& newName,
                            const SPaneItems& shownRows = {});
    // The engine questions a transfer asks of the window (the source of a
    // server-to-server copy, the removal of moved sources); true when the
    // message was one of them and is answered.
    bool AnswerTransferQuestion(NDocumentPane* brws, const CPortMessage& message);
    // The local sources of a finished move go to the Trash.
    void TrashMovedSources(NDocumentPane* brws, const std::vector<std::string>& paths);
    // The completion of a transfer, change or size command.
    void TransferCompletion(NDocumentPane* brws, int32_t command, int32_t error);
    // Opening and double click (NDocumentOpen). keyMod: 0x0800 the Option
    // (Alt) key alone.
    bool DetermineOpenFile(const NDocumentPane* brws, const SPaneItems& rows) const;
    void DoubleClick(NDocumentPane* brws, const SPaneItem& item, uint32_t keyMod,
                     const SPaneItems& selection);
    void OpenSelectedFiles(const SPaneItems& rows);
    bool DownloadSelectedItems(NDocumentPane* brws, const SPaneItems& rows, bool toDefDownFolder);
    // 5 or 10 when the window shows one side only (set by the window).
    int32_t iCollapsedSide = 0;
    // How local files are opened with their applications (tests replace it).
    static std::function<void(const std::vector<std::string>&)> sOpenFilesHook;
    // The end of the peer-login sheet, installed by the application; the
    // context is freed after it returns. Without it the pane disconnects.
    static std::function<void(int returnCode, SPeerLoginContext& context)> sPeerLoginEnded;

    // ---- external editing and viewing (NDocumentEdit.cpp) ----
    // Edits the rows' files (folders skipped) in their editors or the hex
    // editor: local files at once, remote ones fetched to private copies
    // first (WENX_CMD_GET_TO_OPEN) and handed over when ready.
    void EditWithBBEdit(NDocumentPane* brws, bool hex, const SPaneItems& rows);
    // One find result: its local path, else fetched with the pane's client.
    void EditWithBBEdit(const FileInfoClass* entry, NDocumentPane* brws, bool hex);
    // A local file opens in its editor (or the hex editor), never uploaded;
    // name: what the record calls it (none: the path).
    void EditLocalFile(const std::string& path, bool hex, const std::string& name = "");
    // A fetched copy goes to its editor, watched for saves that go back to
    // the pane's folder on the server. remoteName: the server's text (none:
    // the copy's name).
    void EditInBBEdit(const std::string& localPath, NDocumentPane* brws, const char* remoteName);
    // The new-file sheet: asks for a name, then NewBBedit makes the file in
    // the pane's folder, or in the folder of the one chosen row.
    void EditNewFile(NDocumentPane* brws, const SPaneItems& rows);
    // The sheet's end: code 1 makes the file and opens it in the editor; in
    // a remote pane it is a private copy sent to the server on every save.
    // folder: relative to the pane's folder ("" for the folder itself).
    void NewBBedit(NDocumentPane* brws, int returnCode, const QString& name, const QString& folder);
    void CantCreateFile(const QString& name);
    // The rows viewed: remote files fetched (offline copies used as they are).
    void ViewFile(NDocumentPane* brws, const SPaneItems& rows);
    // Quick Look opens on the path; or, while it is shown, shows the path.
    void ViewFilePath(const std::string& path);
    void PreviewNextforPath(const std::string& path);
    // The file opens in the desktop's default application for it.
    void OpenWithApplication(const std::string& path);
    // "sftp://user@host/folder/name" of a remote file (ftp:// otherwise).
    static std::string EditLabel(const CServerInfo& server, const std::string& folder,
                                 const std::string& name);
    // A file fetched to open is ready (question 45); true when answered.
    bool FileReady(NDocumentPane* brws, const FileInfoClass* entry, CPortComm* sender);

    // ---- transfers of a request waiting for the login (NDocumentPending.cpp) ----
    // Local paths into the remote folder (server form) through the queue.
    bool UploadFiles(const std::vector<std::string>& paths, const std::string& intoDir, NDocumentPane* brws);
    // Remote paths (display form) into the local folder, by the pane's client.
    bool DownloadFilesFromArray(const std::vector<std::string>& paths, const std::string& destDir,
                                const std::string& srcDir, NDocumentPane* brws);
    // One remote file (server form) of the folder into the local target path.
    bool DownloadFiles(const std::string& target, const std::string& fromDir, NDocumentPane* brws,
                       const std::string& oryginalName);
    // An edited file back into the remote folder (server form), optionally
    // changing into it first.
    bool SaveBBEditFile(const std::string& file, const std::string& intoDir, int16_t mode,
                        NDocumentPane* brws, bool cdDir);
    // After the login: the pane's waiting request runs (true), if it has one.
    bool RunPendingRequest(NDocumentPane* brws);
    // The answer to the droplet or script that waits (1 no connection, 2
    // failed, 3 done); the application installs it.
    static std::function<void(uint16_t code)> sDropletReply;
    // The transfer a script waits for has ended: 3 when it succeeded with
    // every item sent, else 2; once.
    static void AnswerScript(NDocumentPane* brws, bool succeeded);
    // The items of a script's request whose names can be sent to the
    // server; each other one is refused in the pane's trace.
    std::vector<std::string> SendableItems(NDocumentPane* brws, const std::vector<std::string>& items,
                                           bool upload);

    // ---- droplet index names and the droplet template (NDocumentDroplets.cpp) ----
    // "%4X%X#" of the CRC-16 of "%X#" and the time t (seconds since 1970, as
    // an unsigned 32-bit number); the CRC is padded with spaces.
    static std::string GetIndexName(uint32_t t);
    static std::string GetIndexName();
    // ASCII only, at most 4095 bytes; the first four characters read as a
    // hexadecimal number equal the CRC-16 of the rest.
    static bool CheckIndexName(const std::string& name);
    // A new index name for the server's address-book object and the folder,
    // stored in the droplet index (folderPath: its folder, empty for the
    // data folder). Empty when the record has no address-book object.
    static std::string SaveIndexForServer(const CServerInfo& server, const std::string& folder,
                                          const std::string& folderPath = std::string());
    // The URI text of a record's address-book object ("" none); the program
    // installs it over the address book.
    static std::function<std::string(const CServerInfo&)> sObjectURIOf;
    // Told as a pane starts connecting to a record (the address book keeps
    // the use of its servers among the recent connections).
    static std::function<void(const CServerInfo&)> sConnectionStarting;
    // Keeps a new user and password in the record's address-book entry.
    static std::function<void(const CServerInfo&, const std::string& user, const std::string& password)>
        sRememberLogin;
    // The marker every droplet template carries.
    static std::string TemplateMarker();
    // Searches the open file from its position, in blocks of 64 KiB, for the
    // marker; a marker across two blocks is found. Found: the file's
    // position is set to its first byte, true. End of file or a read error:
    // false.
    static bool IsTemplateInFile(int fd);

    // ---- links of chosen items (NDocumentLinks.cpp) ----
    // The links of the rows (context rows or selection) of the pane (null:
    // the selected pane), one a line: file URLs of a local pane; of a remote
    // pane protocol URLs (user: with the user name, never the password), or
    // in http mode web addresses from the server's web-address detail (the
    // NoURLSet text without one) and signed links of S3 objects, valid until
    // the expiry the user chooses. Paths are percent-encoded. None without
    // a pane or rows, when the expiry is cancelled, and for the cloud
    // services, whose clients answer with commands 43 and 44. url: the
    // link of a single row.
    std::optional<QString> GetLinksOfSelectedItemsAsHTTP(bool http, QUrl* url, bool user, NDocumentPane* brws,
                                                         const SPaneItems& rows);
    static const char* NoURLSet();
    void GetInfoForSelectedItemsInBrowser(NDocumentPane* brws, const SPaneItems& rows);
    void GetLinksForSelectedItemsInBrowser(NDocumentPane* brws, const SPaneItems& rows);
    // The window's short message by its string key ("itemLinksCopied");
    // the window installs what shows it.
    void ShowPopupMsg(const char* key);
    std::function<void(const char* key)> iPopupMessage;
    // The links the cloud clients made (commands 43 and 44 with no Get Info
    // window waiting), one a line, and whether they go out by mail (the
    // pane's iNeedRefresh); the window installs what takes them.
    std::function<void(const QString& links, bool mail)> iCloudLinks;

    // ---- Get Info (NDocumentGetInfo.cpp) ----
    // Opens Get Info windows for the rows of the pane (null: the selected
    // one): one window for several rows; one remote row; one local row; a
    // member of an archive in a local pane, only shown. Windows cascade
    // from the point zero.
    void GetInfo(NDocumentPane* brws, const SPaneItems& rows);

    // ---- the preview drawer's fetch (NDocumentPreview.cpp) ----
    // The transfer list that fetches a remote row into its private copy:
    // the server form of the pane's folder with the row's parent folder,
    // then the entry, its display name the row's path in the pane. None for
    // a folder too long for the server form.
    std::optional<CFileInfoList> PreviewRequest(const NDocumentPane* brws, const SPaneItem& row,
                                                const std::string& copy) const;
    // Asks the pane's client for the row's web address (the cloud
    // services'), which then opens in the system browser; false when the
    // request did not start.
    bool GDriveWebLink(NDocumentPane* brws, const SPaneItem& row);
    // What the pane's Get Info windows call.
    IGetInfoHost* GetInfoHostOf(NDocumentPane* brws);

    // ---- the find window (NDocumentFind.cpp) ----
    // One per document: a local pane opens a local window on its folder,
    // any other a remote one on its remote folder; a window of the other
    // kind is closed first.
    void FindFile(NDocumentPane* brws);
    // A find window has gone: true when it was this document's, which forgets it.
    bool FindFileReleasaed(NFindFile* window);
    // The local pane shows folder and selects name (find results).
    void RevealLocalItem(const QString& folder, const QString& name);
    QPointer<NFindFile> iFindWindow;

    // ---- the comparison window (NDocumentCompare.cpp) ----
    // A new comparison window on the two paths (either may be empty).
    void CompareFiles(const QString& left, const QString& right);
    // The windows' remote tasks; each is refused (false) unless the pane is
    // remote and idle with no answer of that kind pending, and the window
    // receives the answer. chmod: an S3 access word, else an octal mode
    // (sent as "%03o", none above 07777); kind 0 every item, 1 files only,
    // 2 folders only. Owner and group texts holding CR, LF or NUL are refused.
    bool ChangeRemPerm(NGetInfo* window, const std::string& path, const std::string& chmod, bool recurse,
                       int32_t kind, NDocumentPane* brws);
    bool ChangeRemPermSet(NGetInfo* window, const SPaneItems& items, uint16_t set, uint16_t clear,
                          bool recurse, int32_t kind, NDocumentPane* brws);
    bool ChangeUserGroup(NGetInfo* window, const std::string& path, const QString& owner,
                         const QString& group, bool recurse, NDocumentPane* brws);
    bool CalcOneDirSize(NGetInfo* window, const std::string& path, const QString& name, NDocumentPane* brws);
    bool CalcMultiDirSize(NGetInfo* window, const SPaneItems& items, NDocumentPane* brws);
    bool GetGoogleInfo(NGetInfo* window, const SPaneItem& item, NDocumentPane* brws);
    bool GetGoogleMultipleInfo(NGetInfo* window, const SPaneItems& items, NDocumentPane* brws);
    // The end of one of those commands: the window gets its answer; false
    // when the command was none of theirs.
    bool GetInfoCompletion(NDocumentPane* brws, int32_t command, int32_t error);
    // A stop: every waiting size answer is none, the permission answer
    // failed and stopped.
    void AnswerGetInfoStopped(NDocumentPane* brws);
    // ---- archives in local panes (NDocumentZip.cpp) ----
    // The pane's archive handler, bound to this document on first use.
    NZIP& ZipOf(NDocumentPane* brws);
    // Enters a folder of the shown archive, or opens an archive file.
    bool GetZipListingFor(const SPaneItem& item, NDocumentPane* brws);
    // One folder up inside the archive; up from its root leaves it.
    // The members of an archive folder for the outline row named row.
    bool GetZipListingForExpanding(NDocumentPane* brws, const std::string& folder, const std::string& row);
    bool GoZipFolderUp(NDocumentPane* brws);
    void LeaveZip(NDocumentPane* brws);
    bool RefreshZip(NDocumentPane* brws);
    // Lists the archive the pane shows again when its file was replaced or
    // changed since it was read (and no job of the pane runs).
    void ListZipAgainIfChanged(NDocumentPane* brws);
    // Whether a message whose owner is the pane comes from its handler.
    static bool IsZipMessage(NDocumentPane* brws, const CPortMessage& message);
    void ZipMessage(NDocumentPane* brws, const CPortMessage& message);
    void ZipProcessFinished(NDocumentPane* brws);
    void FinishZipUploading(NDocumentPane* brws);
    // The staging folders that mirror the archive folder the items go to
    // (the drop row's, else zipFolder); the relative folder, "-" on failure.
    static std::string MakeFolderStructure(const std::string& staging, const std::string& zipFolder,
                                           const SPaneItem* row);
    bool CopyLocalFilesToZip(const std::vector<std::string>& paths, const SPaneItem* dropRow,
                             NDocumentPane* brws);
    // Members of the shown archive folder extracted to the target pane (none:
    // the opposite pane): into its local folder, or uploaded to its server.
    bool CopyZipFilesToLocalRemoteFromArray(const std::vector<std::string>& members, NDocumentPane* brws,
                                            NDocumentPane* target = nullptr);
    bool CopyRemoteFilesToZip1(NDocumentPane* source, const SPaneItems& rows, const SPaneItem* dropRow,
                               NDocumentPane* brws);
    bool CopyRemoteFilesToZip2(NDocumentPane* source);
    // A downloaded archive (entry: its local copy, remotePath: where it
    // lives on the server) browsed in a new local tab, or unpacked beside
    // itself when the entry asks for it (the packed bit).
    // A new archive of type (NZIP's types) at archivePath from the rows of a
    // plain local pane, named relative to the pane's folder; params as
    // NZIP::Create takes them. False when the job cannot start.
    bool PackItems(NDocumentPane* brws, const SPaneItems& rows, const std::string& archivePath, int type,
                   const std::vector<std::string>& params);
    // The archive at archivePath extracted into dest, shown afterwards in a
    // new tab.
    bool UnpackArchive(NDocumentPane* brws, const std::string& archivePath, const std::string& dest);
    // The rows' members (a folder with all below it) removed from the
    // archive the pane shows; false when the job cannot start.
    bool DeleteZipMembers(const SPaneItems& rows, NDocumentPane* brws);
    // The rows' file members extracted to a private folder, then edited,
    // edited as hex, viewed or opened (NZIP's actions 5 to 8); false when
    // the job cannot start.
    bool OpenZipMembers(NDocumentPane* brws, const SPaneItems& rows, int action);
    bool RemoteZipFile(const FileInfoClass& entry, NDocumentPane* brws, const std::string& remotePath);
    // A remote archive row fetched by the pane's client into a private
    // file, to be opened in a new local tab; false when it cannot start.
    bool FetchRemoteZip(NDocumentPane* brws, const SPaneItem& row);
    // A fetched file is ready: a fetched archive opens in a new tab (true).
    bool RemoteZipFetched(NDocumentPane* brws, const FileInfoClass* entry);
    void UnpackDownloadedZip(NDocumentPane* brws, const std::string& path);
    // ---- one remote item by name (NDocumentDownloadItem.cpp) ----
    // The end of the Download Here prompt: the remote item (a name in the
    // pane's folder or a path) is fetched by the pane's client into
    // folder, a file or a folder. Refused (false) without a client, while
    // the pane is busy, and for a name whose last component could not be
    // one local name ("", ".", "..").
    bool DownloadItem(NDocumentPane* brws, const QString& name, const QString& folder);
    // Local items duplicated beside themselves under free names by the
    // pane's copier (NDocumentDuplicate.cpp); false while it is busy.
    bool DuplicateLocalItems(NDocumentPane* brws, const std::vector<std::string>& paths);
    // The plain files of the shown folder of a pane whose server copies
    // (S3, WebDAV) copied on the server beside themselves under the next
    // free copy name (" copy", " copy 2", ...); the files stay.
    bool DuplicateRemoteItems(NDocumentPane* brws, const SPaneItems& rows);
    // The local copy goes back to its place on the server.
    bool UploadZipFile(NDocumentPane* brws);
    // Before the pane leaves a downloaded archive: true when it may go on
    // at once; false when the user is asked (then runs 0.1 s after "No").
    bool CanCloseZipSelector(NDocumentPane* brws, std::function<void()> then);
    // A new local tab of the window for a folder (the window installs it).
    std::function<NDocumentPane*(const QString& title, const QString& folder)> iAddLocalTab;
    // Two sources of one add shared a name (the "ZipDupErr" alert).
    bool iZipNameClash = false;

    // ---- enabling rules ----
    SPaneFacts FactsOf(const NDocumentPane* brws) const;

    // Automatic reconnection after a broken connection: at most this many
    // attempts in a row, the n-th after n-1 times the delay (capped).
    static int32_t sMaxReconnects;
    static int32_t sReconnectDelayMs;

    // The favourites button's one-time tip was offered in this run (after
    // the first listing of a remote pane).
    static bool sFavoritesTipOffered;

signals:
    // A pane's listing was shown (after a listing or a merge).
    void ListingShown(NDocumentPane* brws);
    // A pane went to the disconnected state.
    void Disconnected(NDocumentPane* brws);

private:
    // The questions only the document answers (the data questions, the
    // copy source, a cloud sign-in); true when answered or under way.
    bool AnswerOwnQuestion(NDocumentPane* brws, const SAskedQuestion& question, CPortComm* sender);
    // A cloud sign-in question: the partner's browser sign-in answers it.
    void RunCloudSignIn(NDocumentPane* brws, NBaseClient* partner, CPortComm* sender);
    // A confirmed login sheet: the pane's record keeps the user and password.
    void KeepLogin(NDocumentPane* brws, int returnCode, const std::string& user, const std::string& password);
    // The login sheet's remember box is offered for a record of the address
    // book; ticked (and OK), the book keeps the new user and password.
    void OfferRemember(NDocumentPane* brws);
    void RememberLogin(NDocumentPane* brws, int returnCode, const std::string& user,
                       const std::string& password);
    friend class NGetInfoHost;
    bool RemoteAndIdle(const NDocumentPane* brws) const;
    // The end of a web-link request: the link opens (NDocumentPreview.cpp).
    bool WebLinkCompletion(NDocumentPane* brws, int32_t c, int32_t e);
    bool StartNextGetInfoSize(NDocumentPane* brws);
    void AskZipQuestion(NDocumentPane* brws, CPortComm* port, const CPortMessage& message);
    void RefreshLocalPanesAfterZip(NDocumentPane* brws);
    void ZipOpenExtracted(NDocumentPane* brws, int action);
    bool AskWhenBusy(int32_t command, const void* param, NDocumentPane* brws);
    void StopNoopTimer(NDocumentPane* brws);
    void ArmNoopTimer(NDocumentPane* brws);
    void DeleteClient(NDocumentPane* brws);
    void ShowStatus(NDocumentPane* brws, const char* key);
    void ShowErrorAlert(NDocumentPane* brws, int32_t command);
    void StartLogin(NDocumentPane* brws);
    // A sharing peer's record without a typed password asks for it in the
    // peer-login sheet; only on a protected connection. True when handled.
    bool StartPeerLogin(NDocumentPane* brws);
    void AfterLogin(NDocumentPane* brws);
    void ListingSteps(NDocumentPane* brws, int32_t command, bool ok);
    void ShowFavoritesTip(NDocumentPane* brws);
    void FolderSteps(NDocumentPane* brws, int32_t command, bool ok);
    void ListAfterChange(NDocumentPane* brws, int32_t command, bool ok);
    void BrokenConnection(NDocumentPane* brws, int32_t command, int32_t error, bool stopped);
    // ---- the offline listing cache (NDocumentOffline.cpp) ----
    // The preference for offline browsing (on without a preferences object).
    static bool OfflinePreferenceOn();
    // The pane may answer folder changes from the cache and the preference
    // allows it.
    bool OfflineBrowsingOn(const NDocumentPane* brws) const;
    // For a folder change (7 or 8) with offline browsing on: the cached
    // listing of the folder it goes to (server form) read into listing.
    // Runs before the command reaches the client's worker: only local files
    // are read, never the network. False when there is none to show.
    bool ReadOfflineAnswer(NDocumentPane* brws, int32_t command, const void* param, std::string& folder,
                           CFileInfoList& listing);
    // Shows that listing while the folder change runs.
    void ShowOfflineAnswer(NDocumentPane* brws, int32_t command, const std::string& folder,
                           CFileInfoList& listing);
    // Drops the cached listings of the pane's server and login user: of one
    // folder (server form; none for the empty text), or all of them for null.
    void DropCachedListings(NDocumentPane* brws, const char* folder);
    void Trace(NDocumentPane* brws, int style, const std::string& text);
    // The pane's display form of a server path, and back, through its
    // client's file-name converters (NDocumentNames.cpp).
    QString DisplayFromServer(const NDocumentPane* brws, const char* text) const;
    std::string ServerFromDisplay(const NDocumentPane* brws, const QString& text) const;
    // The server form of a row's path; its name is the entry's own bytes
    // whenever they read as the row's name.
    std::string ServerPathOf(const NDocumentPane* brws, const SPaneItem& row) const;
    // The password to log in with: a secret-store reference resolved.
    std::string LoginPassword(const NDocumentPane* brws) const;

    NSheetHost* iSheets = nullptr;
    NClientManager iCM;
    // A question that comes while the window shows a sheet is asked again.
    NQuestionDesk iDesk{[this] { return iSheets; }, NQuestionDesk::EBusy::AskAgain};
};
