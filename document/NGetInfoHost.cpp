/*
 * Passes what Get Info windows ask on to one remote pane and its document. Queries read the pane's
 * current state on each call, with nothing cached here, while commands go to the document with the
 * pane added as last argument. Item lists are first turned into the document's own row type, and
 * the document's bool result is returned unchanged.
 */
#include "NGetInfoHost.h"

#include "NDocument.h"
#include "browser/NFileBrowser.h"

namespace {

// Keeps the order of the items and copies only path and entry; an empty list gives empty rows.
SPaneItems PaneItemsOf(const std::vector<SGetInfoItem>& items)
{
    SPaneItems rows;
    for (const SGetInfoItem& item : items)
        rows.push_back(SPaneItem{item.relativePath, item.entry});
    return rows;
}

} // namespace

int32_t NGetInfoHost::Protocol() const
{
    return iPane->iConnectInfo.iProtocol;
}

int32_t NGetInfoHost::PathType() const
{
    // The pane may have no iFtp yet; the path type is then reported as a guess instead of read
    // through a null pointer.
    return iPane->iFtp ? iPane->iFtp->iPathType : WENX_PATH_GUESS;
}

QString NGetInfoHost::RemotePath() const
{
    return iPane->iRemotePath;
}

std::string NGetInfoHost::RealFileName(const QString& path) const
{
    // The document does the conversion because it depends on the pane as well as on the path.
    return iDocument.ServerFromDisplay(iPane, path);
}

QIcon NGetInfoHost::RemoteImage(const FileInfoClass& item) const
{
    return NFileBrowser::GetRemoteIcon(&item);
}

std::string NGetInfoHost::LastReply() const
{
    // No client and a reply without text both give an empty string, so a caller can't tell them
    // apart. The client must be tested first, as the second test reads through it.
    if (!iPane->iFtp || !iPane->iFtp->iReply.HasText()) return {};
    return iPane->iFtp->iReply.Text();
}

void NGetInfoHost::RegisterForGetInfo(NGetInfo* window)
{
    iPane->RegisterForGetInfo(window);
}

void NGetInfoHost::UnregisterForGetInfo(NGetInfo* window)
{
    iPane->UnregisterForGetInfo(window);
}

bool NGetInfoHost::ChangeRemPerm(NGetInfo* window, const std::string& path, const std::string& chmod,
                                 bool recurse, int32_t kind)
{
    return iDocument.ChangeRemPerm(window, path, chmod, recurse, kind, iPane);
}

bool NGetInfoHost::ChangeRemPermSet(NGetInfo* window, const std::vector<SGetInfoItem>& items, uint16_t set,
                                    uint16_t clear, bool recurse, int32_t kind)
{
    return iDocument.ChangeRemPermSet(window, PaneItemsOf(items), set, clear, recurse, kind, iPane);
}

bool NGetInfoHost::ChangeUserGroup(NGetInfo* window, const std::string& path, const QString& owner,
                                   const QString& group, bool recurse)
{
    return iDocument.ChangeUserGroup(window, path, owner, group, recurse, iPane);
}

bool NGetInfoHost::CalcOneDirSize(NGetInfo* window, const std::string& path, const QString& name)
{
    return iDocument.CalcOneDirSize(window, path, name, iPane);
}

bool NGetInfoHost::CalcMultiDirSize(NGetInfo* window, const std::vector<SGetInfoItem>& items)
{
    return iDocument.CalcMultiDirSize(window, PaneItemsOf(items), iPane);
}

bool NGetInfoHost::GetGoogleInfo(NGetInfo* window, const SGetInfoItem& item)
{
    // A single item is wrapped in place with the same two fields that PaneItemsOf copies.
    return iDocument.GetGoogleInfo(window, SPaneItem{item.relativePath, item.entry}, iPane);
}

bool NGetInfoHost::GetGoogleMultipleInfo(NGetInfo* window, const std::vector<SGetInfoItem>& items)
{
    return iDocument.GetGoogleMultipleInfo(window, PaneItemsOf(items), iPane);
}

void NGetInfoHost::Stop()
{
    // Names no window: the stop applies to the pane, whichever window asked for it.
    iDocument.Stop(iPane);
}
