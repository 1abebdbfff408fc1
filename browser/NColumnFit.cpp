#include "browser/NColumnFit.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <vector>

NColumnFit* NColumnFit::Attach(QTreeView* outline)
{
    return new NColumnFit(outline);
}

NColumnFit::NColumnFit(QTreeView* outline) : QObject(outline), iOutline(outline)
{
    QHeaderView* header = outline->header();
    for (int i = 1; i < header->count(); ++i)
        iPreferred[i] = header->sectionSize(i);
    outline->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, &NColumnFit::SectionResized);
    connect(header, &QHeaderView::sectionCountChanged, this, [this] { QueueFit(true); });
}

bool NColumnFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == iOutline->viewport() && event->type() == QEvent::Resize) QueueFit(false);
    return QObject::eventFilter(watched, event);
}

// Fitted once the view has taken its new size (so that its scroll bars are
// worked out from the fitted columns) and never from inside the header's
// own change of a section.
void NColumnFit::QueueFit(bool always)
{
    iFitAlways = iFitAlways || always;
    if (iFitQueued) return;
    iFitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            iFitQueued = false;
            const bool always = iFitAlways;
            iFitAlways = false;
            if (always || iOutline->viewport()->width() != iLastWidth) Fit();
        },
        Qt::QueuedConnection);
}

void NColumnFit::SectionResized(int logical, int oldSize, int newSize)
{
    if (iFitting) return;
    // A column shown or hidden: the columns share the room anew.
    if (iOutline->header()->isSectionHidden(logical) || oldSize == 0 || newSize == 0) {
        QueueFit(true);
        return;
    }
    // A width the user or a stored layout chose holds until the pane's
    // width changes; it is the width to come back to when there is room.
    if (logical != 0) iPreferred[logical] = newSize;
}

void NColumnFit::Fit()
{
    QHeaderView* header = iOutline->header();
    const int width = iOutline->viewport()->width();
    if (width <= 0 || header->count() == 0 || iFitting) return;
    iLastWidth = width;
    std::vector<int> others;
    std::vector<int> preferred;
    for (int i = 1; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        others.push_back(i);
        preferred.push_back(std::max(1, iPreferred.value(i, header->defaultSectionSize())));
    }
    const int nameMinimum = std::min(kNameMinimum, width / 3);
    const std::vector<int> sizes = Share(preferred, width - nameMinimum, header->minimumSectionSize());
    iFitting = true;
    int used = 0;
    for (size_t k = 0; k < others.size(); ++k) {
        header->resizeSection(others[k], sizes[k]);
        used += sizes[k];
    }
    header->resizeSection(0, std::max(header->minimumSectionSize(), width - used));
    iFitting = false;
    // The view's scroll range follows the new column widths now (a slot of
    // the view, protected in C++).
    QMetaObject::invokeMethod(iOutline, "updateGeometries");
}

std::vector<int> NColumnFit::Share(const std::vector<int>& preferred, int room, int floor)
{
    long long wanted = 0;
    for (int p : preferred)
        wanted += p;
    if (wanted <= room) return preferred;
    // Each column gives up width in proportion; one that would fall below
    // the minimum keeps the minimum and the others share what is left.
    std::vector<int> sizes(preferred.size(), 0);
    std::vector<bool> held(preferred.size(), false);
    long long left = room;
    long long free = wanted;
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = 0; k < preferred.size(); ++k) {
            if (held[k] || free <= 0 || preferred[k] * left / free >= kOtherMinimum) continue;
            held[k] = true;
            sizes[k] = kOtherMinimum;
            left -= kOtherMinimum;
            free -= preferred[k];
            changed = true;
        }
    }
    if (left < 0) {
        // Not even the minimums fit: equal shares, down to the header's own floor.
        const int share = std::max(floor, room / static_cast<int>(preferred.size()));
        return std::vector<int>(preferred.size(), share);
    }
    for (size_t k = 0; k < preferred.size(); ++k)
        if (!held[k]) sizes[k] = static_cast<int>(preferred[k] * left / free);
    return sizes;
}
