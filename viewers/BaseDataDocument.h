#pragma once
// A hex document: the bytes of a file shown and edited in a window of its
// own. The document owns the hex view's controller and its representers
// (the strips of the window), decides which strips are shown and remembers
// that choice per document class in the user defaults, sizes the window to
// what the columns fill, keeps the title and the toolbar in step with the
// edit mode, and opens the files dropped on it.
#include <QDateTime>
#include <QPointer>
#include <QSize>
#include <QVariant>
#include <QStringList>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MyDocument.h"
#include "MyDocumentWindowController.h"

class CByteArray;
class CProgressTracker;
class HFTextField;
class NHexController;
class NRepresenter;
class NLineCountingRepresenter;
class NHexTextRepresenter;
class NStringEncodingTextRepresenter;
class QAction;
class QMenu;
class NVerticalScrollerRepresenter;
class NLayoutRepresenter;
class NStatusBarRepresenter;
class TextDividerRepresenter;
#include "HFDocumentOperationView.h"
#include "HFFindReplaceOperationView.h"
class QAction;
class QElapsedTimer;
class QFileDialog;
class QFileSystemWatcher;
class QMimeData;
#include <QTimer>
class QToolBar;

class BaseDataDocument : public MyDocument {
    Q_OBJECT
public:
    static constexpr int kRepresenterCount = 8;

    explicit BaseDataDocument(QString layoutIdentifier = QStringLiteral("BaseDataDocument"));
    ~BaseDataDocument() override;

    // Class side.
    static void initialize();
    static void registerDefaultDefaults(const QString& layoutIdentifier);
    // "RepresenterIsShown <identifier> <field>"; empty for an empty identifier.
    static QString userDefKeyForRepresenterWithName(const QString& layoutIdentifier, const char* name);
    // The bytes of a local file, or null with the reason.
    static std::shared_ptr<CByteArray> byteArrayfromURL(const QString& path, QString* error);
    QString layoutUserDefaultIdentifier() const { return iLayoutIdentifier; }

    bool IsDataDocument() const override { return true; }
    virtual bool readFromURL(const QString& path, QString* error);
    QString displayName() const;

    NHexController* controller() const { return iController.get(); }
    std::shared_ptr<CByteArray> byteArray() const;
    QUndoStack* undoManager() { return &iUndo; }
    // The representers in tag order 1 to 8; the inspector (5) and the
    // template panel (8) are null until those strips exist.
    std::vector<NRepresenter*> representers() const;
    NLineCountingRepresenter* lineCountingRepresenter() const { return iLineCountingRepresenter.get(); }
    NHexTextRepresenter* hexRepresenter() const { return iHexRepresenter.get(); }
    NStringEncodingTextRepresenter* asciiRepresenter() const { return iAsciiRepresenter.get(); }
    NVerticalScrollerRepresenter* scrollRepresenter() const { return iScrollRepresenter.get(); }
    TextDividerRepresenter* textDividerRepresenter() const { return iTextDividerRepresenter.get(); }
    NLayoutRepresenter* layoutRepresenter() const { return iLayoutRepresenter.get(); }
    NRepresenter* dataInspectorRepresenter() const { return iDataInspectorRepresenter.get(); }
    NStatusBarRepresenter* statusBarRepresenter() const { return iStatusBarRepresenter.get(); }
    NRepresenter* binaryTemplateRepresenter() const { return iBinaryTemplateRepresenter.get(); }
    // Makers of the inspector and template strips, installed by their
    // subsystems; the document calls them once in its constructor.
    using RepresenterMaker = std::function<std::unique_ptr<NRepresenter>()>;
    static RepresenterMaker sDataInspectorMaker;
    static RepresenterMaker sBinaryTemplateMaker;

    // Strips.
    bool representerIsShown(NRepresenter* representer) const;
    void showViewForRepresenter(NRepresenter* representer);
    void hideViewForRepresenter(NRepresenter* representer);
    bool dividerRepresenterShouldBeShown() const;
    void showOrHideDividerRepresenter();
    void saveOrApplyDefaultRepresentersToDisplay(bool apply);
    void applyDefaultRepresentersToDisplay() { saveOrApplyDefaultRepresentersToDisplay(true); }
    void saveDefaultRepresentersToDisplay() { saveOrApplyDefaultRepresentersToDisplay(false); }
    void toggleVisibleControllerView(int tag);

