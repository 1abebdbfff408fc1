// The end of a rename edit: a local entry is renamed on disk (never over
// another item), a remote one by the pane's client (the client asks before
// it replaces a shown namesake); the edit of a new remote folder's
// placeholder creates the folder. Names that cannot name one item are
// refused before anything is touched.
#include <QTimer>

#include <cerrno>
#include <cstring>

#include "ProtocolTable.h"
#include "Localization.h"
#include "NDocument.h"
#include "NMacFS.h"
#include "QuestionRules.h"
#include "SafeRename.h"

namespace {

// Bucket names the storage service takes in virtual-host style.
bool IsValidBucketName(const std::string& name)
{
    if (name.size() < 3 || name.size() > 63) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    return alnum(name.front()) && alnum(name.back()) && name.find("..") == std::string::npos;
}

} // namespace

bool NDocument::ItemNameHasChanged(NDocumentPane* brws, const SPaneItem& row, const QString& newName,
                                   const SPaneItems& shownRows)
{
    if (brws == nullptr || !row.entry || newName.isEmpty()) return false;
    const std::string name = newName.toStdString();
    auto tell = [this](const char* key, const std::string& detail) {
        if (iSheets != nullptr)
            iSheets->ShowQuestion(FormatWithArguments(PLocalization::LookupUTF8(key), detail), 1, 0,
                                  [](int) {});
    };
    if (!tarvo::foundation::IsSafeItemName(name)) {
        tell("BadItemName", name);
        return false;
    }
    const FileInfoClass& entry = *row.entry;

    if (brws->Type() == BT_LOCAL) {
        if (entry.iPath.GetLength() == 0) return false;
        const std::string oldPath = entry.iPath.Value;
        const size_t slash = oldPath.rfind('/');
        const std::string newPath =
            (slash == std::string::npos ? std::string() : oldPath.substr(0, slash + 1)) + name;
        if (newPath == oldPath) return false;
        if (VolumeProbe().isVolume(oldPath)) {
            // A volume's new name is its label; its mount point stays.
            if (!NMacFS::RenameVolume(QString::fromStdString(oldPath), QString::fromStdString(newPath))) {
                tell("RenErr1", name);
                return false;
            }
            QTimer::singleShot(0, this, [this, brws] {
                if (HasPane(brws)) RefreshBrowser(brws);
            });
            return true;
        }
        const int failure = tarvo::foundation::RenameNoReplace(oldPath, newPath);
        if (failure == EEXIST) {
            tell("ItemExists", name);
            return false;
        }
        if (failure != 0) {
            tell("RenameFailed", std::strerror(failure));
            return false;
        }
        // The listing again once the edit has ended: the row being edited
        // must outlive this call.
        QTimer::singleShot(0, this, [this, brws] {
            if (HasPane(brws)) RefreshBrowser(brws);
        });
        return true;
    }
    if (brws->Type() != BT_REMOTE) return false;

    const QString separator = brws->iFtp && brws->iFtp->iPathType == WENX_PATH_WINDOWS ? "\\" : "/";
    const QString parent = row.ParentPath();
    const QString target = parent.isEmpty() ? newName : parent + separator + newName;
    std::string oldName = ServerPathOf(brws, row);
    std::string newFull = ServerFromDisplay(brws, target);
    brws->SetSelectRemoteOn(newName);
    const SCapabilities& can = CapabilitiesOf(brws->iConnectInfo.iProtocol);

    if ((entry.iAttrib & WENX_ATTR_REPLACE) != 0) {
        // The placeholder of a new folder: its name makes the folder.
        const bool bucketList =
            can.bucketsAtRoot && (brws->iRemotePath.isEmpty() || brws->iRemotePath == "/");
        if (bucketList && !IsValidBucketName(name)) {
            tell("S3BucketShort", name);
            return true;
        }
        BeginAsyncCommand(WENX_CMD_MKDIR, newFull.c_str(), brws);
        return true;
    }

    const bool folder = (entry.iAttrib & WENX_ATTR_FOLDER) != 0;
    if (brws->iFtp && brws->iFtp->iPathType == WENX_PATH_VMS && folder) oldName += ".DIR";
    if (can.folderKeys && folder) {
        oldName += "/";
        newFull += "/";
    }
    CFileInfoList list;
    auto from = std::make_unique<FileInfoClass>(entry);
    from->KeepDisplayName();
    from->iName = oldName.c_str();
    list.Add(std::move(from));
    auto to = std::make_unique<FileInfoClass>(entry);
    to->iName = newFull.c_str();
    to->SetDisplayName(CString(name.c_str(), kPStringEncodingUTF8));
    list.Add(std::move(to));
    // The names the new one is checked against: the rows shown, else the
    // pane's listing of its folder.
    if (!shownRows.empty()) {
        for (const SPaneItem& shown : shownRows) {
            if (!shown.entry) continue;
            auto copy = std::make_unique<FileInfoClass>(*shown.entry);
            copy->KeepDisplayName();
            copy->iName = ServerPathOf(brws, shown).c_str();
            list.Add(std::move(copy));
        }
    } else if (parent.isEmpty()) {
        for (SFileInfo* node = brws->iListing.iList; node != nullptr; node = node->iNext)
            if (node->iEntry != nullptr) list.Add(std::make_unique<FileInfoClass>(*node->iEntry));
    }
    brws->iNeedRefresh = false;
    return BeginAsyncCommand(WENX_CMD_RENAME, &list, brws);
}
