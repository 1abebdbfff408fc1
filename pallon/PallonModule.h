// The comparison module: keeps the options, checks the two paths, runs a
// folder comparison on a thread of its own or compares two files, and
// reports to its host window through NPallonDelegate. It lives on the main
// thread; its worker reaches it only through queued invocations. The
// widgets are the host view's: the module holds their state (path fields,
// check boxes, messages, result texts) and signals when it changed.
#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QSemaphore>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "NDiffItemPL.h"
#include "NItem.h"
#include "NItemList.h"
#include "NPallonDelegate.h"
#include "outline/PLCellContent.h"
#include "outline/NOutlineRowView.h"
#include "PallonExport.h"

class QAbstractButton;
class QFrame;
class QTabWidget;
class QTemporaryFile;
class PLViews;
class QMenu;
class QMimeData;
class QPixmap;
class QWidget;
class NOutline;
class NQLPreview;

struct PLFolderSize {
    uint64_t size = 0;
    uint64_t files = 0;
    uint64_t folders = 0;
};

class PALLON_EXPORT PallonModule : public QObject, public PLModuleProtocol {
    Q_OBJECT
public:
    // The check boxes of the options view and the two-file type choice.
    struct Options {
        bool subfolders = true;
        bool ignoreDate = false;
        bool fileContents = true;
        bool calcFolders = true;
        bool hidden = false;
        int fileType = 0; // 0 text, 1 force text, 2 brief
    };
    // An alert as a sheet on the delegate's window: message, informative
    // text, whether it offers the suppression box, and done(suppressed),
    // which may be empty.
    using AlertPresenter = std::function<void(const QString& message, const QString& info, bool suppression,
                                              std::function<void(bool suppressed)> done)>;

    explicit PallonModule(QObject* parent = nullptr);
    // Cancels and joins a running comparison first.
    ~PallonModule() override;

    // Host calls.
    void awakeFromNib();
    void SetLeftPath(const QString& left, const QString& right);
    void SetCompareBtn();
    void ThemeHasChanged(bool dark);
    void CloseWindow();
    static bool DarkMode();
    static bool DarkModeQuick();
    bool Comparing() const;

    // Actions. `tag` is the compare button's: 0 folders, 1 two files, -1 none given.
    void Compare(int tag = -1);
    void ExchangeFolders();
    bool CheckComparedFolders();
    bool FoldersOk();
    void ShowOkAlert(const QString& key);

    // Folder scan (worker thread while a run goes on).
    void CompareThread();
    int CompareFolder(const QString& left, const QString& right, NItem* parent);
    // Lists one side of a folder into the parent's children; state 7 for left, 8 for right.
    void SetFolderContent(NItem* parent, const QString& folder, int state);
    uint64_t FolderSize(const QString& path, uint64_t* files, uint64_t* folders);
    void EnumeratorError(const QString& description);
    void CompareThreadFinished(NRootItem* root);
    void StoreExpandedItems(bool keep);
    void RestoreExpandedItems();

    // Two files.
    void CompareFiles();
    void CompareFilesThread();
    void CompareFilesThreadFinished(bool same);
    bool RecognizeFilesAndSetPath1(QString* path1, QString* path2);
    QString CheckTheFile(const QString& path);
    int numberOfRowsInTableView() const { return int(iNodes.size()); }
    QString ObjectValueForTableColumn(const QString& column, int row) const;

    // Filters.
    void SetTypeFilter(const std::vector<std::pair<unsigned, bool>>& buttons);
    void EmptyFolders(bool on);
    void FilterResults(NItemList& list);
    void FilterEmptyFolders(NItemList& list);

