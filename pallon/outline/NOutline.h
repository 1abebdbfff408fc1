// The comparison result outline: a tree view over the module's NItem rows
// (NOutlineModel), with uniform row heights. Both name columns paint their
// own disclosure arrows, the middle column its merge buttons; rows paint
// their planned merge behind the cells (NOutlineRowView).
#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QTreeView>

#include "NOutlineRowView.h"
#include "controls/NHoverButton.h"
#include "NPallonDelegate.h"
#include "PallonExport.h"
#include "PallonModule.h"
class NOutlineModel;
class QMimeData;

class PALLON_EXPORT NOutline : public QTreeView, public PLOutlineRows {
    Q_OBJECT
public:
    explicit NOutline(QWidget* parent = nullptr);
    ~NOutline() override;

    // Shows the module's result; not owned. Binds the module's OutlineReload
    // and makes the outline the module's iOutline and iOutlineView.
    void SetModule(PallonModule* module);
    PallonModule* Module() const { return iModule; }
    NOutlineModel* OutlineModel() const { return iModel; }

    // The row and column position (0-6) of the last click or context-menu
    // click; -1 for none.
    int ClickedRow() const override { return iClickedRow; }
    int ClickedColumn() const override { return iClickedColumn; }
    QList<int> SelectedRows() const override;
    void DeselectAll() override { clearSelection(); }

    // Rows count the nodes shown, top to bottom.
    int RowCount() const override;
    NItem* ItemAtRow(int row) const override;
    bool IsExpanded(int row) const override;
    void Expand(int row) override;
    QModelIndex IndexAtRow(int row, int position = 0) const;
    int RowOfIndex(const QModelIndex& index) const;

    // Reloads the model; with the same tree shown, expansion (also of nodes
    // the filter hides for now), selection and the current row are kept.
    void Reload();

    // Row height in points; the cells and the row shapes follow it.
    int RowHeight() const { return iRowHeight; }
    void SetRowHeight(int height);
    // The cell's own disclosure arrow toggles the node.
    void DisclosurePressed(const QModelIndex& index);

    // The merge button under the mouse: its row (or -1), side (0 left, 1
    // right) and state (1 over, 2 over with Alt).
    void SetActiveButton(const QModelIndex& index, int btnSide, int state);
    int64_t iActiveBtnRow = -1;
    int HoverSide() const { return iHoverSide; }
    int HoverState() const { return iHoverButton.iState; }
    NItem* HoverItem() const { return iHoverItem; }

    // The row's background and planned merge, as the module answers them.
    NOutlineRowView RowViewForIndex(const QModelIndex& index) const;
    // What a drag starting at the point carries: the module's answer for the
    // dragged nodes and the name column there; nullptr for no drag.
    QMimeData* DragDataAt(const QPoint& viewportPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

    // Alt pressed or released while a merge button is hovered.
    void FlagsChanged(bool alt);
    void UpdateHover(const QPoint& viewportPos, bool alt);
    void RecordClick(const QPoint& viewportPos);
    // Over a name cell's arrow or a shown merge button.
    bool OnCellButton(const QModelIndex& index, const QPoint& viewportPos) const;
    void HeaderMoved(int logical, int oldVisual, int newVisual);
    void InvalidateRows() { iRowsValid = false; }
    const QList<QModelIndex>& Rows() const;

    // The module may go first.
    QPointer<PallonModule> iModule;
    NOutlineModel* iModel = nullptr;
    int iClickedRow = -1;
    int iClickedColumn = -1;
    int iRowHeight = 18;
    int iHoverSide = -1;
    // The hovered button's state.
    NHoverButton iHoverButton;
    NItem* iHoverItem = nullptr;
    QPoint iPressPos;
    bool iMovingBack = false;
    bool iReloading = false;
    NItem* iShownParent = nullptr;
    QSet<NItem*> iExpandedItems;
    // The merge button pressed and not yet released.
    NItem* iPressedItem = nullptr;
    int iPressedSide = -1;
    mutable QList<QModelIndex> iRows;
    mutable bool iRowsValid = false;
};
