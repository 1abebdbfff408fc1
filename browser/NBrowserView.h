#pragma once
// NBrowserView: the view of one tab of a tab strip. It owns the tab's pane
// (NFileBrowser) and its history, lays out the pane's controls (back,
// forward and up buttons, path bar, file list, status line, progress bar and
// stop button) and keeps the path bar and the history in step with the
// pane's folder.
#include <QIcon>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class NFileBrowser;
class NTypeHeadOutline;
class NBackFwd;
class NFavorButton;
class NPaneDelegate;
class RzPathbar;
class NMainProgress;
class QLabel;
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

    NFileBrowser* FBrowser() const { return iFBrowser.get(); }
    NTypeHeadOutline* Browser() const { return iBrowser2; }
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

signals:
    void Focused(NBrowserView* view);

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
    QToolButton* iDrive = nullptr;
    QToolButton* iZipUploadBtn = nullptr;
    NFavorButton* iFavor = nullptr;
    class QHBoxLayout* iTopRow = nullptr;
};
