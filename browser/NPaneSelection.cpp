// Selecting a pane's rows by a wildcard pattern, and collapsing its folders.
#include <QItemSelection>

#include "browser/NBrowserModel.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"

// Selects or deselects the pane's visible rows whose names match a pattern, and collapses its open
// folders. Matches are gathered into one selection and applied in a single call; in
// single-selection mode, selecting makes the last match current instead. Without a match the
// selection stays as it was.
void NFileBrowser::SelectGroup(const QString& pattern, bool select)
{
    if (!iBrowser2 || !iBrowser2->selectionModel()) return;
    iBrwsFinder = std::make_unique<CBrowserFinder>();
    iBrwsFinder->SetPattern(pattern);
    const bool many = iBrowser2->selectionMode() != QAbstractItemView::SingleSelection;
    QItemSelection matched;
    QModelIndex last;
    for (NFileBrowserRow* row : VisibleRows()) {
        if (!iBrwsFinder->MatchesPattern(row->iName)) continue;
        last = iModel->IndexForRow(row);
        if (many || !select) matched.select(last, last);
    }
    iBrwsFinder.reset();
    if (!last.isValid()) return;
    QItemSelectionModel* selection = iBrowser2->selectionModel();
    const auto rows = QItemSelectionModel::Rows;
    if (!select)
        selection->select(matched, QItemSelectionModel::Deselect | rows);
    else if (many)
        selection->select(matched, QItemSelectionModel::Select | rows);
    else
        selection->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect | rows);
}

void NFileBrowser::CollapseFolders()
{
    if (!iBrowser2) return;
    // Only the rows directly in iNodes are visited. A row counts as open when its own flag or the
    // view says so.
    for (const NRowPtr& row : *iNodes)
        if (row->iExpanded || iBrowser2->isExpanded(iModel->IndexForRow(row.get())))
            iBrowser2->CollapseRow(row.get());
}
