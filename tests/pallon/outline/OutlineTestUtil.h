#pragma once
// A module whose result is shown in a real outline on the offscreen platform.
#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include "../PallonTestUtil.h"
#include "outline/NOutline.h"
#include "outline/NOutlineModel.h"

struct OutlineFixture : ModuleFixture {
    OutlineFixture()
    {
        module->ThemeHasChanged(false);
        outline.SetModule(module.get());
        outline.resize(1100, 420);
        outline.show();
    }
    ~OutlineFixture() { NItemList::setCFilter(SHOW_ALL); }

    // Compares, then shows the outline with its rows laid out.
    bool Show(const QString& left, const QString& right)
    {
        if (!Run(left, right)) return false;
        QCoreApplication::processEvents();
        return true;
    }
    QModelIndex Index(const QString& rel, int identifier = 1) const
    {
        return outline.OutlineModel()->IndexOf(Node(rel), NOutlineModel::ColumnOf(identifier));
    }
    PLCellContent Cell(const QString& rel, int identifier) const
    {
        return Index(rel, identifier).data(NOutlineModel::ContentRole).value<PLCellContent>();
    }
    // The names of the rows shown, top to bottom, indented by level.
    QStringList Rows() const
    {
        QStringList rows;
        for (int row = 0; row < outline.RowCount(); ++row) {
            QString prefix;
            for (NItem* up = outline.ItemAtRow(row)->iParent; up && up != module->iParentItem;
                 up = up->iParent)
                prefix += QStringLiteral("  ");
            rows << prefix + outline.ItemAtRow(row)->SortName();
        }
        return rows;
    }
    QImage Grab()
    {
        QCoreApplication::processEvents();
        return outline.viewport()->grab().toImage();
    }
    static QString ArtifactPath(const QString& name)
    {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts");
        QDir().mkpath(dir);
        return dir + QLatin1Char('/') + name;
    }

    NOutline outline;
};

inline QColor Rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// Colours compared by their 8-bit channels.
inline bool SameColour(const QColor& a, const QColor& b)
{
    return a.rgba() == b.rgba();
}
