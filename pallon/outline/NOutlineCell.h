// The outline's cells. A cell's content is a value the module builds for
// one column of one node (PallonModule::ViewForTableColumn); the column's
// delegate paints it. NOutlineCell paints the size and date columns.
#pragma once

#include <QStyledItemDelegate>

#include "PLCellContent.h"
#include "PallonExport.h"

class NOutline;

class PALLON_EXPORT NOutlineCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit NOutlineCell(NOutline* outline);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Every row is the outline's row height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static PLCellContent ContentOf(const QModelIndex& index);

protected:
    // The text in its colour, struck through when the content says so.
    void PaintText(QPainter* painter, const QRect& rect, const QFont& font,
                   const PLCellContent& content) const;

    NOutline* iOutline;
};
