// Download Here: one remote item named by the user is fetched into a local
// folder by the pane's own client; the engine finds out whether it is a
// file or a folder.
#include <QFile>

#include "NDocument.h"
#include "TransferList.h"

bool NDocument::DownloadItem(NDocumentPane* brws, const QString& typed, const QString& folder)
{
    if (brws == nullptr || brws->Type() != BT_REMOTE || !brws->iFtp || brws->iLocked || folder.isEmpty())
        return false;
    QString name = typed.trimmed();
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    // The item's last component becomes the local name: one component only.
    const QString leaf = name.mid(name.lastIndexOf('/') + 1);
    if (leaf.isEmpty() || leaf == "." || leaf == ".." || leaf.contains(QChar(0))) return false;
    const std::string server = ServerFromDisplay(brws, name);
    if (server.empty()) return false;
    brws->iConnectInfo.iGetFile = PStringCreateWithUTF8(name.toStdString());
    brws->SetSelectRemoteOn("..");
    brws->iUseOfflineBrowsing = true;
    CFileInfoList list;
    auto header = std::make_unique<FileInfoClass>();
    header->iName = "";
    header->iPath = QFile::encodeName(folder).constData();
    header->iSize = static_cast<uint64_t>(TransferType());
    header->iAttrib = WENX_LIST_EXPAND;
    list.Add(std::move(header));
    list.Add(std::make_unique<FileInfoClass>(server.c_str(), 0, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    if (list.GetCount() != 2) return false;
    brws->iNeedRefresh = true;
    return BeginAsyncCommand(WENX_CMD_GET, &list, brws);
}
