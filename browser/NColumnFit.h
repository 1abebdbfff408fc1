#pragma once
// NColumnFit: keeps an outline's columns within the width of its pane. The
// name column takes whatever the other columns leave; when even the others
// do not fit, they give up width in proportion (each keeps a small minimum)
// so that the last column stays in view. Fitting happens when the pane's
// width changes or a column comes or goes; the widths the user or a stored
// layout chose are remembered and come back when the pane grows again.
#include <QHash>
#include <QObject>

#include <vector>

class QTreeView;

class NColumnFit : public QObject {
public:
    static constexpr int kNameMinimum = 120;
    static constexpr int kOtherMinimum = 48;

    // Fits the outline's columns from now on; owned by the outline.
    static NColumnFit* Attach(QTreeView* outline);
    void Fit();
    // The widths of columns that want preferred within room: as wanted when
    // they fit, else shares in proportion, each at least kOtherMinimum
    // (floor when not even the minimums fit).
    static std::vector<int> Share(const std::vector<int>& preferred, int room, int floor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit NColumnFit(QTreeView* outline);
    void SectionResized(int logical, int oldSize, int newSize);
    void QueueFit(bool always);

    QTreeView* iOutline;
    QHash<int, int> iPreferred; // chosen width of every column but the name column
    bool iFitting = false;
    bool iFitQueued = false;
    bool iFitAlways = false;
    int iLastWidth = -1;
};
