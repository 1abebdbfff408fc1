#include "NCtxMenuTable.h"

namespace {

using namespace NCtxMenuTable;

// clang-format off
const SCtxMenuRow kRows[] = {
    {"MnOpenWithApp", "OpenWithApplication:", kOpenRemote, "document-open", false, "CtxOpenRemote"},
    {"MnOpenInBrowser", "OpenInBrowser:", kOpenInWeb, "web-browser", false, "CtxOpenInBrowser"},
    {"MnOpenWith", "", kOpenWithMenu, "", true, "CtxOpenWithMenu"},
    {"MnOpen", "OpenFile:", 0, "document-open", false, "CtxOpen"},
    {"EditWith0", "BBEdit:", 4, "accessories-text-editor"},
    {"MnViewFile", "ViewFile:", 0},
    {"MnGetInfo", "GetInfo:", kAnchor21, "document-properties", false, "CtxGetInfo"},
    {"MnShowInFM", "ShowInFinder:", kShowInFiles, "system-file-manager", false, "CtxShowInFiles"},
    {"-", ""},
    {"MnAddToQueue", "AddToTM:", kAnchor13, "", false, "CtxAddToQueue"},
    {"-", ""},
    {"MnPack", "Pack:", kLocal40, "package-x-generic"},
    {"MnUnpack", "Unpack:", kLocal41},
    {"MnDownloadHere", "DownloadFileOrFolder:", kRemoteOnly, "go-down", false, "CtxDownloadHere"},
    {"MnObserve", "AddObservedFolder:", kLocalOnly, "", false, "CtxObserve"},
    {"-", ""},
    {"MenuCopyFileUrl", "CopyPath:", kCopyPath, "edit-copy", false, "CtxCopyPath"},
    {"MnRename", "RenameItem:", kAnchor6, "", false, "CtxRename"},
    {"MenuDelete", "DeleteItem:", 0, "edit-delete", false, "CtxDelete"},
    {"MnEncrypt", "Encrypt:", kLocal9},
    {"MakeAlias", "MakeAlias:", kLocal8},
    {"-", ""},
    {"NewFolder1", "NewFolder:", 17, "folder-new", false, "CtxNewFolder"},
    {"MnFolderSizes", "CalcDirSize:", 0, "", false, "CtxFolderSizes"},
    {"-", ""},
    {"MnShare", "", kShareMenu, "", true, "CtxShareMenu"},
    {"-", ""},
    {"MnSelectAll", "SelectItems:", 3, "edit-select-all", false, "CtxSelectAll"},
};
// clang-format on

} // namespace

namespace NCtxMenuTable {

std::span<const SCtxMenuRow> Rows()
{
    return kRows;
}

} // namespace NCtxMenuTable
