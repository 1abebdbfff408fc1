// The volume list of a local pane: the mounted volumes a user sees
// (NMacFS::GetAllMountedVolumes).
#include "NDocument.h"
#include "NMacFS.h"

bool NDocument::GetVolumeListing(CFileInfoList* list)
{
    return list != nullptr && NMacFS::GetAllMountedVolumes(*list);
}

void NDocument::FillVolumeList(NDocumentPane* brws)
{
    if (brws == nullptr || brws->Type() != BT_LOCAL) return;
    CFileInfoList listing;
    if (!GetVolumeListing(&listing)) return;
    brws->iCurrentPathString.clear();
    brws->LocalFolderShown(QString());
    brws->RemoveAllRows();
    brws->iListing = std::move(listing);
    brws->CanGoUp(false);
    AddFileListToBrowser(brws, &brws->iListing, "..");
}
