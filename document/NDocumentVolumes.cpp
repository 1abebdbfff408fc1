// The volume list of a local pane: the root of the file system and the
// mounted volumes a user sees (removable media and mounts below /media,
// /run/media and /mnt).
#include <QDateTime>
#include <QFileInfo>
#include <QStorageInfo>

#include "NDocument.h"

namespace {

bool ShownVolume(const QStorageInfo& volume)
{
    if (!volume.isValid() || !volume.isReady()) return false;
    const QString root = volume.rootPath();
    return root.startsWith("/media/") || root.startsWith("/run/media/") || root.startsWith("/mnt/");
}

} // namespace

bool NDocument::GetVolumeListing(CFileInfoList* list)
{
    if (list == nullptr) return false;
    list->RemoveAll();
    std::vector<QStorageInfo> volumes{QStorageInfo::root()};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (ShownVolume(volume)) volumes.push_back(volume);
    for (const QStorageInfo& volume : volumes) {
        const QString root = volume.rootPath();
        const QString name = volume.displayName().isEmpty() ? root : volume.displayName();
        const std::string path = root.toStdString();
        const std::string bytes = name.toStdString();
        const UTCDateTime time =
            UTCDateTimeFromUnixSeconds(QFileInfo(root).lastModified().toSecsSinceEpoch());
        auto entry = std::make_unique<FileInfoClass>(path.c_str(), bytes.c_str(), 0,
                                                     WENX_ATTR_FOLDER | WENX_ATTR_VOLUME, time, nullptr, 0);
        entry->SetDisplayName(std::make_shared<const std::u16string>(name.toStdU16String()));
        list->Add(std::move(entry));
    }
    return true;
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
