#pragma once
// NFindFile: the find window of a connection window. A local window searches
// a local folder with its CLocalFinder (by name, text inside files and tags);
// a remote one asks the pane's client to search the server by name (command
// 17, run by the document). Hits fill a results pane of their own, from
// which they are revealed, opened, inspected, dragged out or deleted.
//
//   auto* find = new NFindFile;
//   find->InitWithPath("/home/me", document);  // or InitWithPath(folder, pane, document)
//   find->Show();
//
// Fields, options and histories (10 entries each) are remembered in the
// "FindWindow" dictionary, a remote window's under keys ending in "R". The
// object lives as long as its window; a window closed during a search
// closes once the search has ended, so the finder never goes while it runs.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include "CFileInfoList.h"
#include "PortOwner.h"
#include "browser/NPaneDelegate.h"

class CLocalFinder;
class NDocument;
class NDocumentPane;
class NFileBrowser;
class NTypeHeadOutline;
class QComboBox;
class QWidget;
namespace Ui {
class FindFile;
}

class NFindFile : public QObject, public CPortTarget, public NPaneDelegate {
    Q_OBJECT
public:
    static constexpr int kHistoryLength = 10;
    static constexpr const char* kDefaultsKey = "FindWindow";

    NFindFile();
    ~NFindFile() override;

    // A local window on folder ("/" when empty); document: the window that
    // opened it (reveals hits in its local pane), may be null.
    bool InitWithPath(const QString& folder, NDocument* document);
    // A remote window on the pane's folder (display form).
    bool InitWithPath(const QString& folder, NDocumentPane* brws, NDocument* document);
    void Show();
    void Close();
    bool IsLocalFinder() const { return iLocalFind; }
    bool Finding() const { return iFinding; }

    // ---- actions ----
    void Start();
    void Browse();
    void FindText();
    void SetControlForFind(bool running);
    // text: "%u %u", files then folders.
    void EndOfSearching(const std::string& text);
    // A remote hit; its name field holds the server folder it was found in.
    bool AddFoundFile(const FileInfoClass* item);
    void FileRemoved(const CFileInfoList* list);
    void TableViewSelectionDidChange();
    void ViewFile();
    void OpenFoundFile();
    void HexEdit();
    void BBEdit(int tag);
    void GetInfo();
    void DeleteItem();
    bool ValidateMenuItem(const std::string& action, int tag) const;
    // The remote pane goes away.
    void CloseGetInfo();

    // ---- from the finder's port ----
    void CocoaResponseHandler(const CPortMessage& message) override;

    // ---- the results pane's delegate ----
    bool BeginAsyncCommand(int32_t, const XString&, NFileBrowser*) override { return false; }
    void RefreshBrowser(NFileBrowser*, bool) override {}
    bool GetListing(CFileInfoList*, const std::string&, bool) override { return false; }
    bool FillFileListFromDir(NFileBrowser*, const std::string&) override { return false; }
    void DoubleClick(NFileBrowser* brws, NFileBrowserRow* row, uint32_t keyMod) override;
    // A right click on the hits: the commands on the chosen hits, each
    // enabled as ValidateMenuItem says (Delete only in a remote window).
    void ShowContextMenu(NFileBrowser* brws, int globalX, int globalY) override;
    void SwitchToVisitedLocalFolder(const std::optional<std::string>&, NFileBrowser*) override {}
    void SwitchToVisitedRemoteFolder(const XString&, NFileBrowser*) override {}
    bool CopyRemoteFilesToLocal(NFileBrowser* source, const SPromisedRows& rows, const std::string& folder,
                                const std::optional<std::string>& srcDir, bool cut) override;

    // True when a remote delete may send the shown path: relative, without
    // a ".." component, NUL, CR or LF.
    static bool IsSafeFoundPath(const QString& path);
    // The first line of a field's text.
    static QString GetLineFromCombo(const QString& text);
    // Puts text at the front of the combo box's list (once), at most 10.
    static void AddToHistory(QComboBox* combo, const QString& text);

    QWidget* Window() const { return iWindow; }
    Ui::FindFile* Form() const { return iUi.get(); }
    NFileBrowser* Results() const { return iFBrws.get(); }
    CLocalFinder* Finder() const { return iLocalFinder.get(); }
    const QString& FilesFoundText() const { return iFilesFoundText; }

    // Opening and showing found items; by default they go to the desktop's
    // applications (set by tests).
    std::function<void(const QString& path)> iOpenPath;

private:
    bool LoadLayout(bool local);
    void ReadDefaultsForLocal(bool local);
    void StoreDefaults();
    bool MayCloseWindow();
    void WindowWillClose();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void StartLocal();
    void StartRemote();
    void AddLocalHit(const std::string& path);
    void ViewOrEditFile(int mode);
    std::vector<FileInfoClass*> SelectedItems() const;
    QString Key(const char* name) const;

    QWidget* iWindow = nullptr;
    std::unique_ptr<Ui::FindFile> iUi;
    NTypeHeadOutline* iTBrowser = nullptr;
    bool iLocalFind = true;
    bool iCloseWhenFinished = false;
    std::unique_ptr<CFileInfoList> iFoundFiles;
    std::unique_ptr<CLocalFinder> iLocalFinder;
    std::unique_ptr<NFileBrowser> iFBrws;
    CPortOwner iHitsOwner; // the results pane as the finder's port owner
    QString iFilesFoundText;
    NDocumentPane* iBrowser = nullptr;
    QPointer<NDocument> iDocument;
    uint32_t iItemsAdded = 0;
    std::string iRemotePath;
    bool iFinding = false;
    bool iClosed = false;
};