    // The view: the "PallonViews" form and its actions (PallonModuleViews.cpp).
    // Loads the form into iMainView and binds its widgets to the state
    // fields; false, logged, when it does not load.
    bool LoadNibsSetProgress(bool prepareProgress);
    // The open panel of a browse button: tag 1 the left field, any other the right.
    void SelectFile(int tag);
    // The legend popover, below the sender.
    void ShowInfo(QWidget* sender);
    // The tip popover, below the sender.
    void ShowMore(QWidget* sender);
    // Alternating outline rows when `plain` is false; reloads the outline.
    void ColorBcg(bool plain);
    // Reveals a path of the path bar in the file manager.
    void PathSingleClick(const QString& path);
    // Called by a path field that got a drop: the path goes to the other field.
    void SetOppositeTo(QObject* field, const QString& path);
    void TabViewDidSelect(int page);
    // A text field was edited: the name filter's clear button follows its
    // text, any other field runs the path check.
    void controlTextDidChange(QObject* field);
    // The host's own button compares the folders; the page's button hides.
    void SetCompareBtn(QAbstractButton* button);
    // The background of a two-file table cell, by the row's type and the
    // theme ThemeHasChanged gave; invalid for the table's own.
    QColor WillDisplayCell(const QString& column, int row) const;
    static QColor TableCellColor(const QString& column, int type, bool dark);
    // The module's whole view, owned by the module; the host puts it into
    // its window. The popovers are children of it.
    QWidget* iMainView = nullptr;
    NOutline* iOutlineView = nullptr;
    QTabWidget* iTabView = nullptr;
    QFrame* iPopover = nullptr;
    QFrame* iPopover2 = nullptr;
    // The view half of set-up, of a theme change and of the end; nothing
    // without a view.
    void AwakeViews();
    void ThemeViews(bool dark);
    void ReleaseViews();
    // The form's widgets and their bindings; a child of the module.
    PLViews* iViews = nullptr;

    // Outline display (PallonModuleOutline.cpp).
    // The theme-aware image of a name. State images ("notSet", "equal",
    // "equal2", "notequal", "onLeft", "onRight"): with iColorBcg their "B"
    // variant, else tinted green, red or blue. Template images (the "B"
    // variants when dark, "changeBtn", "browse16", "submenu16", "info16",
    // "cancel16", "clear16" and the arrows) are tinted with the palette's text
    // colour; any other image is shown as drawn. Null for an unknown name.
    QPixmap ImageNamed(const QString& name) const;
    // The image as drawn, at the screen's pixel ratio.
    static QPixmap PlainImage(const QString& name);
    // A copy of the image with every opaque pixel painted in the colour.
    static QPixmap TintedImage(const QPixmap& image, const QColor& color);
    // The outline's colours follow the theme ThemeHasChanged last gave.
    bool OutlineDark() const;
    // Tree access through the view filter; nullptr is iParentItem.
    int NumberOfChildrenOfItem(NItem* item);
    NItem* ChildOfItem(int index, NItem* item);
    bool IsItemExpandable(NItem* item);
    bool IsLeftExpandable(NItem* item);
    bool IsRightExpandable(NItem* item);
    // A one-sided folder that has no child list yet; ListOneSided lists it.
    static bool NeedsListing(const NItem* item);
    void ListOneSided(NItem* item);
    // The cell of column identifier n ("0" to "6") for a node.
    PLCellContent ViewForTableColumn(int n, NItem* item);
    // The hover images of the merge buttons for a side code.
    static void SetImagesForItem(const NItem* item, int side, PLCellContent& cell);
    // The row's planned action (stored in iCopyToInRowView) and background.
    NOutlineRowView RowViewForItem(NItem* item);
    // The outline's selection, clicks and double clicks.
    void OutlineSelectionDidChange();
    void SingleClick();
    void DoubleClick();
    // A drag out of column identifier 1 or 6: the first node's file URL
    // (text/uri-list) and path (text/plain); nullptr for any other column or
    // an empty path.
    QMimeData* WriteItems(const std::vector<NItem*>& items, int identifier);
    // Whether a column may move from one position to another (-1 allowed).
    static bool ShouldReorderColumn(int from, int to);
    // The check box: "B" state images and background on every row with a difference.
    bool iColorBcg = false;
    // The path bar: the selected side's path (empty for none), its
    // components ("/" first), and the name of the image beside it.
    QString iPathCtrlPath;
    QString iPathImageName;
    QStringList PathCtrlComponents() const;
    // The path of the first index + 1 components.
    QString PathCtrlPathAt(int index) const;
    bool iShowSystemDisclosure = false;
    int64_t iDraggingColumn = -1;

