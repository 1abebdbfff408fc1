// A cell of the two-file table: its background, one point taller than the
// cell, then its text in the control text colour; a selected cell gets
// one-point lines above it and at its lower edge. The marker column shows
// its image.
#pragma once

#include <QStyledItemDelegate>

#include "PallonExport.h"

class PALLON_EXPORT NTableCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
