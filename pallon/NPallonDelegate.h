// What the comparison module asks of its host window. The optional calls
// do nothing unless the host overrides them.
#pragma once

#include <QList>
#include <QString>

#include "PallonExport.h"

class QWidget;
class NItem;

class PALLON_EXPORT NPallonDelegate {
public:
    virtual ~NPallonDelegate();
    // Parent of every sheet and alert.
    virtual QWidget* Window() = 0;
    virtual bool DarkModeQuick() = 0;

    virtual void UpdateTitle() {}
    // The side not chosen is nullptr.
    virtual void NotifyChangeLeftPath(const QString* /*left*/, const QString* /*right*/) {}
    virtual void TabViewDidSelect(int /*page*/) {}
    // true when the run completed, false when it was cancelled.
    virtual void CompareThreadFinished(bool /*completed*/) {}
    virtual void CompareItem1(NItem* /*item1*/, NItem* /*item2*/) {}
};

// What the outline and its cells ask of the module.
class PALLON_EXPORT PLModuleProtocol {
public:
    virtual ~PLModuleProtocol();
    virtual void SetItem(NItem* item, int forCopy) = 0;
    virtual void SpacePressed() = 0;
};

// The outline's rows as the module sees them: kept expanded rows are read
// and reopened through it, the row menu and the item actions read the
// clicked and the selected rows.
class PALLON_EXPORT PLOutlineRows {
public:
    virtual ~PLOutlineRows();
    virtual int RowCount() const = 0;
    virtual NItem* ItemAtRow(int row) const = 0;
    virtual bool IsExpanded(int row) const = 0;
    virtual void Expand(int row) = 0;
    // The row and the column position (0-6) of the last click; -1 for none.
    virtual int ClickedRow() const { return -1; }
    virtual int ClickedColumn() const { return -1; }
    virtual QList<int> SelectedRows() const { return {}; }
    virtual void DeselectAll() {}
};
