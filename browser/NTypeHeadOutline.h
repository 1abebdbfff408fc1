#pragma once
// NTypeHeadOutline: the outline view of every pane: a tree view with uniform
// row heights over the pane's model, type-ahead by name, double clicks and
// header clicks handed to the pane.
#include <QPointer>
#include <QTreeView>

#include <vector>

class QTimer;

class NFileBrowser;
class NGridDelegate;
class NFileBrowserRow;

class NTypeHeadOutline : public QTreeView {
    Q_OBJECT
public:
    explicit NTypeHeadOutline(QWidget* parent = nullptr);

    void SetPane(NFileBrowser* pane);
    NFileBrowser* Pane() const { return iPane; }
    void ExpandRow(NFileBrowserRow* row);
    void CollapseRow(NFileBrowserRow* row);
    // Type-ahead: typed text accumulates (cleared 5 s after the last key,
    // on Escape, on a click and when the focus goes) and selects the first
    // row that begins with it, else the first that contains it.
    void ClearAccumulatingTypeahead();
    void InsertText(const QString& text, bool backspace);
    QString AccumulatedTypeahead() const { return iTypeAhead; }
    void keyboardSearch(const QString& search) override;
    // The rows a context-menu command acts on: the clicked row alone unless
    // it is selected, else the selection; none for a right click on no row.
    std::vector<NFileBrowserRow*> IndexesToProcessForContextMenu() const;
    void SetClickedRow(NFileBrowserRow* row) { iClickedRow = row; }
    // Cut, copy and paste through the clipboard.
    void Cut();
    void Copy(bool fromContextMenu);
    void Paste();
    // The Rename command: edits the name of the one chosen row.
    bool RenameSelected();
    static int sTypeaheadClearMs;
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    // The grid lines the rows draw (NGridDelegate: 1 vertical, 2 horizontal).
    int GridMask() const;
    void SetGridMask(int mask);
    // The mask of the user defaults "brwsCollLines" (1) and "brwsRowLines" (2).
    static int GridMaskFromDefaults();
    using QTreeView::edit;

signals:
    void FocusChanged(bool focused);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A right click takes the focus and marks the clicked row without
    // changing the selection; the pane's context menu then opens.
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    // A drag over a remote or local pane: the pane knows while it hovers.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A rename starts on the one chosen row of an idle pane, not on its icon,
    // and not from the click that brought the focus into the list.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void SelectNameForRename(const QModelIndex& index);
    bool TakesDrags() const; // a remote or local pane
    void SelectRightClickedRow(const QModelIndex& at);
    NFileBrowser* iPane = nullptr;
    QPointer<QObject> iPaneAlive; // the pane may go before its outline
    QString iTypeAhead;
    QTimer* iTypeaheadTimer = nullptr;
    NGridDelegate* iGrid = nullptr;
    NFileBrowserRow* iClickedRow = nullptr;
    bool iRightClick = false; // from a right press until its context menu closed
    // The focus came with the last click, or that click brought it: such a
    // click chooses rows and never starts a rename.
    bool iFocusedByClick = false;
    bool iClickTookFocus = false;
};
