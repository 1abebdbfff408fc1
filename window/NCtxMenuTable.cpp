/*
 * Holds the context menu's rows in display order, local and remote items together, since the menu
 * builds them all once and parks what a pane does not use. Row order carries meaning beyond looks.
 * The separator has to stand directly before 40, because parking takes only an adjacent one, and a
 * single row has to lie between 6 and 9, because the return of 9 and 8 counts on it.
 */
#include "NCtxMenuTable.h"

namespace {

using namespace NCtxMenuTable;

// A null command marks a separator; the menu builder tests for it before it reads the row's other
// fields.
constexpr const SCommand* kSeparator = nullptr;
// The items that open a submenu the pane fills; they run nothing themselves.
constexpr SCommand kOpenWithItem{"", 0, "MnOpenWith"};
constexpr SCommand kShareItem{"", 0, "MnShare"};

// clang-format off
const SCtxMenuRow kRows[] = {
    {&Command::kOpenWithApplication, kOpenRemote, "document-open", false, "CtxOpenRemote"},
    {&Command::kOpenInBrowser, kOpenInWeb, "web-browser", false, "CtxOpenInBrowser"},
    {&kOpenWithItem, kOpenWithMenu, "", true, "CtxOpenWithMenu"},
    {&Command::kOpenFile, 0, "document-open", false, "CtxOpen"},
    {&Command::kEditWith, 4, "accessories-text-editor"},
    {&Command::kViewFile, 0},
    {&Command::kGetInfo, kAnchor21, "document-properties", false, "CtxGetInfo"},
    {&Command::kShowInFinder, kShowInFiles, "system-file-manager", false, "CtxShowInFiles"},
    {kSeparator},
    {&Command::kAddToTM, kAnchor13, "", false, "CtxAddToQueue"},
    {kSeparator},
    {&Command::kPack, kLocal40, "package-x-generic"},
    {&Command::kUnpack, kLocal41},
    {&Command::kDownloadFileOrFolder, kRemoteOnly, "go-down", false, "CtxDownloadHere"},
    {&Command::kAddObservedFolder, kLocalOnly, "", false, "CtxObserve"},
    {kSeparator},
    {&Command::kCopyPath, kCopyPath, "edit-copy", false, "CtxCopyPath"},
    {&Command::kRenameItem, kAnchor6, "", false, "CtxRename"},
    {&Command::kDeleteItem, 0, "edit-delete", false, "CtxDelete"},
    {&Command::kEncrypt, kLocal9},
    {&Command::kMakeAlias, kLocal8},
    {kSeparator},
    {&Command::kNewFolder, 17, "folder-new", false, "CtxNewFolder"},
    {&Command::kCalcDirSize, 0, "", false, "CtxFolderSizes"},
    {kSeparator},
    {&kShareItem, kShareMenu, "", true, "CtxShareMenu"},
    {kSeparator},
    {&Command::kSelectAll, 3, "edit-select-all", false, "CtxSelectAll"},
};
// clang-format on

} // namespace

namespace NCtxMenuTable {

// The span views a constant array with static lifetime, so it stays valid for the whole run.
std::span<const SCtxMenuRow> Rows()
{
    return kRows;
}

} // namespace NCtxMenuTable
