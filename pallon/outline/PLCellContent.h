// What one outline cell shows: built by the module for a column of a node,
// painted by the column's delegate.
#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

#include "controls/NHoverButton.h"

// What one cell shows.
struct PLCellContent {
    QString text;
    // The text colour outside and inside the selection.
    QColor iColor;
    // A planned deletion strikes the text through.
    bool strike = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Name cells: the entry whose icon shows (empty for none) and its opacity.
    QString iconPath;
    bool iconFolder = false;
    double iconOpacity = 1.0;
    // Name cells: the cell's own disclosure arrow is shown, and it acts.
    bool showButton = false;
    bool buttonActs = false;
    // Result cell: the state image and the two merge buttons.
    QString image;
    int sideCode = 0;
    NHoverButton iBtnL, iBtnR;
};
Q_DECLARE_METATYPE(PLCellContent)
