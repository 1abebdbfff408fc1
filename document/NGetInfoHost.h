/*
 * Adapts a document and one of its panes to the interface that Get Info windows call. It holds
 * only links to the two and no state of its own, so each answer reflects the pane as it is at the
 * time of the call.
 */
#pragma once
// NGetInfoHost: a remote pane and its document as the pane's Get Info
// windows see them (IGetInfoHost). The pane owns it.
#include "IGetInfoHost.h"

// Forward declarations are enough here because the class stores just a reference and a pointer;
// the .cpp includes the full types.
class NDocument;
class NDocumentPane;

class NGetInfoHost : public IGetInfoHost {
public:
    // The pane must not be null, as the methods use it without a check.
    NGetInfoHost(NDocument& document, NDocumentPane* pane) : iDocument(document), iPane(pane) {}

    int32_t Protocol() const override;
    int32_t PathType() const override;
    QString RemotePath() const override;
    std::string RealFileName(const QString& path) const override;
    QIcon RemoteImage(const FileInfoClass& item) const override;
    std::string LastReply() const override;
    void RegisterForGetInfo(NGetInfo* window) override;
    void UnregisterForGetInfo(NGetInfo* window) override;
    bool ChangeRemPerm(NGetInfo* window, const std::string& path, const std::string& chmod, bool recurse,
                       int32_t kind) override;
    bool ChangeRemPermSet(NGetInfo* window, const std::vector<SGetInfoItem>& items, uint16_t set,
                          uint16_t clear, bool recurse, int32_t kind) override;
    bool ChangeUserGroup(NGetInfo* window, const std::string& path, const QString& owner,
                         const QString& group, bool recurse) override;
    bool CalcOneDirSize(NGetInfo* window, const std::string& path, const QString& name) override;
    bool CalcMultiDirSize(NGetInfo* window, const std::vector<SGetInfoItem>& items) override;
    bool GetGoogleInfo(NGetInfo* window, const SGetInfoItem& item) override;
    bool GetGoogleMultipleInfo(NGetInfo* window, const std::vector<SGetInfoItem>& items) override;
    void Stop() override;

private:
    NDocument& iDocument;
    // Points back to the owner, so it must never be deleted from here.
    NDocumentPane* iPane;
};
