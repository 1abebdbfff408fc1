#pragma once
// The inspector strip: one table row per DataInspector, showing the
// selected bytes as the row reads them; values are edited in place. The
// rows are remembered in "DataInspectorDefaults" for new documents.
#include <QPointer>
#include <QVariant>

#include <vector>

#include "hexview/NRepresenter.h"
#include "inspector/DataInspector.h"

class DataInspectorTableView;
class QTableWidgetItem;

class DataInspectorRepresenter : public NRepresenter {
    Q_OBJECT
public:
    enum Column { kTypeColumn, kSubtypeColumn, kValueColumn, kAddColumn, kSubtractColumn };
    static const char* ColumnIdentifier(int column);

    DataInspectorRepresenter();

    const std::vector<DataInspector>& inspectors() const { return iInspectors; }
    int rowCount() const { return int(iInspectors.size()); }
    void loadDefaultInspectors();
    void saveDefaultInspectors() const;
    // The base archive plus the rows under "HFInspectors".
    tarvo::foundation::PropertyValue archive() const;
    void unarchive(const tarvo::foundation::PropertyValue& archive);

    QPointF defaultLayoutPosition() const override { return {0, -0.5}; }
    double preferredHeight() const override { return iHeight; }
    void controllerDidChange(uint32_t bits) override;

    // The selection's length when it is one range of at most 128 bytes, else -1.
    int64_t selectedByteCountForEditing() const;
    DataInspectorValue valueFromInspector(const DataInspector& inspector) const;

    // The table's data source, by column identifier.
    QVariant objectValue(const QString& column, int row) const;
    void setObjectValue(const QVariant& value, const QString& column, int row);
    // What the closed subtype pull-down of a row shows ("le, hex").
    QString subtypeTitle(int row) const;
    // Whether the field editor of a row may close with text.
    bool textShouldEndEditing(int row, const QString& text) const;

    void addRow(int clickedRow);
    void removeRow(int clickedRow);
    // Starts editing a value cell, or beeps when its value cannot be edited.
    void doubleClickedTable(int row, int column);
    void resizeTableViewAfterChangingRowCount();
    void refreshTableValues();
    DataInspectorTableView* table() const;

signals:
    void dataInspectorDidChangeRowCount(double height);
    void dataInspectorDidDeleteAllRows();

protected:
    QWidget* createView() override;

private:
    void FillRow(int row);
    void MakeRowWidgets(int row);
    int RowOfWidget(QWidget* widget) const;

    std::vector<DataInspector> iInspectors;
    QPointer<DataInspectorTableView> iTable;
    double iHeight = 0;
};
