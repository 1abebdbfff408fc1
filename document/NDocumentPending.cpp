// The transfers of a request that waited for the pane's login: a script's or
// droplet's upload or download, an edited file sent back.
#include <sys/stat.h>

#include <QFileInfo>

#include "CFileInfoList.h"
#include "ECommands.h"
#include "Localization.h"
#include "NDocument.h"
#include "NPrefs.h"
#include "PString.h"
#include "PaneItems.h"
#include "QuestionRules.h"
#include "TraceStyles.h"
#include "TransferList.h"
#include "viewers/BBEditInfo.h"

namespace {

constexpr uint32_t kDownloadHeader = 0x200;
constexpr uint32_t kDownloadItem = 0; // a file named by its path; saved under its last component
constexpr uint32_t kReadFolderAfter = 0x20;
constexpr uint32_t kChangeFolderFirst = 0x40;

// The last component of a remote path, when it may name a local file.
std::optional<std::string> LocalComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return std::nullopt;
    return name;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// CR, LF and NUL would end the command line that carries the name: such a
// name cannot be sent to a server.
bool Sendable(const std::string& name)
{
    return name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// A name as one line of text: its line breaks and NULs written out.
std::string OnOneLine(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == '\r' || c == '\n' || c == '\0')
            out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\0";
        else
            out += c;
    }
    return out;
}

// The name of an item as the server gets it: a download's item itself, an
// upload's last path component.
std::string SentName(const std::string& item, bool upload)
{
    const size_t slash = upload ? item.rfind('/') : std::string::npos;
    return slash == std::string::npos ? item : item.substr(slash + 1);
}

} // namespace

std::function<void(uint16_t code)> NDocument::sDropletReply;

void NDocument::AnswerScript(NDocumentPane* brws, bool succeeded)
{
    if (brws == nullptr || brws->iScriptWait == 0) return;
    const bool whole = succeeded && !brws->iScriptItemsLeftOut;
    brws->iScriptWait = 0;
    brws->iScriptItemsLeftOut = false;
    if (sDropletReply) sDropletReply(whole ? 3 : 2);
}

std::vector<std::string> NDocument::SendableItems(NDocumentPane* brws, const std::vector<std::string>& items,
                                                  bool upload)
{
    std::vector<std::string> sendable;
    for (const std::string& item : items) {
        if (Sendable(SentName(item, upload))) {
            sendable.push_back(item);
            continue;
        }
        brws->iScriptItemsLeftOut = true;
        Trace(brws, WENX_TRACE_ERROR,
              FormatWithArguments(PLocalization::LookupUTF8("ScriptNameRefused"), OnOneLine(item)));
    }
    return sendable;
}

bool NDocument::UploadFiles(const std::vector<std::string>& paths, const std::string& intoDir,
                            NDocumentPane* brws)
{
    if (paths.empty() || intoDir.empty() || brws == nullptr) return false;
    // The remote folder stands for the row the files are dropped on.
    brws->SetRemotePath(DisplayFromServer(brws, intoDir.c_str()));
    return CopyLocalFilesToRemoteFromArray(paths, nullptr, brws, false);
}

bool NDocument::DownloadFilesFromArray(const std::vector<std::string>& paths, const std::string& destDir,
                                       const std::string& /*srcDir*/, NDocumentPane* brws)
{
    if (paths.empty() || destDir.empty() || brws == nullptr) return false;
    CFileInfoList list;
    auto header = std::make_unique<FileInfoClass>();
    header->iPath = destDir.c_str();
    header->iName = "";
    header->iSize = WENX_LIST_TYPE_AUTO;
    header->iAttrib = kDownloadHeader;
    list.Add(std::move(header));
    for (const std::string& path : paths) {
        const std::optional<std::string> name = LocalComponent(path);
        if (!name) continue; // never a name that leaves the folder
        auto item = std::make_unique<FileInfoClass>();
        item->iName = ServerFromDisplay(brws, QString::fromStdString(path)).c_str();
        item->SetDisplayName(CString(name->c_str(), kPStringEncodingUTF8));
        item->iAttrib = kDownloadItem;
        list.Add(std::move(item));
    }
    if (list.GetCount() < 2) return false;
    brws->iNeedRefresh = true;
    return BeginAsyncCommand(WENX_CMD_GET, &list, brws);
}

