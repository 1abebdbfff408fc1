#pragma once
// SCFtpClient: the protocol client of servers whose record has the protocol
// PROTOCOL_SFTP. It keeps the base class's command cell, trace, message port
// and error codes and replaces the FTP conversation by an SSH session with the
// SFTP subsystem (libssh2, non-blocking).
//
// Every library call that would block waits on the socket for the directions
// the session asks for (poll, at most iLimits.ioWaitMs at a time) and is then
// repeated; between waits it ends on the user's abort (FtpDiscErr), the
// worker's stop (FtpUserErr), or when nothing moved for iLimits.replySeconds
// (FtpTimeoutErr); after a time-out the session serves no further call.
//
// Host keys are checked against our own known-hosts file (OpenSSH format):
// an unknown key is a question (FtpAuthErr, detail: a text with host, port,
// key type and SHA-256 fingerprint) and "yes" remembers it; a changed key is
// refused. Nothing is sent for a login before the key is accepted.
//
// The client opens no channel of its own: no shell, command, SCP, agent or
// forwarding.
#include <libssh2.h>
#include <libssh2_sftp.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ftp/ROzoClient.h"
#include "SharedTextPool.h"

class CSshKeyBridge;

class SCFtpClient : public ROzoClient {
public:
    static constexpr const char* kDisconnectText = "Normal Shutdown, Thank you for playing with Tarvo FTP";
    // How long the end of a session may wait for the peer (close and disconnect).
    static constexpr long kEndSessionMilliseconds = 2000;
    static constexpr int kKeyBufferSize = 10000;
    // Block of one read or write. libssh2 pipelines the SFTP requests of one
    // call, so a block larger than one packet keeps the line busy.
    static constexpr int kBlockSize = 1024 * 1024;

    SCFtpClient();
    ~SCFtpClient() override;

    // The bounds of one listing: a server that sends entries for ever is cut
    // off at either, and the listing fails with the reason.
    struct SListingLimits {
        uint64_t entries = 1000000;
        uint64_t bytes = 256ULL << 20; // names and long entries
    };
    SListingLimits iListingLimits;

    // The known-hosts file of every SFTP client (default: "known_hosts" in the
    // product's data folder); tests point it elsewhere.
    static void SetKnownHostsPath(const std::string& path);
    static std::string KnownHostsPath();

    // ---- virtual operations of the base class ----
    int SendData(int32_t length) override;
    int32_t GetProtocolKind() override;
    // No FTP transfer types or REST check (SFTP reads and writes at any
    // offset), sizes by LSTAT, replies without numbers.
    SClientCapabilities Capabilities() const override;
    bool Disconnect(bool wait) override;
    bool GetCurrentDir(XString* out) override;
    bool ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char* command,
                 const char* options) override;
    bool ConnectSecure() override;
    bool Connect(int socket) override;
    bool Reconnect(const char* folder) override;
    bool Login() override;
    bool ChangeDir(const char* folder) override;
    bool ChangeDirAndGetCurrent() override;
    bool ChangeDirUp() override;
    bool MakeDir(const char* name) override;
    bool QuerySystemType(XString& out) override;
    bool DeleteList() override;
    bool Rename(const char* oldName, const char* newName) override;
    bool KeepAlive() override;
    bool SetPermissionsOfList(const char* name, const char* mode) override;
    bool SetPermissions(FileInfoClass* entry, bool* ok) override;
    bool SetOwnerOfList() override;
    bool GetCurrentSize() override;
    bool DeleteFile(const char* name) override;
    bool RemoveDir(const char* name) override;
    bool FinishTransfer(bool stopped, int32_t waitLimit, bool mayAbort) override;
    bool GetFileSize(const char* name, uint64_t* size) override;
    bool StoreFile(const char* localPath, const PStringRef& displayName, char* remoteName,
                   uint64_t offset) override;
    bool RetrieveFile(const char* remoteName, const PStringRef& localName, const PStringRef& localFolder,
                      const char* permText, uint64_t size, bool moreItems, UTCDateTime remoteTime,
                      const char* remoteFolder, bool replace, bool resume) override;

    // Asks whether to trust a host key seen for the first time; true for
    // the answer 1. text: host, port, key type and SHA-256 fingerprint.
    virtual bool AskHostKeyApproval(const char* text);

    // ---- line-end converters (in place; *length in and out) ----
    // mode 1: download (LF with the line-end preference 2, else CR);
    // mode 0: the server's style (LF for iOSType 1, else CR).
    void ConvertLineEndsForDownload(const char* source, char* destination, int32_t* length, int mode);
    // CR LF for every line end, unless the server's iOSType is 1 or 3.
    void ConvertLineEndsForUpload(const char* source, char* destination, int32_t* length);

    // The key store bridge (owned).
    CSshKeyBridge* KeyBridge() { return iKeyBridge.get(); }

    // ---- fields ----
    char iRealPath[1024];
    LIBSSH2_SFTP* iSftp = nullptr;
    LIBSSH2_SESSION* iSession = nullptr;

    // Closes a remote handle (Repeat's result); a close that could not end
    // is finished when the session ends, so the library frees the handle.
    int CloseHandle(LIBSSH2_SFTP_HANDLE* handle);

