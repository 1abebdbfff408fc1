// The Go commands of a pane: its root, its home, the standard folders, a
// typed folder, and the raw command prompt's end.
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "Localization.h"
#include "NDocument.h"
#include "TraceStyles.h"
#include "services/NAppHelp.h"

namespace {

// Packs four characters into one integer, the first in the highest byte, so that folder codes
// compare as plain numbers: "apps" gives 0x61707073. The reference to an array of five accepts
// four characters and their closing NUL. Each goes through uint8_t first, so a negative char
// cannot spread its sign into the higher bytes.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// The folder code of a Go tag; 0 for tags without one.
uint32_t FolderCodeOf(int32_t tag)
{
    switch (tag) {
    case 4:
        return FourCC("apps");
    case 5:
        return FourCC("pdoc");
    case 6:
        return FourCC("docs");
    case 7:
        return FourCC("desk");
    case 10:
        return FourCC("issd");
    default:
        return 0;
    }
}

// QFileInfo::isDir follows links, so a link to a folder counts as a folder.
bool IsFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

const char* NDocument::RemoteRoot(int32_t pathType)
{
    if (pathType == WENX_PATH_WINDOWS) return "\\";
    if (pathType == WENX_PATH_VMS) return "[000000]";
    return "/";
}

// The result tells whether the tag is a folder command, not whether a folder was opened: a known
// tag gives true even when the pane has nothing to go to. False comes back only for a null pane or
// an unknown tag.
bool NDocument::GoToFolder(NDocumentPane* brws, int32_t tag)
{
    if (brws == nullptr) return false;
    uint32_t code = FolderCodeOf(tag);
    // Tags 2 and 3 have no fixed code because they depend on the pane: a remote pane goes to its
    // server's root or remembered home, another pane takes the code "sdsk" or "cusr".
    if (tag == 2 || tag == 3) {
        if (brws->Type() == BT_REMOTE) {
            if (!brws->iFtp) return true;
            XString folder(RemoteRoot(brws->iFtp->iPathType));
            if (tag == 3) {
                if (brws->iRemoteHome.GetLength() == 0) return true;
                folder = brws->iRemoteHome;
                // A home that is not absolute gets a leading slash, so "pub/web" becomes
                // "/pub/web" and does not depend on the current server folder.
                if (!folder.IsAbsolutePath(WENX_PATH_GUESS))
                    folder = XString(("/" + xstring::Text(folder)).c_str());
            }
            brws->SetSelectRemoteOn("..");
            brws->iUseOfflineBrowsing = true;
            BeginAsyncCommand(WENX_CMD_CWD, folder.Value, brws);
            return true;
        }
        code = FourCC(tag == 2 ? "sdsk" : "cusr");
    }
    if (code == 0) return false;
    // A standard folder shows in a local pane: the opposite one of a remote pane.
    NDocumentPane* local = brws;
    if (local->Type() == BT_REMOTE) local = brws->iOppositeBrowser;
    // With a remote pane on both sides, or no opposite pane, the command is used up without
    // effect.
    if (local == nullptr || local->Type() != BT_LOCAL) return true;
    SetFolder(code, local);
    return true;
}

void NDocument::SetFolder(uint32_t code, NDocumentPane* brws)
{
    if (brws == nullptr || brws->Type() != BT_LOCAL) return;
    if (code == FourCC("sdsk")) {
        FillVolumeList(brws);
        return;
    }
    QString path = QString::fromStdString(NAppHelp::RealDirectory(code));
    // Only "apps" and "issd" have a substitute when no directory is known. Another code with an
    // empty path fails IsFolder below and leaves the pane as it is.
    if (path.isEmpty() && code == FourCC("apps")) path = QStringLiteral("/Applications");
    if (path.isEmpty() && code == FourCC("issd"))
        path = QDir(QString::fromStdString(NAppHelp::RealDirectory(FourCC("cusr")))).filePath("Downloads");
    if (IsFolder(path)) FillFileListFromDir(brws, path);
}

std::optional<QString> NDocument::GetFullFolderPath(const QString& path, const QString& folder)
{
    if (path.isEmpty()) return std::nullopt;
    // A relative path is completed against the pane's folder only, never
    // against the program's working folder.
    if (QDir::isAbsolutePath(path)) {
        if (IsFolder(path)) return QDir::cleanPath(path);
        return std::nullopt;
    }
    if (folder.isEmpty()) return std::nullopt;
    // With the folder "/data/in", the path "../out" joins to "/data/in/../out" and is returned as
    // "/data/out", provided that folder exists.
    const QString joined = QDir(folder).filePath(path);
    if (IsFolder(joined)) return QDir::cleanPath(joined);
    return std::nullopt;
}

// Resolves the name as ChangeDirectory does for a local pane, so the two agree on what can be
// opened. The label is written only on failure, and a null pane fails without a message.
bool NDocument::CheckFolder(const QString& name, QLabel* msgCtrl, const NDocumentPane* data)
{
    if (data == nullptr) return false;
    if (GetFullFolderPath(name, data->iCurrentPathString)) return true;
    msgCtrl->setText(QString::fromStdString(PLocalization::LookupUTF8("MsgFoldNotFnd")));
    return false;
}

void NDocument::ChangeDirectory(NDocumentPane* brws, const QString& path)
{
    if (brws == nullptr) return;
    if (brws->Type() == BT_REMOTE) {
        if (!brws->iFtp || path.isEmpty()) return;
        // The typed path is display text and must be turned into the server's encoding before it
        // is sent.
        const std::string folder = ServerFromDisplay(brws, path);
        brws->SetSelectRemoteOn("..");
        brws->iUseOfflineBrowsing = true;
        brws->iCwdOnLink = true;
        BeginAsyncCommand(WENX_CMD_CWD, folder.c_str(), brws);
        return;
    }
    if (brws->Type() != BT_LOCAL) return;
    if (const std::optional<QString> full = GetFullFolderPath(path, brws->iCurrentPathString))
        FillFileListFromDir(brws, *full);
}

void NDocument::DoRawCommand(NDocumentPane* brws, int returnCode, const QString& line)
{
    if (returnCode != 1 || brws == nullptr || brws->Type() != BT_REMOTE || !brws->iFtp) return;
    // A line break or NUL would end the command early and start another.
    const std::string typed = line.toStdString();
    // The explicit length 3 keeps the NUL in the set, since a plain literal would end before it.
    // The untrimmed line is tested, so a line break at its end is refused too and not quietly
    // trimmed away.
    if (typed.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        Trace(brws, WENX_TRACE_ERROR, PLocalization::LookupUTF8("RawCmdRefused"));
        return;
    }
    const std::string command = line.trimmed().toStdString();
    if (command.empty()) return;
    brws->iUseOfflineBrowsing = false;
    brws->iCwdOnLink = true;
    BeginAsyncCommand(WENX_CMD_RAW, command.c_str(), brws);
}
