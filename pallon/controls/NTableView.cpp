/*
 * Shows the module's rows through a table model and a view that frames the selected ones. The
 * model keeps no copy of the rows: it asks the module for the row count, texts, image names and
 * colours on request. SetModule joins the two and sizes the columns. On a repaint the cells are
 * drawn by NTableCell first, then paintEvent lays the frames over them.
 */
#include "NTableView.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>

#include "NTableCell.h"
#include "PallonModule.h"

NTableModel::NTableModel(PallonModule* module, QObject* parent) : QAbstractTableModel(parent), iModule(module)
{
    connect(module, &PallonModule::TableReload, this, [this] {
        // Nothing changes between the two calls because no rows are cached here; the reset makes
        // attached views drop their indexes and ask again.
        beginResetModel();
        endResetModel();
    });
}

int NTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : iModule->numberOfRowsInTableView();
}

int NTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant NTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const QString column = ColumnIdentifier(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return column == QLatin1String("2") ? QString()
                                            : iModule->ObjectValueForTableColumn(column, index.row());
    case Qt::DecorationRole: {
        if (column != QLatin1String("2")) return {};
        // For the marker column the module answers an image name. It becomes a picture here, while
        // DisplayRole answers an empty text so that the name itself is not drawn.
        const QString name = iModule->ObjectValueForTableColumn(column, index.row());
        return name.isEmpty() ? QVariant() : QVariant(iModule->ImageNamed(name));
    }
    case Qt::BackgroundRole: {
        const QColor color = iModule->WillDisplayCell(column, index.row());
        // A variant holding an invalid colour would still count as valid; the empty one lets the
        // delegate fall back to the palette's base colour.
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::ToolTipRole:
        return column == QLatin1String("2") ? QVariant() : data(index, Qt::DisplayRole);
    default:
        return {};
    }
}

NTableView::NTableView(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new NTableCell(this));
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setHorizontalScrollMode(ScrollPerPixel);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Measured from the fixed-width font, so the font must be set first; a font height of 14 gives
    // rows of 17.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);
}

NTableView::~NTableView() = default;

void NTableView::SetModule(PallonModule* module)
{
    // setModel installs a new selection model without deleting the previous one, so that is
    // remembered here and deleted after the switch.
    QItemSelectionModel* old = selectionModel();
    iModel = new NTableModel(module, this);
    setModel(iModel);
    delete old;
    QHeaderView* header = horizontalHeader();
    // The sections exist only once the model is set, so their modes and width come after setModel.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->resizeSection(1, 22);
}

void NTableView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!selectionModel()) return;
    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    painter.setPen(SelectionFrameColor());
    painter.setBrush(Qt::NoBrush);
    // The frame's sides fall at -2 and at width + 2, outside the viewport, so only its top and
    // bottom lines show.
    const int width = viewport()->width();
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        const int y = rowViewportPosition(index.row());
        // Skips rows wholly above the viewport: with a height of 17, a row at -20 is skipped and
        // one at -10 still gets its frame.
        if (y < 0 && y + rowHeight(index.row()) < 0) continue;
        if (y > viewport()->height()) continue;
        // The row's rectangle, widened by 2 points on both sides.
        painter.drawRect(QRect(-2, y, width + 4, rowHeight(index.row()) - 1));
    }
}
