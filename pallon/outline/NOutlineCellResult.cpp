/*
 * Paints the state image in the middle of the cell and a merge button at each end, and finds which
 * button a point hits. Painting and hit-testing share ButtonRect and IsShown, so both work with
 * the same frames. Hover is not stored here: paint reads the outline's hovered item, side and
 * state and applies them to the matching row.
 */
#include "NOutlineCellResult.h"

#include <QPainter>

#include "NOutline.h"
#include "NOutlineModel.h"
#include "PallonModule.h"

namespace {
constexpr int kSide = 16;
}

NOutlineCellResult::NOutlineCellResult(NOutline* outline) : NOutlineCell(outline) {}

QRect NOutlineCellResult::ButtonRect(const QRect& cell, int btnSide)
{
    const int y = cell.y() + (cell.height() - kSide) / 2;
    // Both ends keep 2 pixels free: in a cell 60 wide at x 0, the left frame covers 2 to 17 and
    // the right one 42 to 57.
    return btnSide == 0 ? QRect(cell.x() + 2, y, kSide, kSide)
                        : QRect(cell.right() - 1 - kSide, y, kSide, kSide);
}

QRect NOutlineCellResult::ImageRect(const QRect& cell)
{
    return {cell.x() + (cell.width() - kSide) / 2, cell.y() + (cell.height() - kSide) / 2, kSide, kSide};
}

bool NOutlineCellResult::IsShown(const NHoverButton& button)
{
    return !button.iHidden;
}

int NOutlineCellResult::ButtonAt(const QRect& cell, const PLCellContent& content, const QPoint& point)
{
    // In a cell narrower than 36 pixels the frames overlap, and the left button wins.
    if (IsShown(content.iBtnL) && ButtonRect(cell, 0).contains(point)) return 0;
    if (IsShown(content.iBtnR) && ButtonRect(cell, 1).contains(point)) return 1;
    return -1;
}

void NOutlineCellResult::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const PLCellContent content = ContentOf(index);
    PallonModule* module = iOutline->Module();
    if (!module) return;
    const QRect cell = option.rect;
    const QPixmap image = module->ImageNamed(content.image);
    if (!image.isNull()) painter->drawPixmap(ImageRect(cell), image);
    const NItem* item = iOutline->OutlineModel()->ItemOf(index);
    for (int side = 0; side < 2; ++side) {
        // A copy, so that MouseEntered acts on the button for this paint only.
        NHoverButton button = side == 0 ? content.iBtnL : content.iBtnR;
        if (!IsShown(button)) continue;
        if (item && item == iOutline->HoverItem() && side == iOutline->HoverSide())
            button.MouseEntered(iOutline->HoverState() == 2);
        const QPixmap shown = module->ImageNamed(button.iShown);
        if (shown.isNull()) continue;
        painter->save();
        painter->setOpacity(button.iOpacity);
        painter->drawPixmap(ButtonRect(cell, side), shown);
        painter->restore();
    }
}
