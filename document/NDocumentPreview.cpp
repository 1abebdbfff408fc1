/*
 * Builds the request that fetches one remote row into a local copy, and opens a row's web link in
 * the user's browser. The link takes two steps joined by the pane's iOpenWebLink flag:
 * GDriveWebLink starts an info command and raises the flag, then WebLinkCompletion, given the
 * ended command's code and error, lowers it and reads the link from the client's iInfoData.
 */
#include "NDocument.h"

#include <QDesktopServices>
#include <QUrl>

#include "ECommands.h"
#include "EFtpErrors.h"
#include "PropertyList.h"
#include "TransferList.h"

using tarvo::foundation::PropertyValue;

std::optional<CFileInfoList> NDocument::PreviewRequest(const NDocumentPane* brws, const SPaneItem& row,
                                                       const std::string& copy) const
{
    if (brws == nullptr || !row.entry || copy.empty()) return std::nullopt;
    const QString parent = row.ParentPath();
    std::string server = ServerFromDisplay(brws, brws->iRemotePath);
    if (server.empty() || server.size() >= 4096) return std::nullopt;
    XString folder(server.c_str());
    // A row inside an expanded folder has a parent path, which is added to the pane's folder;
    // without a client the path style has to be guessed.
    if (!parent.isEmpty()) {
        const int pathType = brws->iFtp ? brws->iFtp->iPathType : WENX_PATH_GUESS;
        folder.AppendPathComponent(ServerFromDisplay(brws, parent).c_str(), pathType, false);
    }
    CFileInfoList list;
    auto header = std::make_unique<FileInfoClass>();
    header->iName = folder;
    header->iSize = WENX_LIST_TYPE_BINARY;
    header->iAttrib = 0;
    list.Add(std::move(header));
    auto item = std::make_unique<FileInfoClass>(*row.entry);
    item->SetDisplayName(CString(row.relativePath.toUtf8().constData(), kPStringEncodingUTF8));
    item->iPath = copy.c_str();
    item->iAttrib |= WENX_ATTR_REPLACE; // over the empty private copy, without a question
    list.Add(std::move(item));
    return list;
}

bool NDocument::GDriveWebLink(NDocumentPane* brws, const SPaneItem& row)
{
    if (!RemoteAndIdle(brws) || !row.entry || row.IsUpDir()) return false;
    CFileInfoList list;
    auto item = std::make_unique<FileInfoClass>(*row.entry);
    item->KeepDisplayName();
    item->iName = ServerPathOf(brws, row).c_str();
    item->SetPath(nullptr);
    list.Add(std::move(item));
    if (!BeginAsyncCommand(WENX_CMD_GET_INFO, &list, brws)) return false;
    // Raised only once the command has begun: a refused start must not leave a flag that a later
    // info command would take for its own.
    brws->iOpenWebLink = true;
    return true;
}

bool NDocument::WebLinkCompletion(NDocumentPane* brws, int32_t c, int32_t e)
{
    // False means the completion belongs to someone else. Once the flag matched, the result is
    // true even after an error or without a link, because the command was this one's.
    if (c != WENX_CMD_GET_INFO || !brws->iOpenWebLink) return false;
    brws->iOpenWebLink = false;
    UpdateControlItems(brws);
    const std::shared_ptr<PropertyValue> data = brws->iFtp ? brws->iFtp->iInfoData : nullptr;
    if (e != FtpNoErr || !data || !data->IsArray() || data->AsArray().empty()) return true;
    const PropertyValue* link = data->AsArray().front().Find("webLink");
    if (link != nullptr && link->IsString() && !link->AsString().empty())
        QDesktopServices::openUrl(QUrl(QString::fromStdString(link->AsString())));
    return true;
}