    // Notices of the line numbers and the inspector.
    void lineCountingViewChangedWidth();
    void lineCountingRepCycledLineNumberFormat();
public slots:
    void dataInspectorChangedRowCount(double height);
    void dataInspectorDeletedAllRows();

public:
    // Window.
    void makeWindowControllers() override;
    void windowControllerDidLoadNib();
    void awakeFromNib();
    void setupWindowEnforcingBytesPerLine(uint64_t bytesPerLine);
    QSize minimumWindowFrameSizeForProposedSize(QSize proposed) const;
    QSize windowWillResize(QSize proposed) const;
    void relayoutAndResizeWindowPreservingFrame();
    void relayoutAndResizeWindowForBytesPerLine(uint64_t bytesPerLine);
    void windowDidResize();
    void windowDidMove() { saveWindowState(); }
    void saveWindowState();
    MyDocumentWindowController* window() const { return iWindow; }
    bool loadingWindow() const { return iLoadingWindow; }

    // Title and toolbar.
    QString documentWindowTitleFormatString();
    void updateDocumentWindowTitle();
    void SetupToolbar();
    static QStringList toolbarDefaultItemIdentifiers();
    static QStringList toolbarAllowedItemIdentifiers();
    QAction* toolbarItemForItemIdentifier(QToolBar* toolbar, const QString& identifier);
    // The toolbar item's view, or null.
    QWidget* toolbarItemView(const QString& identifier) const;
    // The edit mode from the mode control's selected tag.
    void toggleOverwriteMode(int tag);

    // Replacement of an untitled document.
    bool isTransient() const { return iIsTransient; }
    void setTransient(bool transient) override { iIsTransient = transient; }
    void updateChangeCount();
    bool isTransientAndCanBeReplaced() const override;
    void adoptWindowController(QWidget* windowController, MyDocument* fromTransientDocument) override;

    // Files dropped on the window.
    bool performDragOperation(const QMimeData* data);

    // Banners (BaseDataDocumentBanner.cpp): at most one shown at a time, in
    // a strip at the top of the container that slides in and out in 0.15 s.
    // The clock (seconds) may be replaced by tests.
    static std::function<double()> sBannerClock;
    HFDocumentOperationView* newOperationViewForNibName(const QString& name, const QString& displayName);
    void prepareBannerWithView(HFDocumentOperationView* view, QWidget* targetFirstResponder);
    // One step of the slide; timer is the calling timer or null.
    void animateBanner(QTimer* timer);
    void hideBannerFirstThenDo(std::function<void()> command);
    void hideBannerImmediately();
    bool canSwitchToNewBanner() const;
    void saveFirstResponderIfNotInBannerAndThenSetItTo(QWidget* view);
    void restoreFirstResponderToSavedResponder();
    std::vector<HFDocumentOperationView*> runningOperationViews() const;
    // Escape: hides the banner shown, else beeps.
    void cancelOperation();
    HFDocumentOperationView* operationView() const { return iOperationView; }
    QWidget* bannerView() const { return iBannerView; }
    bool bannerIsShown() const { return iBannerIsShown; }
    bool bannerGrowing() const { return iBannerGrowing; }
    QTimer* bannerResizeTimer() const { return iBannerResizeTimer; }
    HFFindReplaceOperationView* findReplaceView() const { return iFindReplaceView; }
    HFDocumentOperationView* moveSelectionByView() const { return iMoveSelectionByView; }
    HFDocumentOperationView* jumpToOffsetView() const { return iJumpToOffsetView; }
    HFDocumentOperationView* saveView() const { return iSaveView; }
    // Places the strip and the layout view in the container.
    void layoutContainer();

    // Find and replace (BaseDataDocumentFind.cpp).
    void showFindPanel();
    void performHFFindPanelAction();
    void findNext() { findWithBeep(true); }
    void findPrevious() { findWithBeep(false); }
    void findNextBySearchingForwards(bool forwards);
    void replace();
    void replaceAndFind();
    void replaceAll();
    void performFindReplaceActionFromSelectedSegment(int segment);

    // Jump and move selection.
    void moveSelectionForwards();
    void extendSelectionForwards();
    void showNavigationBannerSettingExtendSelectionCheckboxTo(bool extend);
    void jumpToOffset();
    void moveSelectionToAction();
    void moveSelectionByAction();

