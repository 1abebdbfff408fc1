// The offline listing cache in a connection window: a folder change shows
// the cached listing of the folder it goes to at once, while the change
// still runs on the server; a listing that failed takes the cached one of
// its folder away.
#include <cstdio>
#include <memory>

#include "DBOfflineBrowser.h"
#include "EClientKind.h"
#include "ProtocolTable.h"
#include "GDriveExtension.h"
#include "NDocument.h"
#include "NPrefs.h"

namespace {

// The longest folder text a server command takes here.
constexpr size_t kMaxServerPath = 4096;

const char* TextOf(const XString& s)
{
    return s.Value != nullptr ? s.Value : "";
}

QString WithoutTrailingSeparator(QString path)
{
    while (path.size() > 1 && (path.endsWith('/') || path.endsWith('\\')))
        path.chop(1);
    return path;
}

// These services have no offline answers for folder changes.
bool AnswersOffline(int32_t protocol)
{
    return CapabilitiesOf(protocol).offlineCache;
}

// The cached listing file into list; the file is closed. FTP and SFTP
// keep the server's own listing text, the other clients the cache's entry
// lines. Neither reader touches the network (a WebDAV client's own
// ListRaw would list on the server when the file cannot be read).
bool ReadCachedListing(ROzoClient& client, FILE* file, CFileInfoList& list)
{
    const int32_t kind = client.GetProtocolKind();
    if (kind == CLIENT_KIND_FTP || kind == CLIENT_KIND_SFTP)
        return client.ListRaw(true, &list, file, nullptr, nullptr);
    const bool read = client.ReadOfflineListing(&list, file);
    std::fclose(file);
    return read;
}

} // namespace

bool NDocument::OfflinePreferenceOn()
{
    // Without a preferences object the registered default (on) holds.
    const NPrefs* prefs = NPrefs::Shared();
    return prefs == nullptr || prefs->OfflineBrws();
}

bool NDocument::OfflineBrowsingOn(const NDocumentPane* brws) const
{
    return brws != nullptr && brws->iUseOfflineBrowsing && OfflinePreferenceOn();
}

bool NDocument::ReadOfflineAnswer(NDocumentPane* brws, int32_t command, const void* param,
                                  std::string& folder, CFileInfoList& listing)
{
    if (command != WENX_CMD_CWD && command != WENX_CMD_CDUP) return false;
    if (!OfflineBrowsingOn(brws) || !AnswersOffline(brws->iConnectInfo.iProtocol)) return false;
    ROzoClient* client = brws->iFtp.get();
    // The client is read only while no worker of it runs.
    if (client == nullptr || client->iOffline == nullptr || !client->iConnected.Get() || !client->IsIdle())
        return false;
    client->WaitForFinish();

    // The folder the change goes to, in display form first.
    const int pathType = client->iPathType;
    const PStringRef current = PStringCreateWithUTF8(brws->iRemotePath.toStdString());
    PStringRef target;
    if (command == WENX_CMD_CDUP) {
        target = GDriveExtension::SuperRemotePathComponent(current, pathType);
    } else {
        const char* name = static_cast<const char*>(param);
        if (name == nullptr || *name == '\0') return false;
        const PStringRef given = PStringCreateWithUTF8(DisplayFromServer(brws, name).toStdString());
        target = GDriveExtension::IsAbsolutePath(given, pathType)
                     ? given
                     : GDriveExtension::StringByAppendingRemotePathComponent(current, given, pathType);
    }
    folder = ServerFromDisplay(brws, QString::fromStdString(PStringToUTF8(target)));
    if (folder.empty() || folder.size() > kMaxServerPath) return false;

    FILE* file = client->iOffline->OpenListingFile(TextOf(client->iHostName), TextOf(client->iUserName),
                                                   folder.c_str());
    if (file == nullptr) return false;
    listing.RemoveAll();
    if (!ROzoClient::IsRootPath(folder.c_str())) {
        auto parent = std::make_unique<FileInfoClass>("..", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr,
                                                      nullptr, nullptr);
        parent->SetDisplayName(std::make_shared<const std::u16string>(u".."));
        listing.Add(std::move(parent));
    }
    if (!ReadCachedListing(*client, file, listing)) {
        listing.RemoveAll();
        return false;
    }
    XString path(folder.c_str());
    client->DetectServerPathStyle(path);
    return true;
}

void NDocument::ShowOfflineAnswer(NDocumentPane* brws, int32_t command, const std::string& folder,
                                  CFileInfoList& listing)
{
    brws->SetRemotePath(WithoutTrailingSeparator(DisplayFromServer(brws, folder.c_str())));
    FinishLISTCommand(brws, nullptr, command, &listing);
    brws->iListOfflineOptimize = true;
}

void NDocument::DropCachedListings(NDocumentPane* brws, const char* folder)
{
    ROzoClient* client = brws->iFtp.get();
    if (client == nullptr || client->iOffline == nullptr || !client->IsIdle()) return;
    if (folder != nullptr && *folder == '\0') return;
    // The cache knows a server by the host and user the client logged in with.
    client->iOffline->RemoveFolders(TextOf(client->iHostName), TextOf(client->iUserName), folder);
}

std::string NDocument::RawListingOf(NDocumentPane* brws) const
{
    if (brws == nullptr || !brws->iFtp) return {};
    const XString file = brws->iFtp->LookupOfflineListing(ServerFromDisplay(brws, brws->iRemotePath).c_str());
    return file.GetLength() > 0 ? std::string(file.Value) : std::string();
}
