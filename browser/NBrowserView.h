#pragma once
// NBrowserView: the view of one tab of a tab strip. It owns the tab's pane
// (NFileBrowser) and its history, lays out the pane's controls (back,
// forward and up buttons, path bar, file list, status line, progress bar and
// stop button) and keeps the path bar and the history in step with the
// pane's folder.
#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class NFileBrowser;
class NBatchBrowser;
class NBatchList;
struct NBatchGroup;
class QTreeView;
class NTypeHeadOutline;
class NBackFwd;
class NFavorButton;
class NPaneDelegate;
class RzPathbar;
class NMainProgress;
class NConnectFailure;
class QLabel;
class QMenu;
class QToolButton;

class NBrowserView : public QWidget {
    Q_OBJECT
public:
    // side: 1 left, 2 right.
    NBrowserView(int side, NPaneDelegate* document, QWidget* parent = nullptr);
    // The view of a pane made by the caller (a subclass of NFileBrowser).
    NBrowserView(int side, NPaneDelegate* document, std::unique_ptr<NFileBrowser> pane, QWidget* parent);
    // The browse-for-folder view: an NBrowseBrowser pane, without the status
    // line and the favourites button.
    static NBrowserView* InitAsBBWithTarget(NPaneDelegate* document, QWidget* parent);
    ~NBrowserView() override;

    // The current pane, list and view: the batch ones in batch mode.
    NFileBrowser* FBrowser() const;
    NTypeHeadOutline* Browser() const;
    QWidget* View() const;
    RzPathbar* PathBar() const { return iPath; }
    NBackFwd* BackFwd() const { return iBackFwd; }
    QToolButton* UpButton() const { return iUp; }
    QToolButton* StopButton() const { return iNewStopBtn; }
    // The favourites button after the path bar.
    NFavorButton* FavorButton() const { return iFavor; }
    // The DOS-drive button before the path bar: the letter, or hidden when empty.
    void SetDosDrive(const QString& letter);
    QToolButton* DriveButton() const { return iDrive; }
    // The upload button of a downloaded remote archive, beside the up button.
    void SetZipUploadButton(bool shown);
    QToolButton* ZipUploadButton() const { return iZipUploadBtn; }
    QLabel* StatusField() const { return iStatus1; }
    QLabel* PlacardField() const { return iStatus2; }
    QLabel* ProgressField() const { return iStatus3; }
    QLabel* SecondStatusField() const { return iStatus4; }
    // The box of the progress bar and its text; hidden while nothing runs.
    QWidget* ProgressBox() const { return iProgressBox; }
    NMainProgress* Progress() const { return iMainProgress; }
    int Side() const { return iSide; }
    // The notice of a connection that could not be made (hidden otherwise).
    NConnectFailure* ConnectFailure() const { return iFailure; }

    QString iTitle;
    QIcon pIcon;
    QString pIconName; // the transfer icon's name, empty when idle
    bool iTabIsBusy = false;
    bool iInTransfer = false;
    int iProgress = -1; // the last percentage shown, -1 none

    // The tab's icon: a transfer icon by name, or (empty name) the volume
    // icon of a local pane or none.
    void SetTransferIcon(const QString& name, bool localVolume);
    void SetProgressValue(int percent) { iProgress = percent; }

    // Shows or hides the path bar.
    void SetPathSelector(bool show);
    // Brings the path bar and the history in step with the pane's folder.
    void FolderChanged();
    // Tag of the pane for the window's actions: 5 left, 10 right.
    int PaneTag() const { return iSide == 1 ? 5 : 10; }

    // The address-book button (tag 3 left, 8 right) opens the menu the
    // window makes for its tag and pane.
    using ButtonMenuMaker = std::function<std::unique_ptr<QMenu>(int tag, NFileBrowser* pane)>;
    static void SetButtonMenuMaker(ButtonMenuMaker maker);
    QToolButton* ABButton() const { return iAB; }
    QToolButton* BatchABButton() const { return iAB2; }
    // ---- batch mode ----
    // On: the tab shows the batch pane for the group (again: the server list
    // is refreshed); off: the file pane comes back.
    void SwitchToBatchBrowser(bool on, const NBatchGroup& group);
    void SwitchToBatchBrowser(bool on);
    bool InBatchMode() const { return iBatch; }
    NFileBrowser* FilePane() const { return iFBrowser.get(); }
    NBatchBrowser* iBBrowser() const { return iBatchPane.get(); }
    NBatchList* iBatchBrowser() const { return iBatchList; }
    QTreeView* iLogTableView() const { return iLogTable; }
    QWidget* iView() const { return iFileView; }
    QWidget* iBatchView() const { return iBatchViewW; }
    QLabel* BatchPlacardField() const { return iStatus2b; }
    QLabel* BatchSecondStatusField() const { return iStatus4b; }
    // Tells the window that this tab's current list changed (the window
    // makes it the side's active one when the side showed this tab).
    void RefreshActiveBrowser();

signals:
    void Focused(NBrowserView* view);
    void ActiveBrowserChanged(NBrowserView* view);

private:
    int iSide;
    std::unique_ptr<NFileBrowser> iFBrowser;
    NTypeHeadOutline* iBrowser2;
    RzPathbar* iPath;
    NBackFwd* iBackFwd;
    QToolButton* iBack;
    QToolButton* iFwd;
    QToolButton* iUp;
    QLabel* iStatus1;
    QLabel* iStatus2;
    QLabel* iStatus3;
    QLabel* iStatus4;
    QWidget* iProgressBox;
    NMainProgress* iMainProgress;
    QToolButton* iNewStopBtn;
    NConnectFailure* iFailure = nullptr;
    QToolButton* iDrive = nullptr;
    QToolButton* iZipUploadBtn = nullptr;
    NFavorButton* iFavor = nullptr;
    class QHBoxLayout* iTopRow = nullptr;
    QToolButton* iAB = nullptr;
    QToolButton* iAB2 = nullptr; // the batch view's
    // Batch mode.
    void BuildBatchView(NPaneDelegate* document);
    void OpensMenu(QToolButton* button); // a click pops up the button's menu below it
    void ShowBatchStatus(bool batch);
    QString iFileStatusText; // the file pane's status while the batch pane shows
    bool iBatch = false;
    QWidget* iFileView = nullptr;
    QWidget* iBatchViewW = nullptr;
    std::unique_ptr<NBatchBrowser> iBatchPane;
    NBatchList* iBatchList = nullptr;
    QTreeView* iLogTable = nullptr;
    QLabel* iStatus2b = nullptr;
    QLabel* iStatus4b = nullptr;
};
