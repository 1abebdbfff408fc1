#pragma once
// NWindowPreview: what a connection window's preview drawer shows for the
// focused pane's selected entry: nothing, a volume with its usage, general
// information with an icon, a local picture or PDF in the quick-look view
// (its folder's size counted in the background), a video entry's web page
// as a link, a remote picture, sound or movie fetched half a second after
// it was chosen by the pane's preview task and then shown from its copy.
// It fills the window's NPreviewArea and answers its buttons.
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class NFileBrowser;
class NFileBrowserRow;
class NImageLoader;
class NPreviewArea;

class NWindowPreview {
public:
    explicit NWindowPreview(NPreviewArea* area);
    ~NWindowPreview();

    // Nothing is previewed while the drawer is closed.
    void SetDrawerOpen(bool open) { iPVDrawerIsOpen = open; }
    bool DrawerOpen() const { return iPVDrawerIsOpen; }

    void FillPreviewLocalInfo(NFileBrowser* pane, NFileBrowserRow* row);
    void FillPreviewRemoteInfo(NFileBrowser* pane, NFileBrowserRow* row);
    void FillPreviewBatch();
    void FillPreviewGeneralInfo(NFileBrowserRow* row, const std::optional<std::string>& path,
                                const QString& perm, const QString& owner, NFileBrowser* pane);
    void StopPVInProgress(NFileBrowser* pane);
    // The fetch of the row (by its path in the pane) starts, unless the
    // drawer closed, the row went or the pane is busy.
    void DelayedPreview(NFileBrowser* pane, const QString& relativePath);
    // A fetched or kept copy of a remote file is shown.
    void FillPreviewRemotePath(const std::string& path);
    // The pane's preview fetch: its progress text; its end (the busy
    // indicator and the progress hide), answering whether the pane is the
    // remote pane previewed; its copy (none: it failed).
    void FtpTask_Progress(NFileBrowser* pane, const QString& text);
    bool FtpTask_CommandFinished(NFileBrowser* pane);
    void FtpTask_Copy(NFileBrowser* pane, const std::optional<std::string>& copy);
    static constexpr double kFetchDelay = 0.5;
    // The length of a sound, or length and picture size of a movie, fills
    // the dimensions field once read (2 s at most), while the file is shown.
    void ShowMediaLength(const QString& file);
    // The drawer's buttons: 1 quick look on the drawer's path, 2 get info
    // for the previewed pane's first chosen row, 3 stop, 4 reveal the path
    // in the file manager, 5 open it with its application.
    void PVAction(int tag);
    // The window opens the information window of a pane's row (tag 2).
    std::function<void(NFileBrowser* pane, NFileBrowserRow* row)> getInfo;

    // The first chosen row of the pane (the window's selected one): its web
    // address is asked of the pane's client and opened.
    void GDriveWebLink(NFileBrowser* pane);

    // Hiding and restoring a web view (miniaturise, application hidden).
    bool CheckWebWindowPreview();
    void SetViewStatus(bool web) { iPreviousViewWebView = web; }
    void ClearWindowPreview();
    // pane: the window's selected pane.
    void FillWebWindowPreview(NFileBrowser* pane);

    // "rwxr-xr-x" of the path's own mode bits; empty without path.
    static QString GetPVPermissions(const std::string& path);
    // "owner/group", each "?" when unknown.
    static QString GetPVOwnerGroup(const std::string& path);
    // The used fraction of the volume holding path, as "%f"; empty when unknown.
    static QString VolumeUsage(const std::string& path);

    NImageLoader* ImageLoader() const { return iImageLoaderPV.get(); }
    NPreviewArea* Area() const { return iArea; }

private:
    NPreviewArea* iArea;
    std::unique_ptr<NImageLoader> iImageLoaderPV;
    bool iPVDrawerIsOpen = false;
    bool iPreviousViewWebView = false;
};