bool NDocument::DownloadFiles(const std::string& target, const std::string& fromDir, NDocumentPane* brws,
                              const std::string& oryginalName)
{
    if (target.empty() || oryginalName.empty() || brws == nullptr || !brws->iFtp) return false;
    const std::optional<std::string> local = LocalComponent(target);
    if (!local) return false;
    SPaneItem row;
    row.relativePath = DisplayFromServer(brws, oryginalName.c_str());
    FileInfoClass entry;
    entry.iName = oryginalName.c_str();
    entry.SetDisplayName(CString(local->c_str(), kPStringEncodingUTF8));
    entry.iSize = brws->iFtp->iFileBytesDone;
    row.entry = entry;
    return CopyRemoteFilesToLocal({row}, brws, FolderOf(target), DisplayFromServer(brws, fromDir.c_str()),
                                  false);
}

bool NDocument::SaveBBEditFile(const std::string& file, const std::string& intoDir, int16_t mode,
                               NDocumentPane* brws, bool cdDir)
{
    if (file.empty() || brws == nullptr) return false;
    const QString display = QFileInfo(QString::fromStdString(file)).fileName();
    brws->SetSelectRemoteOn(display);
    CFileInfoList list;
    auto header = std::make_unique<FileInfoClass>();
    header->iPath = FolderOf(file).c_str();
    header->iName = intoDir.c_str();
    header->iSize = static_cast<uint64_t>(mode);
    header->iAttrib = cdDir ? kReadFolderAfter | kChangeFolderFirst : kReadFolderAfter;
    list.Add(std::move(header));
    auto item = std::make_unique<FileInfoClass>();
    item->iPath = file.c_str();
    item->iName = ServerFromDisplay(brws, display).c_str();
    item->SetDisplayName(CString(display.toStdString().c_str(), kPStringEncodingUTF8));
    list.Add(std::move(item));
    return BeginAsyncCommand(WENX_CMD_PUT_EDITED, &list, brws);
}

bool NDocument::RunPendingRequest(NDocumentPane* brws)
{
    if (brws == nullptr || !brws->iBBEditInfo) return false;
    std::unique_ptr<BBEditInfo> request = std::move(brws->iBBEditInfo);
    if (!request->iItems) {
        (void)SaveBBEditFile(request->iLocalPath, request->iRemoteFolder, request->iMode, brws, true);
        return true;
    }
    // The script hears the result when the transfer has ended; a name that
    // cannot be sent is left out and the others go on.
    brws->iScriptItemsLeftOut = false;
    brws->iScriptWait = request->iFlag ? int32_t(WENX_CMD_GET) : NDocumentPane::kScriptWaitsForQueue;
    const std::vector<std::string> items = SendableItems(brws, *request->iItems, !request->iFlag);
    bool started = false;
    if (request->iFlag) {
        std::string folder = request->iServer ? xstring::Text(request->iServer->iLocal) : std::string();
        if (!IsFolder(folder)) {
            NPrefs* prefs = NPrefs::Shared();
            folder = prefs && prefs->DefDownPath() ? *prefs->DefDownPath() : std::string();
        }
        // Items named relative to the record's folder: the login did not enter it.
        std::string remote =
            request->iServer ? PStringToUTF8(request->iServer->iRemote.Get()) : std::string();
        std::vector<std::string> paths;
        for (const std::string& item : items)
            paths.push_back(remote.empty() || item.empty() || item[0] == '/'
                                ? item
                                : (remote.back() == '/' ? remote : remote + "/") + item);
        started = DownloadFilesFromArray(paths, folder, request->iRemoteFolder, brws);
    } else {
        started = UploadFiles(items, request->iRemoteFolder, brws);
    }
    if (!started) AnswerScript(brws, false);
    return true;
}
