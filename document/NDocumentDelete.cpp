// Deleting entries of a pane: local entries go to the Trash at once, or,
// when the person turned the Trash off, are removed after a yes (a failure
// is reported with the system's reason; nothing is ever removed with raised
// rights), volumes are ejected, remote entries are removed by the pane's
// client after the user said yes.
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ProtocolTable.h"
#include "LocalTree.h"
#include "Localization.h"
#include "NMacFS.h"
#include "NDocument.h"
#include "NPrefs.h"
#include "QuestionButtons.h"
#include "QuestionRules.h"
#include "Trash.h"

namespace {

// The question of a remote delete.
const char* RemoveQuestionKey(int32_t protocol, size_t count)
{
    const bool service = CapabilitiesOf(protocol).removesFromService;
    if (count == 1) return service ? "MsgRemove1T" : "MsgRemove1";
    return service ? "MsgRemoveT" : "MsgRemove";
}

// The delete question; a folder among the items (not a link to one) is said
// to go with everything in it.
std::string RemoveQuestion(int32_t protocol, const SPaneItems& rows)
{
    std::string text =
        FormatWithArguments(PLocalization::LookupUTF8(RemoveQuestionKey(protocol, rows.size())),
                            rows.front().DisplayName().toStdString());
    const auto isFolder = [](const SPaneItem& row) {
        return row.entry && (row.entry->iAttrib & WENX_ATTR_FOLDER) && !(row.entry->iAttrib & WENX_ATTR_LINK);
    };
    if (rows.size() == 1 && isFolder(rows.front()))
        text += "\n" + FormatWithArguments(PLocalization::LookupUTF8("MsgRemoveFolder1"),
                                           rows.front().DisplayName().toStdString());
    else if (std::any_of(rows.begin(), rows.end(), isFolder))
        text += "\n" + PLocalization::LookupUTF8("MsgRemoveFolders");
    return text;
}

} // namespace