    // Saving (BaseDataDocumentSave.cpp).
    enum class SaveOperation { Save, SaveAs, SaveTo };
    // Writes the bytes to path, the window staying live; false with the
    // reason on failure, and for a save cancelled before it began (error
    // then empty: nothing to show).
    bool writeSafelyToURL(const QString& path, SaveOperation operation, QString* error);
    // 0 saved, 1 cancelled, 2 failed.
    static int threadedSaveToURL(const CByteArray& bytes, const std::string& path, CProgressTracker& tracker,
                                 std::string* error);
    void saveDocument();
    void saveDocumentAs();
    void saveDocumentTo();
    void SaveSegment(int tag);
    bool displayCurrentSaveOperation();
    void showSaveBannerHavingDelayed();
    QTimer* showSaveViewAfterDelayTimer() const { return iShowSaveViewAfterDelayTimer; }
    bool saveInProgress() const { return iSaveInProgress; }
    bool prepareSavePanel(QFileDialog& panel) const;
    // Every other hex document lets go of the bytes of path that the save of
    // bytes changes; false when the user cancels the save.
    bool prepareForChangeInFile(const QString& path, const CByteArray& bytes);
    // The object told of every save of the document to its own file: method
    // is invoked on it with info; on close, its RemoveRelation(QString path)
    // when it has one.
    bool NotifyAboutSave(QObject* delegate, const char* method, const QVariant& info);
    bool isDocumentEdited() const;

    // Closing (BaseDataDocumentClose.cpp). The road of the window's close
    // button, Close, Ctrl+W and quitting: the work behind the window is
    // cancelled and joined first; an edited document then asks Save, Don't
    // Save or Cancel. True when the document may close now. A save still
    // unwinding holds the close: the window asks again once it has ended.
    bool WindowShouldClose(bool quitting) override;
    // Closes without a question, once the work behind the window has been
    // cancelled and joined; inside a save or a question, when they end.
    void close() override;
    // Cancels every find, replace-all and save and waits for its end; their
    // completions run before this returns.
    void cancelRunningOperations();
    QDateTime fileModificationDate() const { return iFileModificationDate; }
    // After a read of the file: its time, and the watch for live reload.
    void noteFileRead();

    // Live reload.
    void setShouldLiveReload(bool on);
    void pollLiveReload();
    bool tryLiveReload();
    QTimer* liveReloadTimer() const { return iLiveReloadTimer; }

    bool shouldLiveReload() const { return iShouldLiveReload; }
    bool currentlySettingFont() const { return iCurrentlySettingFont; }
    void setCurrentlySettingFont(bool on) { iCurrentlySettingFont = on; }
    // The text encoding new documents take (a platform encoding number).
    static uint32_t defaultStringEncoding();

    // The text column's encoding (a platform encoding number), this
    // document's own; the find banner's fields follow it.
    uint32_t stringEncoding() const;
    void setStringEncoding(uint32_t encoding);

    // View settings (BaseDataDocumentSettings.cpp); each but the encoding is
    // stored as the setting for new documents.
    void setFont(const QFont& font, bool registeringUndo = false);
    void setFontSizeFromMenuItem(int pointSize);
    void increaseFontSize();
    void decreaseFontSize();
    void showFontPanel();
    void changeFont(const QFont& font);
    void setStringEncodingFromMenuItem(uint32_t encoding);
    void setInsertMode();
    void setOverwriteMode();
    void setReadOnlyMode();
    void modifyByteGrouping(int bytesPerColumn);
    void setLineNumberFormat(int format);
    void saveLineNumberFormat();
    void setAntialiasFromMenuItem();
    void setShowCalloutsFromMenuItem();
    void setShowNullBytesFromMenuItem();
    void setColorBytesFromMenuItem();
    void setLiveReloadFromMenuItem();
    // The bytes in place of the selection, one undoable edit.
    bool insertData(const std::string& bytes);

    // The Edit menu's commands (BaseDataDocumentEdit.cpp). Copy puts the
    // selected bytes on the clipboard (as they are, and as hex digits for
    // text); Paste puts the clipboard's bytes in place of the selection (its
    // text as UTF-8 when it holds no bytes). False, with a beep, when there
    // is nothing to do or the edit mode refuses it.
    static constexpr uint64_t kMaxClipboardBytes = 64u << 20;
    static const char* const kBytesMimeType;
    bool undo();
    bool redo();
    bool copy();
    bool cut();
    bool paste();
    void selectAll();

    // Bookmarks: numbers from 1, each on a byte range of the data.
    static constexpr uint64_t kNoBookmark = UINT64_MAX;
    static constexpr uint64_t kLastBookmarkNumber = (uint64_t(1) << 63) - 3;
    // The highest bookmark on the first selected range (the byte at the
    // caret for an empty one); kNoBookmark for none.
    uint64_t selectedBookmark() const;
    bool canSetBookmark() const;
    // The lowest free number on the first selected range (one byte at a caret).
    void setBookmark();
    void deleteBookmark();
    void jumpToBookmarkIndex(uint64_t number, bool selecting);
    // Two actions a bookmark, in increasing order: "Select Bookmark N" and its
    // alternate "Scroll to Bookmark N"; keys Ctrl (and Alt) with 1 to 9 and 0
    // for bookmarks 1 to 10. Owned by parent.
    QList<QAction*> copyBookmarksMenuItems(QObject* parent);

