// The comparison result outline: a tree view over the module's NItem rows.
#pragma once

#include <QList>
#include <QTreeView>

#include "NPallonDelegate.h"
#include "PallonExport.h"

class PallonModule;

class PALLON_EXPORT NOutline : public QTreeView, public PLOutlineRows {
    Q_OBJECT
public:
    explicit NOutline(QWidget* parent = nullptr);
    ~NOutline() override;

    // Shows the module's result; not owned.
    void SetModule(PallonModule* module);

    // The row and column position (0-6) of the last context-menu click; -1 for none.
    int ClickedRow() const { return iClickedRow; }
    int ClickedColumn() const { return iClickedColumn; }
    QList<int> SelectedRows() const;

    int RowCount() const override;
    NItem* ItemAtRow(int row) const override;
    bool IsExpanded(int row) const override;
    void Expand(int row) override;

    int64_t iActiveBtnRow = -1;

protected:
    PallonModule* iModule = nullptr;
    int iClickedRow = -1;
    int iClickedColumn = -1;
};