private:
    // Handles whose close did not end (a silent server, a stop).
    std::vector<LIBSSH2_SFTP_HANDLE*> iUnclosedHandles;
    // Closes them, the session blocking; false when one is left.
    bool CloseUnclosedHandles();

    friend struct SftpCall;
    // The would-block rule. Again: wait done, repeat the call; otherwise the
    // call must end (error code set).
    enum class EWait { Again, Aborted, Stopped, TimedOut };
    // One wait on the socket; stopGraceSeconds: a stop is honoured only once
    // that much time has passed since start.
    EWait WaitSocket(double start, double stopGraceSeconds, double* idleSince);
    // Runs call until it returns something other than LIBSSH2_ERROR_EAGAIN,
    // or the wait ends it: then kEnded (iLastError says why).
    int Repeat(const std::function<int()>& call, double stopGraceSeconds = 0);
    // True (FtpClosedErr) once the session has timed out.
    bool EndIfStalled();
    // The same for calls that answer NULL with LIBSSH2_ERROR_EAGAIN as last errno.
    void* RepeatPointer(const std::function<void*()>& call);
    static constexpr int kEnded = -1000;

    // The library's last message into the reply text with FtpReplyErr, or
    // FtpAbortErr without a session; keepSet: leave a code already set.
    void SetLibraryError(bool keepSet = false);
    bool CheckHostKey();
    void EndSession();
    XString PathOf(const char* name) const;
    const char* NameOrParam(const char* name, const XString& param) const;
    bool ResolvePath(const XString& path, bool isCwd);
    bool StatPath(const XString& path, int type, LIBSSH2_SFTP_ATTRIBUTES& attributes);
    // SETSTAT of the attributes' fields, traced as "<command> OK" or "failed."
    bool SetStatPath(const XString& path, LIBSSH2_SFTP_ATTRIBUTES& attributes, const char* command);
    bool LoginWithKey(const XString& user);
    bool LoginWithPassword(const XString& user);
    // libssh2's text of the session's last error ("" for none).
    std::string LibraryMessage() const;
    // True, with the reason told, when a listing of that many entries and
    // bytes so far passes iListingLimits.
    bool ListingCut(uint64_t entries, uint64_t bytes);
    // texts: the listing's shared owner, group and permission texts.
    bool AddListingEntry(const char* name, const LIBSSH2_SFTP_ATTRIBUTES& attributes, CFileInfoList* list,
                         bool showHidden, bool showLinks, SharedTextPool& texts);
    bool DeleteLinkOrTree(const char* name);
    static void SshKeyboardInteractiveResponse(const char* name, int nameLength, const char* instruction,
                                               int instructionLength, int promptCount,
                                               const LIBSSH2_USERAUTH_KBDINT_PROMPT* prompts,
                                               LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract);

    std::unique_ptr<CSshKeyBridge> iKeyBridge;
    bool iRenameAsked = false;
    // A wait of the session timed out: what the server sends later no longer
    // fits the library's state, so every further call ends at once
    // (FtpClosedErr) until the session is made again.
    bool iStalled = false;
};