    // Debug commands (BaseDataDocumentDebug.cpp): appended to menu, each on
    // the document current() names when it runs.
    static void installDebuggingMenuItems(QMenu* menu, const std::function<BaseDataDocument*()>& current);
    void _showByteArray();
    void _randomByteArray();
    void _tweakByteArray();
    // A question with a text field; the text, or an empty string when
    // cancelled. Tests set sPromptForValue to answer.
    static QString PromptForValue(const QString& message);
    static std::function<QString(const QString& message, bool* ok)> sPromptForValue;

signals:
    void didChangeStringEncoding();

private:
    void ConnectRepresenterNotices(NRepresenter* inspector);
    void finishedAnimation();
    void StartBannerTimer();
    void findWithBeep(bool forwards);
    bool BannerRunsOperation() const;
    HFTextField* FindField(const char* name) const;
    void WatchFile();
    void ReadAgain(const QString& path);
    // The write of writeSafelyToURL with its banner: 0 saved, 1 cancelled,
    // 2 failed with the reason.
    int RunSave(const QString& path, SaveOperation operation, std::string* failure);
    // Saves in place, or through the save panel; true when written.
    bool SaveInPlace();
    bool SaveWithPanel(SaveOperation operation);
    // Writes, or shows why the write failed (a cancel shows nothing).
    bool WriteOrSayWhy(const QString& path, SaveOperation operation);
    // The close question: true when the document may close.
    bool AskToSaveChanges(bool quitting);
    // Brackets the event loops the document runs itself (a save, the close
    // question): a close asked for inside one waits for the last to end.
    void EnterOwnLoop() { ++iOwnLoops; }
    void LeaveOwnLoop();
    void DeleteOperationViews();
    int HorizontalChrome() const;

    QString iLayoutIdentifier;
    QPointer<QWidget> iContainerView;
    std::unique_ptr<NHexController> iController;
    std::unique_ptr<NLineCountingRepresenter> iLineCountingRepresenter;
    std::unique_ptr<NHexTextRepresenter> iHexRepresenter;
    std::unique_ptr<NStringEncodingTextRepresenter> iAsciiRepresenter;
    std::unique_ptr<NVerticalScrollerRepresenter> iScrollRepresenter;
    std::unique_ptr<TextDividerRepresenter> iTextDividerRepresenter;
    std::unique_ptr<NLayoutRepresenter> iLayoutRepresenter;
    std::unique_ptr<NRepresenter> iDataInspectorRepresenter;
    std::unique_ptr<NStatusBarRepresenter> iStatusBarRepresenter;
    std::unique_ptr<NRepresenter> iBinaryTemplateRepresenter;
    QUndoStack iUndo;
    bool iCurrentlySettingFont = false;
    bool iIsTransient = false;
    bool iShouldLiveReload = false;
    bool iLoadingWindow = false;
    QPointer<MyDocumentWindowController> iWindow;
    QPointer<QWidget> iToolbarView;

    QPointer<HFDocumentOperationView> iOperationView;
    QPointer<QWidget> iBannerView;
    bool iBannerIsShown = false;
    bool iBannerGrowing = false;
    QPointer<QTimer> iBannerResizeTimer;
    int iBannerTargetHeight = 0;
    double iBannerStartTime = 0;
    QPointer<QWidget> iTargetFirstResponderInBanner;
    QPointer<QWidget> iSavedFirstResponder;
    std::function<void()> iCommandToRunAfterBannerPrepared;
    std::function<void()> iCommandToRunAfterBannerIsDoneHiding;
    QPointer<HFFindReplaceOperationView> iFindReplaceView;
    QPointer<HFDocumentOperationView> iMoveSelectionByView;
    QPointer<HFDocumentOperationView> iJumpToOffsetView;
    QPointer<HFDocumentOperationView> iSaveView;

    QPointer<QTimer> iShowSaveViewAfterDelayTimer;
    bool iSaveInProgress = false;
    int iOwnLoops = 0;
    bool iClosing = false;
    bool iCloseWhenLoopsEnd = false;
    bool iAskToCloseAfterSave = false;
    bool iCloseQuestionUp = false;
    QPointer<QObject> iSaveDelegate;
    QByteArray iSaveMethod;
    QVariant iSaveInfo;
    QDateTime iFileModificationDate;
    QDateTime iLiveReloadDate;
    QPointer<QTimer> iLiveReloadTimer;
    QPointer<QFileSystemWatcher> iWatcher;
};
