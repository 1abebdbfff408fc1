// The two-file result table: three columns, "1" left text, "2" marker
// image, "3" right text, over the module's rows. Selected rows get a frame
// instead of a fill.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include "PallonExport.h"

class PallonModule;

// The module's two-file rows as a table model; reset on TableReload.
class PALLON_EXPORT NTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit NTableModel(PallonModule* module, QObject* parent = nullptr);

    // The identifier of a column position ("1" to "3").
    static QString ColumnIdentifier(int column) { return QString::number(column + 1); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    PallonModule* iModule;
};

class PALLON_EXPORT NTableView : public QTableView {
    Q_OBJECT
public:
    explicit NTableView(QWidget* parent = nullptr);
    ~NTableView() override;

    // Shows the module's rows; not owned.
    void SetModule(PallonModule* module);

    // Colour of the frame around a selected row.
    static QColor SelectionFrameColor() { return QColor::fromRgbF(0.6f, 0.6f, 0.6f); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NTableModel* iModel = nullptr;
};
