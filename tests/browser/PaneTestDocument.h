/*
 * Turns a directory on disk into pane rows and keeps a record of what the pane asked for. Double
 * click, visited local folder, combo box, folder up, refresh and rename all end in
 * FillFileListFromDir, which reads through GetListing and merges the result under the pane's root
 * row. Commands do no work here: they only change attempts and commands, which the tests read
 * back. The left and right pointers are not owned, and the calls that pick a pane by tag do
 * nothing until they are set.
 */
#pragma once
// A small stand-in for the connection document in pane and window tests:
// local folders are listed from the file system and merged into the pane's
// rows, navigation goes through the same entry points the window uses, and
// remote commands are recorded (and refused while `busy` is set).
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "engine/FileInfoClass.h"

class PaneTestDocument : public NPaneDelegate {
public:
    struct Command {
        int32_t code;
        std::string param;
    };
    std::vector<Command> commands;
    bool busy = false;
    // Counts refused commands as well, so retries against a busy client can be seen while commands
    // stays empty.
    int attempts = 0;
    std::vector<uint64_t> previewed; // the record sizes the preview was filled with
    NFileBrowser* left = nullptr;
    NFileBrowser* right = nullptr;

    static FileInfoClass* LocalEntry(const std::string& folder, const std::string& name)
    {
        // The root folder already ends in a slash, so "/" and "etc" give "/etc" and not "//etc".
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        struct stat st {};
        // lstat describes a link itself, so a link to a folder gets WENX_ATTR_LINK without
        // WENX_ATTR_FOLDER, and a double click does not open it. A name that has vanished since it
        // was read gives null, which GetListing leaves out.
        if (lstat(path.c_str(), &st) != 0) return nullptr;
        uint32_t attrib = 0;
        if (S_ISDIR(st.st_mode)) attrib |= WENX_ATTR_FOLDER;
        if (S_ISLNK(st.st_mode)) attrib |= WENX_ATTR_LINK;
        if (!name.empty() && name[0] == '.') attrib |= WENX_ATTR_HIDDEN;
        auto* entry = new FileInfoClass(path.c_str(), name.c_str(), static_cast<uint64_t>(st.st_size), attrib,
                                        UTCDateTimeFromUnixSeconds(st.st_mtime), nullptr,
                                        static_cast<uint64_t>(st.st_ino));
        entry->SetDisplayName(CString(name.c_str(), kPStringEncodingUTF8));
        return entry;
    }

    bool GetListing(CFileInfoList* list, const std::string& path, bool) override
    {
        // Emptied before the folder is opened, so a failed listing leaves no entries of an earlier
        // one.
        list->RemoveAll();
        DIR* dir = opendir(path.c_str());
        if (!dir) return false;
        while (dirent* item = readdir(dir)) {
            const std::string name = item->d_name;
            if (name == "." || name == "..") continue;
            if (FileInfoClass* entry = LocalEntry(path, name)) list->Add(entry);
        }
        closedir(dir);
        return true;
    }

    bool FillFileListFromDir(NFileBrowser* pane, const std::string& path) override
    {
        CFileInfoList listing;
        // Read before the pane is touched: a folder that can't be opened leaves the rows and the
        // path as they were.
        if (!GetListing(&listing, path, false)) return false;
        // Listing the same folder again keeps its rows and merges into them, which lets an
        // expanded folder or a selection outlive a refresh. For another folder the old rows go
        // first, or the two folders would mix.
        const bool sameFolder = pane->iCurrentPathString() && *pane->iCurrentPathString() == path;
        if (!sameFolder) {
            pane->RemoveAllRows();
            pane->Listing()->RemoveAll();
        }
        pane->setICurrentPathString(path);
        pane->MergeRow(pane->RootRow(), &listing);
        return true;
    }

    bool BeginAsyncCommand(int32_t code, const XString& param, NFileBrowser*) override
    {
        ++attempts;
        if (busy) return false;
        commands.push_back({code, param.Value ? param.Value : ""});
        return true;
    }

    void RefreshBrowser(NFileBrowser* pane, bool) override
    {
        if (pane->iCurrentPathString()) FillFileListFromDir(pane, *pane->iCurrentPathString());
    }

    void DoubleClick(NFileBrowser* pane, NFileBrowserRow* row, uint32_t) override
    {
        const FileInfoClass* record = row->iItemID();
        // The path becomes a std::string of its own before the call, so it outlasts the rows that
        // the listing removes.
        if (record && (record->iAttrib & WENX_ATTR_FOLDER) && record->iPath.Value)
            FillFileListFromDir(pane, record->iPath.Value);
    }

    void SwitchToVisitedLocalFolder(const std::optional<std::string>& path, NFileBrowser* pane) override
    {
        if (path) FillFileListFromDir(pane, *path);
    }

    void SwitchToVisitedRemoteFolder(const XString& path, NFileBrowser* pane) override
    {
        pane->SetRemotePath(path.Value ? path.Value : "");
    }

    void ChangeDirByCombo(int32_t tag, const std::string& path) override
    {
        if (NFileBrowser* pane = tag == 5 ? left : right; pane && !path.empty())
            FillFileListFromDir(pane, path);
    }

    void GoFolderUp(int32_t tag) override
    {
        NFileBrowser* pane = tag == 5 ? left : right;
        if (!pane || !pane->iCurrentPathString()) return;
        std::string path = *pane->iCurrentPathString();
        const size_t slash = path.find_last_of('/');
        // "/one/two" gives "/one". "/one" has its last slash at 0, where the substring would be
        // empty, so the root is named outright; "/" leads to itself.
        path = slash == 0 ? "/" : path.substr(0, slash);
        FillFileListFromDir(pane, path);
    }

    // A rename on disk, then the folder listed again (as the document does).
    bool ItemNameHasChanged(NFileBrowser* pane, NFileBrowserRow* row, const std::string& name) override
    {
        if (!pane || !pane->iCurrentPathString() || !row) return false;
        // A copy, because the listing at the end sets the pane's path anew. The result is true
        // only if both the rename and that listing succeed.
        const std::string folder = *pane->iCurrentPathString();
        if (std::rename((folder + "/" + row->iName.toStdString()).c_str(), (folder + "/" + name).c_str()) !=
            0)
            return false;
        return FillFileListFromDir(pane, folder);
    }

    void FillPreviewLocalInfo(NFileBrowser*, NFileBrowserRow* row) override { Previewed(row); }
    void FillPreviewRemoteInfo(NFileBrowser*, NFileBrowserRow* row) override { Previewed(row); }
    void Previewed(const NFileBrowserRow* row)
    {
        if (row && row->iItemID()) previewed.push_back(row->iItemID()->iSize);
    }

    void SetLeftBrowser(NFileBrowser* pane) override { left = pane; }
    void SetRightBrowser(NFileBrowser* pane) override { right = pane; }
    NFileBrowser* LeftBrowser() const override { return left; }
    NFileBrowser* RightBrowser() const override { return right; }
    void NFileBrowserDeallocated(NFileBrowser* pane) override
    {
        // A pane that goes away must be forgotten here, or a later call by tag would reach a
        // deleted object.
        if (left == pane) left = nullptr;
        if (right == pane) right = nullptr;
    }
};
