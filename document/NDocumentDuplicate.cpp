// Duplicate: on a local pane the pane's copier copies each item beside
// itself under a free name. On a pane whose server copies (S3, WebDAV) each
// plain file is copied on the server beside itself under the next free copy
// name (" copy", " copy 2", ...); the file itself stays. Other servers offer
// no copy of their own: the command is off there.
#include "Localization.h"
#include "ProtocolTable.h"
#include "NDocument.h"
#include "TransferList.h"

bool NDocument::DuplicateLocalItems(NDocumentPane* brws, const std::vector<std::string>& paths)
{
    if (brws == nullptr || brws->Type() != BT_LOCAL || paths.empty() || brws->iLocalLocked) return false;
    if (!brws->iLocalCopier) {
        brws->iLocalCopier = std::make_unique<NLocalCopier>();
        brws->iLocalCopier->iBrowser = brws;
    }
    NLocalCopier& copier = *brws->iLocalCopier;
    copier.iPortComm()->SetTarget(this, &copier);
    if (!copier.MoveOrCopy(paths, std::nullopt, NLocalCopier::kCopy)) return false;
    brws->SetStatus(QString::fromStdString(PLocalization::LookupUTF8("StatCPY")));
    brws->SetTransferIcon("copyIco");
    brws->TransferStartedFromTM(false, true);
    brws->LockForLocal();
    return true;
}

bool NDocument::DuplicateRemoteItems(NDocumentPane* brws, const SPaneItems& rows)
{
    if (brws == nullptr || brws->Type() != BT_REMOTE) return false;
    const SProtocol* protocol = FindProtocol(brws->iConnectInfo.iProtocol);
    if (protocol == nullptr || !protocol->duplicates) return false;
    CFileInfoList list;
    list.Add(std::make_unique<FileInfoClass>("", 0, WENX_LIST_DUPLICATE, UTCDateTime{}, nullptr, nullptr,
                                             nullptr));
    for (const SPaneItem& row : rows) {
        // Files of the shown folder only: the refresh afterwards shows their copies.
        if (!row.entry || row.IsUpDir() || row.entry->iAttrib != 0 || row.relativePath.contains('/'))
            continue;
        auto copy = std::make_unique<FileInfoClass>(*row.entry);
        copy->iName = ServerPathOf(brws, row).c_str();
        list.Add(std::move(copy));
    }
    if (list.GetCount() < 2) return false;
    brws->iNeedRefresh = true;
    return BeginAsyncCommand(WENX_CMD_MOVE, &list, brws);
}