SVolumeProbe NDocument::VolumeProbe()
{
    SVolumeProbe probe;
    // A mount point lies on another device than its parent folder (the root
    // is its own parent): two stats, cheap enough for every validation.
    probe.isVolume = [](const std::string& path) {
        struct stat self {
        }, parent{};
        if (path.empty() || ::stat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
        if (::stat((path + "/..").c_str(), &parent) != 0) return false;
        return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
    };
    probe.isEjectable = [](const std::string& path) {
        return NMacFS::IsEjectable(QString::fromStdString(path));
    };
    return probe;
}

void NDocument::DeleteDraggedItems(const SPaneItems& rows, NDocumentPane* brws, bool drag)
{
    // A drag of local items goes to the Trash; so does the Delete command.
    if (brws == nullptr || rows.empty() || !rows.front().entry) return;
    if (brws->Type() == BT_REMOTE) {
        if (iSheets == nullptr) return; // no one to ask: nothing is deleted
        const std::string text = RemoveQuestion(brws->iConnectInfo.iProtocol, rows);
        iSheets->ShowQuestion(text, kQYes | kQNo, 2,
                              [this, self = QPointer<NDocument>(this), brws, rows](int code) {
                                  if (self && HasPane(brws)) DeleteItems(code, brws, rows);
                              });
        return;
    }
    if (brws->Type() != BT_LOCAL) return;
    if (brws->ContainsZipListing()) {
        // Members of the archive the pane shows: removed from the archive.
        if (iSheets == nullptr) return;
        const std::string text = drag ? PLocalization::LookupUTF8("MsgRemove2") : RemoveQuestion(0, rows);
        iSheets->ShowQuestion(text, kQYes | kQNo, 2,
                              [self = QPointer<NDocument>(this), brws, rows](int code) {
                                  if (self && self->HasPane(brws) && code == 1)
                                      self->DeleteZipMembers(rows, brws);
                              });
        return;
    }

    ChosenEntries chosen;
    for (const SPaneItem& item : rows)
        if (item.entry) chosen.push_back(&*item.entry);
    const SPaneFacts local;
    if ((DetermineDeleteFunctionFor(&local, chosen, VolumeProbe()) & 0x0F) == 2) {
        // Volumes are ejected without a question; the volume list is left as it is.
        for (const FileInfoClass* entry : chosen)
            NMacFS::EjectVolume(QString::fromUtf8(entry->iPath.Value), false);
        return;
    }

    // The Delete command follows the preference; a drag always goes to the Trash.
    const NPrefs* prefs = NPrefs::Shared();
    if (drag || prefs == nullptr || prefs->MoveToTrash()) {
        RemoveLocalItems(rows, brws, true);
        return;
    }
    if (iSheets == nullptr) return; // no one to ask: nothing is deleted
    const std::string text = RemoveQuestion(0, rows);
    iSheets->ShowQuestion(text, kQYes | kQNo, 2, [self = QPointer<NDocument>(this), brws, rows](int code) {
        if (self && self->HasPane(brws) && code == 1) self->RemoveLocalItems(rows, brws, false);
    });
}

// Local entries into the Trash, or removed at once.
void NDocument::RemoveLocalItems(const SPaneItems& rows, NDocumentPane* brws, bool toTrash)
{
    iLocalErrors.clear();
    bool auth = false;
    bool refused = false; // administrator rights were asked for and not given
    for (const SPaneItem& item : rows) {
        if (!item.entry || item.IsUpDir() || item.entry->iPath.GetLength() == 0) continue;
        std::string error;
        const std::string path = item.entry->iPath.Value;
        if (!toTrash) {
            const int err = tarvo::localtools::RemoveTree(path);
            if (err == 0) continue;
            error = std::strerror(err);
        } else if (tarvo::foundation::MoveToTrash(path, &error))
            continue;
        // A folder the user may not change: the move again with administrator rights.
        const std::string parent = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
        if (toTrash && !refused && ::access(parent.c_str(), W_OK) != 0) {
            if (NLocalCopier::TrashByTerminal(path, auth)) continue;
            refused = true;
        }
        const bool folder = (item.entry->iAttrib & WENX_ATTR_FOLDER) != 0;
        iLocalErrors.push_back(
            FormatWithArguments(PLocalization::LookupUTF8(folder ? "MsgRemoveErr1" : "MsgRemoveErr2"),
                                item.DisplayName().toStdString(), error));
    }
    if (!iLocalErrors.empty()) {
        std::string text = PLocalization::LookupUTF8("MsgMoveErrM") + "\n";
        for (const std::string& line : iLocalErrors)
            text += line + "\n";
        iLocalErrors.clear();
        if (iSheets != nullptr) iSheets->ShowQuestion(text, 1, 0, [](int) {});
    }
    brws->iNeedRefresh = true;
    QTimer::singleShot(100, this, [this, brws] {
        if (HasPane(brws)) RefreshBrowser(brws);
    });
}

void NDocument::DeleteItems(int returnCode, NDocumentPane* brws, const SPaneItems& given)
{
    iLocalErrors.clear();
    if (returnCode != 1 || brws == nullptr || given.empty()) return;
    if (brws->Type() != BT_REMOTE) {
        // Archive members go through the archive's own question.
        if (brws->Type() != BT_LOCAL || brws->ContainsZipListing()) {
            DeleteDraggedItems(given, brws, false);
            return;
        }
        const NPrefs* prefs = NPrefs::Shared();
        RemoveLocalItems(given, brws, prefs == nullptr || prefs->MoveToTrash());
        return;
    }
    const SPaneItems rows = FilterNestedItems(given);
    CFileInfoList list;
    for (const SPaneItem& row : rows) {
        if (!row.entry || row.IsUpDir()) continue;
        auto copy = std::make_unique<FileInfoClass>(*row.entry);
        copy->KeepDisplayName();
        copy->iName = ServerPathOf(brws, row).c_str();
        list.Add(std::move(copy));
    }
    if (list.GetCount() == 0) return;
    brws->iNeedRefresh = true;
    BeginAsyncCommand(WENX_CMD_REMOVE, &list, brws);
}

void NDocument::DeleteItemsFromList(const CFileInfoList& list, NDocumentPane* brws)
{
    SPaneItems rows;
    for (SFileInfo* node = list.iList; node != nullptr; node = node->iNext) {
        if (node->iEntry == nullptr) continue;
        const FileInfoClass& entry = *node->iEntry;
        const QString name = entry.HasDisplayName() ? QString::fromStdU16String(entry.DisplayName().Text())
                                                    : DisplayFromServer(brws, entry.iName.Value);
        rows.push_back({name, entry});
    }
    if (!rows.empty()) DeleteItems(1, brws, rows);
}
