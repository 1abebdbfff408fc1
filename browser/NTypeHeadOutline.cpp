#include "browser/NTypeHeadOutline.h"

#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>

#include "browser/NBrowserModel.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"

NTypeHeadOutline::NTypeHeadOutline(QWidget* parent) : QTreeView(parent)
{
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setAlternatingRowColors(true);
    setAllColumnsShowFocus(true);
    setExpandsOnDoubleClick(false);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(false);
}

void NTypeHeadOutline::SetPane(NFileBrowser* pane)
{
    iPane = pane;
    setModel(pane->Model());
    header()->resizeSection(0, 240);
    header()->resizeSection(2, 170);  // a date with its time
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (NFileBrowserRow* row = iPane->Model()->RowForIndex(index)) {
            if (!row->iRoot)
                row->iExpanded = true;
        }
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (NFileBrowserRow* row = iPane->Model()->RowForIndex(index)) {
            if (!row->iRoot)
                row->iExpanded = false;
        }
    });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        NFileBrowserRow* row = iPane->Model()->RowForIndex(index);
        if (row && !row->iRoot && iPane->Delegate())
            iPane->Delegate()->DoubleClick(iPane, row, 0);
    });
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int section) { iPane->SortByColumn(section + 1, iPane->SortDescending(), false); });
}

void NTypeHeadOutline::ExpandRow(NFileBrowserRow* row)
{
    if (!row || row->iRoot)
        return;
    row->iExpanded = true;
    if (!row->iChildren)
        row->Children();
    const QModelIndex index = iPane->Model()->IndexForRow(row);
    if (index.isValid())
        setExpanded(index, true);
}

void NTypeHeadOutline::CollapseRow(NFileBrowserRow* row)
{
    if (!row || row->iRoot)
        return;
    row->iExpanded = false;
    const QModelIndex index = iPane->Model()->IndexForRow(row);
    if (index.isValid())
        setExpanded(index, false);
}

void NTypeHeadOutline::keyboardSearch(const QString& search)
{
    if (!iPane || search.isEmpty())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - iLastKeyTime > 1000)
        iTypeAhead.clear();
    iLastKeyTime = now;
    iTypeAhead += search;
    iPane->TypeAheadString(iTypeAhead);
}

void NTypeHeadOutline::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    emit FocusChanged(true);
}

void NTypeHeadOutline::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    emit FocusChanged(false);
}

void NTypeHeadOutline::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && iPane && iPane->Delegate()
        && state() != QAbstractItemView::EditingState) {
        if (NFileBrowserRow* row = iPane->SelectedRow()) {
            iPane->Delegate()->DoubleClick(iPane, row, 0);
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}
