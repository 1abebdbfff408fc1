#pragma once
// CBaseClient: the engine side of the cloud clients. Their services answer
// asynchronously on the REST queue, while every engine operation runs on the
// client's worker and returns only when its work is done. The two meet in
// the partner hand-shake:
//
//     const uint64_t generation = BeginPartnerRequest();
//     auto result = std::make_shared<SListing>();        // shared with the request
//     partner->GetListingForFolder(iServicePath, result);  // returns at once
//     bool ok = WaitForPartner();                          // until its wake-up, or a stop
//     if (ok) ... read result ...
//     TraceCommandResult(ok);
//
// WaitForPartner waits on the wake-up pipe in steps of 0.5 s; a stop request
// or the abort flag cancels the partner's request, gives its generation up
// and ends the wait (FtpUserErr or FtpDiscErr). Folder changes are path
// arithmetic only: no request is sent.
//
// iPartner here is the service partner; it hides ROzoClient's partner of a
// server-to-server copy, which the cloud clients do not take part in.
#include <memory>
#include <string>

#include "NBaseClient.h"
#include "ftp/ROzoClient.h"

class CBaseClient : public ROzoClient {
public:
    CBaseClient();
    ~CBaseClient() override;

    // ---- virtual operations
    bool Disconnect(bool wait) override;
    bool GetCurrentDir(XString* out) override;
    bool Connect(int socket) override;
    bool GetListingOfFolder(CFileInfoList* list, bool cacheAllowed) override;
    bool ChangeDir(const char* folder) override;
    bool ChangeDirAndGetCurrent() override;
    bool ChangeDirUp() override;
    bool MakeDirForUpload(bool* create, XString& name, XString& errorText, bool replace) override;
    SClientCapabilities Capabilities() const override { return {}; }

    // ---- the cloud operations
    virtual void SetCurrentPath(const std::string& path);
    virtual void SetCurrentPathUtf8(const char* path);
    virtual const char* GetServiceName() = 0;
    virtual bool CreateServicePartner() = 0;
    virtual std::string MakeServicePath(const char* path) = 0;
    virtual bool IsServiceRootPath(const std::string& path) = 0;

    // A new request generation: call before sending the partner a request.
    uint64_t BeginPartnerRequest();
    // Blocks until the partner's request has ended (see above).
    bool WaitForPartner();
    // "DONE", "ABORT" or "ERROR <text>".
    void TraceCommandResult(bool ok);
    // The service path of name inside the current folder.
    std::string ServicePathOf(const std::string& name) const;
    // The parent of an engine path ("/" for the root and its children).
    static std::string ParentPath(const std::string& path);
    // The partner's error text, or "".
    std::string PartnerErrorText() const;

    // ---- fields
    int iWakePipe[2] = {0, 0}; // read end, write end; below 1: not open
    std::shared_ptr<NBaseClient> iPartner;
    std::string iServicePath;
    bool iServicePathSet = false;
    bool iListingSubfolder = false;
    bool iMakeDirForUpload = false;

protected:
    // A new partner replaces the previous one (which is cut loose).
    void ReplacePartner(std::shared_ptr<NBaseClient> partner);
    void CutPartnerLoose();
    bool MakeWakePipe();
    void CloseWakePipe();
    // The wait of one more byte after a cancel (at most 0.8 s).
    void DrainAfterCancel();
};