    // Merge marks and the merge sheet (PallonModuleMerge.cpp).
    void SetItem(NItem* item, int forCopy) override;
    // A row's merge button: btnSide 0 left, 1 right; hoverState 2 with Alt held.
    void MergeButtonPressedState(NItem* item, int btnSide, int hoverState);
    void MergeItemsUpdated();
    int TypeOfMerge() const;
    void MergeBtnClicked();
    std::vector<NItem*> iMergeItems;
    QString iMergeStatusText;
    bool iMergeBtnEnabled = false;

    // Item actions and the row menu (PallonModuleActions.cpp).
    void SpacePressed() override;
    // Side code of a clicked outline position: 0-2 left, 3 both, 4-6 right.
    static int ClickedSide(int column);
    bool SelectedRowPath(QString* path1, QString* path2) const;
    QMenu* iMenuForItem = nullptr;
    int64_t iMenuForSize = 0;
    // Opens a new document of the host for the compare-two-entries item.
    std::function<void(const QString& path1, const QString& path2)> iNewDocumentHook;

    // Quick look lent by the host; not owned.
    NQLPreview* iQLPreview = nullptr;

    // Delegate, outline rows and alert presenter: not owned.
    NPallonDelegate* iDelegate = nullptr;
    PLOutlineRows* iOutline = nullptr;
    AlertPresenter iAlertPresenter;

    // State of the view's controls.
    QString iLeftField, iRightField, iNameFilterField;
    Options iOptions;
    bool iCustomCompareBtn = false;
    bool iAppStore = false;
    int iSelectedPage = 0;
    QString iLeftMsg, iRightMsg, iStatus, iDiffStatus1, iDiffStatus2;
    QString iCompareBtnTitle, iCompareBtn2Title;
    bool iCompareBtnKeyEquivalent = true, iCompareBtn2KeyEquivalent = true;
    QColor iResultTextColor, iTextColor, iSameColor, iOneColor, iRedColor;

    // Results.
    std::unique_ptr<NRootItem> iRootItem;
    NItem* iParentItem = nullptr;
    std::vector<std::unique_ptr<NDiffItemPL>> iNodes;
    QStringList iExpanded;
    QString iLeftPathValue, iRightPathValue, iStatusLabel;
    std::optional<QString> iFilter;

    // Options copied for a run.
    bool iIgnoreDate = false, iIgnoreSubfolders = false, iIncludeHidden = false;
    bool iCmpFileContents = false, iCalFoldersSize = false;
    bool iInitialized = false;
    std::atomic<bool> iDontShowErrors{false};
    std::atomic<int64_t> iFilesCompared{0}, iFoldersCompared{0};
    QHash<QString, PLFolderSize> iSizes;

signals:
    // A message, result text, button title or colour changed.
    void TextsChanged();
    void OutlineReload();
    void TableReload();
    // The page's progress bar: running or stopped; value < 0 is indeterminate.
    void ProgressChanged(int page, bool running, double value);

private:
    struct Tally;
    void ListSide(NItem* parent, const QString& folder, int state, Tally* tally);
    void FinishTally(const QString& folder, const Tally& tally, NItem* parent, int side);
    void ReportFolderError(const QString& description, bool onWorker);
    void ClearResults();
    void FinishFiles(bool same, bool cancelled);
    void RemoveCopies();
    void DiffFinished();

    std::thread iThread;
    QSemaphore iLock{1};
    QProcess* iDiff = nullptr;
    QStringList iDiffArgs;
    QStringList iCopies;
    bool iDiffStopped = false;
    bool iFilesSame = false;
};

// The path with a symbolic link at its end resolved one level (only
// symbolic links: Linux has no aliases). A relative or missing path stays.
PALLON_EXPORT QString StringByResolvingSymlinksAndAliases(const QString& path);
