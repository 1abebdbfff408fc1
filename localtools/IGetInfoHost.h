#pragma once
// What a Get Info window of remote items asks of the pane it belongs to and
// of the pane's connection document: the pane's server and folder, and the
// commands that run on the pane's client. The answers come back to the
// window (NGetInfo PermReady, SizeReady, SizeFinished, InfoReady); a pane
// that goes away calls the window's CloseGetInfo.
#include <QIcon>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "FileInfoClass.h"

class NGetInfo;

// One chosen row of a pane: its path below the pane's folder (display form)
// and a copy of its entry (a local entry carries its iPath).
struct SGetInfoItem {
    QString relativePath;
    FileInfoClass entry;
};

class IGetInfoHost {
public:
    virtual ~IGetInfoHost() = default;

    // The pane's server (EServerProtocol) and its client's path type.
    virtual int32_t Protocol() const = 0;
    virtual int32_t PathType() const = 0;
    // The pane's remote folder, display form.
    virtual QString RemotePath() const = 0;
    // A display path in the server's bytes.
    virtual std::string RealFileName(const QString& path) const = 0;
    virtual QIcon RemoteImage(const FileInfoClass& item) const = 0;
    // The client's last server reply ("" for none).
    virtual std::string LastReply() const = 0;

    virtual void RegisterForGetInfo(NGetInfo* window) = 0;
    virtual void UnregisterForGetInfo(NGetInfo* window) = 0;

    // The commands; false when the document refused them (the pane is busy
    // or a request of that kind is pending).
    // kind: 0 every item, 1 files only, 2 folders only.
    virtual bool ChangeRemPerm(NGetInfo* window, const std::string& path, const std::string& chmod,
                               bool recurse, int32_t kind) = 0;
    virtual bool ChangeRemPermSet(NGetInfo* window, const std::vector<SGetInfoItem>& items, uint16_t set,
                                  uint16_t clear, bool recurse, int32_t kind) = 0;
    virtual bool ChangeUserGroup(NGetInfo* window, const std::string& path, const QString& owner,
                                 const QString& group, bool recurse) = 0;
    virtual bool CalcOneDirSize(NGetInfo* window, const std::string& path, const QString& name) = 0;
    // The rows that are folders or links.
    virtual bool CalcMultiDirSize(NGetInfo* window, const std::vector<SGetInfoItem>& items) = 0;
    virtual bool GetGoogleInfo(NGetInfo* window, const SGetInfoItem& item) = 0;
    virtual bool GetGoogleMultipleInfo(NGetInfo* window, const std::vector<SGetInfoItem>& items) = 0;
    // Stops the pane's running command.
    virtual void Stop() = 0;
};
