/*
 * Copies an upload target's editable fields into and out of its server record, and decides which
 * servers can be used and which folders can be watched.
 */
#include "NObsFolder.h"

#include <sys/stat.h>

namespace {

std::string Text(const XString& text)
{
    // A missing buffer becomes an empty text, since a std::string cannot be built from a null
    // pointer.
    return text.Value ? std::string(text.Value, static_cast<size_t>(text.GetLength())) : std::string();
}

std::string Utf8(const CString& text)
{
    return text.Get() ? PStringToUTF8(text.Get()) : std::string();
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    // stat() follows links, so a link to a folder counts as a folder.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

NObsFolderServer::NObsFolderServer()
{
    iServerInfo.iProtocol = iProt;
    iServerInfo.iPassive = iPassive;
}

// Has to run before ServerInfo() is read for use, or changes made to the mirrors are missing from
// the record.
void NObsFolderServer::ValuesToCServer()
{
    iServerInfo.iAddr = iAddress.c_str();
    iServerInfo.iUser = iUser.c_str();
    iServerInfo.iPass = iPassword.c_str();
    iServerInfo.iRemote = CString(PStringCreateWithUTF8(iPath));
    iServerInfo.iProtocol = iProt;
    iServerInfo.iPassive = iPassive;
}

void NObsFolderServer::CServerToValues()
{
    iAddress = Text(iServerInfo.iAddr);
    iUser = Text(iServerInfo.iUser);
    iPassword = Text(iServerInfo.iPass);
    iPath = Utf8(iServerInfo.iRemote);
    iProt = iServerInfo.iProtocol;
    iPassive = iServerInfo.iPassive;
}

void NObsFolderServer::SetCServerInfo(const CServerInfo* record)
{
    iServerInfo = record ? *record : CServerInfo();
    // Cleared with each new record, so a caller that knows of a refused password sets it after
    // this call.
    iRefusedPassword.clear();
    CServerToValues();
}

bool NObsFolderServer::Ready() const
{
    return !iAddress.empty() && !iUser.empty() && !iPassword.empty();
}

bool NObsFolderServer::PasswordRefused() const
{
    return !iAddress.empty() && !iUser.empty() && iPassword.empty() && !iRefusedPassword.empty();
}

std::unique_ptr<NObsFolder> NObsFolder::OFWithPath(const std::string& path)
{
    auto folder = std::make_unique<NObsFolder>();
    folder->iFolder = path;
    std::string name = path;
    // Trailing slashes go first: "/srv/in//" is named "in". The path "/" keeps its slash and gets
    // an empty name.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    folder->iName = name.substr(name.find_last_of('/') + 1);
    return folder;
}

bool NObsFolder::IsActive() const
{
    // A record without an active value counts as switched off.
    return iFolder && !iFolder->empty() && iActive.value_or(false) && !iServers.empty();
}

uint16_t NObsFolder::NumberOfServers() const
{
    uint16_t count = 0;
    for (const NObsFolderServer& server : iServers)
        if (server.Ready()) ++count;
    return count;
}

std::vector<std::string> FolderPaths(const std::vector<std::unique_ptr<NObsFolder>>& folders)
{
    std::vector<std::string> paths;
    for (const auto& folder : folders)
        if (folder->IsActive() && IsDirectory(*folder->iFolder)) paths.push_back(*folder->iFolder);
    return paths;
}
