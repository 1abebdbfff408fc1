// The outline's side of the module: tree access through the view filter,
// the cells' texts, colours and images, the rows' planned merges, clicks,
// dragging out, column moves, and the theme-aware images.
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QUrl>

#include "PallonModule.h"
#include "outline/NOutline.h"
#include "quicklook/NQLPreview.h"

namespace {

// Supplies the outline with its rows, cells and images and answers its clicks and drags. Tree
// access goes through each list's filtered view, with a null item standing for the root
// iParentItem, and folders found on one side only are listed on demand. ViewForTableColumn builds
// a cell from the item's state and options, then lays the planned merge from RowAction over it;
// RowViewForItem uses the same action for the background. Images are named in the cells and turned
// into pixmaps by ImageNamed, tinted to suit a light or dark outline.
const QStringList kStateImages = {QStringLiteral("notSet"), QStringLiteral("equal"),
                                  QStringLiteral("equal2"), QStringLiteral("notequal"),
                                  QStringLiteral("onLeft"), QStringLiteral("onRight")};
// ImageNamed looks these up with the B already added, so the entries must carry it. They take the
// text colour in a dark outline; a state image not listed here, such as notSetB, is shown as
// drawn.
const QStringList kDarkTemplates = {QStringLiteral("onLeftB"), QStringLiteral("equal2B"),
                                    QStringLiteral("equalB"), QStringLiteral("notequalB"),
                                    QStringLiteral("onRightB")};
// These are tinted with the window text colour in both themes, so only their shape matters.
const QStringList kTemplates = {
    QStringLiteral("changeBtn"), QStringLiteral("browse16"),   QStringLiteral("submenu16"),
    QStringLiteral("info16"),    QStringLiteral("cancel16"),   QStringLiteral("clear16"),
    QStringLiteral("leftArrow"), QStringLiteral("rightArrow"), QStringLiteral("bothArrow")};

QColor Rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

struct CellColours {
    // plannedOver is for text that a planned merge will delete or overwrite; quiet is for sizes
    // and dates that show no difference.
    QColor difference, oneSide, plain, quiet, plannedOver;
};

CellColours ColoursFor(bool dark, const QColor& text)
{
    CellColours c;
    c.difference = dark ? Rgb(1.0, 0.27, 0.29) : Rgb(0.7, 0, 0);
    c.oneSide = dark ? Rgb(0.6, 0.72, 1.0) : Rgb(0.07, 0.23, 0.75);
    // An explicitly set text colour wins; black or white is only the fallback for the theme.
    c.plain = text.isValid() ? text : (dark ? QColor(Qt::white) : QColor(Qt::black));
    c.quiet = Rgb(0.5, 0.5, 0.5);
    c.plannedOver = dark ? Rgb(1, 1, 1, 0.55) : Rgb(0, 0, 0, 0.5);
    return c;
}

bool OneSided(const NItem* item)
{
    return item->iState == ITEM_LEFT_ONLY || item->iState == ITEM_RIGHT_ONLY;
}

// Looks at the item's own mark only, whereas RowAction also takes marked ancestors into account.
bool MarkedDelete(const NItem* item)
{
    return item->iCopyTo == 3 || item->iCopyTo == 4;
}

QString SizeText(uint64_t size)
{
    return QLocale().toString(qulonglong(size));
}

QString DateText(int64_t nanoseconds)
{
    // The input is in nanoseconds, so 1500000000 becomes 1500 milliseconds. The text stops at
    // minutes, so two dates that count as different can read the same.
    return QDateTime::fromMSecsSinceEpoch(nanoseconds / 1000000).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The planned action of a row: the nearest marked ancestor's, where a copy
// over a one-sided node deletes it, else the node's own mark.
int RowAction(const NItem* item)
{
    for (const NItem* up = item->iParent; up; up = up->iParent) {
        if (up->iCopyTo == 0) continue;
        // Copying a folder from left to right (1) has no source for a node found only on the
        // right, so that node is shown as deleted (3). The next line is the mirror case.
        if (up->iCopyTo == 1 && item->iState == ITEM_RIGHT_ONLY) return 3;
        if (up->iCopyTo == 2 && item->iState == ITEM_LEFT_ONLY) return 4;
        return up->iCopyTo;
    }
    return item->iCopyTo;
}

} // namespace

bool PallonModule::OutlineDark() const
{
    // Light text implies a dark background, so a valid text colour decides before the system theme
    // is asked.
    return iTextColor.isValid() ? iTextColor.lightness() > 128 : DarkModeQuick();
}

QPixmap PallonModule::PlainImage(const QString& name)
{
    // Pixmaps need a running QGuiApplication, so without one the answer is a null pixmap, which
    // TintedImage passes through.
    if (name.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    const QString base = QStringLiteral(":/pallon/images/") + name;
    // On a dense screen the @2x file is tried first, and the ratio of 2 keeps it at its normal
    // size on screen. If there is no such file, the plain one is used.
    if (qApp->devicePixelRatio() > 1.0) {
        QPixmap twice(base + QStringLiteral("@2x.png"));
        if (!twice.isNull()) {
            twice.setDevicePixelRatio(2.0);
            return twice;
        }
    }
    return QPixmap(base + QStringLiteral(".png"));
}

QPixmap PallonModule::TintedImage(const QPixmap& image, const QColor& color)
{
    if (image.isNull()) return image;
    QImage tinted = image.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    // SourceAtop paints only where the image already has pixels and keeps their alpha, so the
    // shape stays and just the colour changes.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(tinted.rect(), color);
    painter.end();
    QPixmap answer = QPixmap::fromImage(tinted);
    // Without the source's ratio an @2x image would be drawn at twice its size.
    answer.setDevicePixelRatio(image.devicePixelRatio());
    return answer;
}

QPixmap PallonModule::ImageNamed(const QString& name) const
{
    const bool dark = OutlineDark();
    const QColor text = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                            ? QGuiApplication::palette().color(QPalette::WindowText)
                            : QColor(Qt::black);
    if (kStateImages.contains(name)) {
        // With coloured row backgrounds the B variant is used and tinted only in the dark;
        // otherwise the plain image gets a colour by state.
        if (iColorBcg) {
            const QString variant = name + QLatin1Char('B');
            const QPixmap image = PlainImage(variant);
            return dark && kDarkTemplates.contains(variant) ? TintedImage(image, text) : image;
        }
        QColor tint = dark ? Rgb(0, 0.6, 1.0) : Rgb(0.5, 0.5, 1.0);
        // The prefix covers both equal and equal2, and whatever is neither equal nor notequal
        // keeps the blue tint.
        if (name.startsWith(QLatin1String("equal")))
            tint = Rgb(0.1, 0.7, 0.1);
        else if (name == QLatin1String("notequal"))
            tint = dark ? Rgb(0.8, 0, 0) : Rgb(0.9, 0.4, 0.4);
        return TintedImage(PlainImage(name), tint);
    }
    if (kTemplates.contains(name)) return TintedImage(PlainImage(name), text);
    return PlainImage(name);
}

// Tree access ------------------------------------------------------------

int PallonModule::NumberOfChildrenOfItem(NItem* item)
{
    NItem* node = item ? item : iParentItem;
    if (!node || !node->Children()) return 0;
    return int(node->Children()->FilteredCountForModule(this));
}

NItem* PallonModule::ChildOfItem(int index, NItem* item)
{
    // Counting first refreshes the list's pick for the current mask.
    if (index < 0 || index >= NumberOfChildrenOfItem(item)) return nullptr;
    // The count above is 0 for a missing node or list, so an index that gets this far has both.
    return (item ? item : iParentItem)->Children()->FilteredObjectAtIndex(size_t(index));
}

bool PallonModule::IsItemExpandable(NItem* item)
{
    if (!item) return false;
    if (NumberOfChildrenOfItem(item) > 0) return true;
    // A one-sided folder may not have been listed yet, so it is expandable even with no children
    // to count.
    return item->IsFolder() && OneSided(item);
}

bool PallonModule::IsLeftExpandable(NItem* item)
{
    // The arrow also needs a folder on this side, since a pair may have a folder on one side only.
    if (!item || !item->iDir1) return false;
    return NumberOfChildrenOfItem(item) > 0 || OneSided(item);
}

bool PallonModule::IsRightExpandable(NItem* item)
{
    if (!item || !item->iDir2) return false;
    return NumberOfChildrenOfItem(item) > 0 || OneSided(item);
}

bool PallonModule::NeedsListing(const NItem* item)
{
    // The test is for a missing list, not an empty one, so a listed folder without entries is not
    // read again.
    return item && !item->Children() && item->IsFolder() && OneSided(item);
}

void PallonModule::ListOneSided(NItem* item)
{
    if (!NeedsListing(item)) return;
    const int state = item->iState;
    // The state picks the one side that exists, and the same state is passed on for the entries
    // found there.
    const QString path = item->PathForSide(state == ITEM_LEFT_ONLY ? SideLeft : SideRight);
    if (!path.isEmpty()) SetFolderContent(item, path, state);
    // A folder that cannot be listed keeps an empty list, so it is asked once.
    item->EnsureChildren();
}

// Cells ------------------------------------------------------------------

PLCellContent PallonModule::ViewForTableColumn(int n, NItem* item)
{
    // Columns 1 and 6 hold names, 2 and 5 sizes, 3 and 4 dates, and 0 the state with its merge
    // buttons. Columns 0 to 3 belong to the left group and the rest to the right.
    PLCellContent cell;
    if (!item) return cell;
    const CellColours colours = ColoursFor(OutlineDark(), iTextColor);
    const int state = item->iState;
    const bool leftGroup = n >= 0 && n <= 3;
    const int side = leftGroup ? SideLeft : SideRight;
    const bool dir = side == SideLeft ? item->iDir1 : item->iDir2;
    // Column 0 counts as left but describes the pair, so it is not missing for an item found only
    // on the right.
    const bool missing =
        (leftGroup && n != 0 && state == ITEM_RIGHT_ONLY) || (!leftGroup && state == ITEM_LEFT_ONLY);
    item->iCopyToInRowView = RowAction(item);

    if (n == 1 || n == 6) {
        const QString path = missing ? QString() : item->PathForSide(side);
        if (!path.isEmpty()) {
            cell.text = n == 6 || item->iName2.isEmpty() ? item->iName : item->iName2;
            cell.iconPath = path;
            cell.iconFolder = dir;
        }
        // The first match wins. When contents are compared, a file that differs only in date keeps
        // the plain name colour, because the date columns already show that difference.
        if (MarkedDelete(item))
            cell.iColor = colours.plannedOver;
        else if (state == ITEM_IDENTICAL)
            cell.iColor = colours.plain;
        else if (OneSided(item))
            cell.iColor = colours.oneSide;
        else if (!iCmpFileContents && !item->IsFolder())
            cell.iColor = state == ITEM_DATE_DIFFERS && !iIgnoreDate ? colours.difference : colours.plain;
        else
            cell.iColor = iCmpFileContents && state == ITEM_DATE_DIFFERS && !iIgnoreDate ? colours.plain
                                                                                         : colours.difference;
        // The icon path is set only when this side exists, so an empty name cell gets no arrow.
        cell.showButton =
            !cell.iconPath.isEmpty() && (n == 6 ? IsRightExpandable(item) : IsLeftExpandable(item));
    } else if (n >= 2 && n <= 5) {
        const bool size = n == 2 || n == 5;
        cell.alignment = (size ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        cell.iColor = colours.quiet;
        // Folder sizes are shown only when iCalFoldersSize is on; file sizes do not depend on it.
        if (size && !missing && !(item->IsFolder() && !iCalFoldersSize)) {
            const auto& value = side == SideLeft ? item->iSize1 : item->iSize2;
            if (value) {
                cell.text = SizeText(*value);
                // A file is coloured by its state, a folder by its two values, which must both be
                // present and equal to stay quiet.
                if (!dir)
                    cell.iColor = state == ITEM_SIZE_DIFFERS ? colours.difference : colours.quiet;
                else
                    cell.iColor =
                        item->iSize2 && item->iSize2 == item->iSize1 ? colours.quiet : colours.difference;
            }
        } else if (!size && !missing) {
            const PLDate& value = side == SideLeft ? item->iDate1 : item->iDate2;
            if (value) {
                cell.text = DateText(*value);
                if (!dir)
                    cell.iColor =
                        !iIgnoreDate && state == ITEM_DATE_DIFFERS ? colours.difference : colours.quiet;
                else
                    cell.iColor = iIgnoreDate || (item->iDate2 && item->iDate2 == item->iDate1)
                                      ? colours.quiet
                                      : colours.difference;
            }
        }
        // Comes after the size and date colours on purpose, as these states replace whatever was
        // chosen there.
        if (state == ITEM_BOTH_DIFFER)
            cell.iColor = colours.difference;
        else if (OneSided(item))
            cell.iColor = MarkedDelete(item) ? colours.plannedOver : colours.oneSide;
    } else if (n == 0) {
        cell.alignment = Qt::AlignCenter;
        cell.iBtnL.tag = 1;
        cell.iBtnL.Initialize();
        cell.iBtnR.Initialize();
        const bool files = iCmpFileContents && !item->IsFolder();
        switch (state) {
        case 0:
            cell.image = QStringLiteral("notSet");
            cell.sideCode = 0;
            break;
        case ITEM_IDENTICAL:
            // For folders, equal2 stands for a weaker result: contents were not compared, or a
            // name filter is set.
            cell.image = files                            ? QStringLiteral("equal")
                         : (!iCmpFileContents || iFilter) ? QStringLiteral("equal2")
                                                          : QStringLiteral("equal");
            cell.sideCode = SideBoth;
            break;
        case ITEM_DATE_DIFFERS:
            // Files whose contents were compared count as equal despite the date, while folders
            // still show notequal.
            cell.image = files ? QStringLiteral("equal") : QStringLiteral("notequal");
            cell.sideCode = SideBoth;
            break;
        case ITEM_LEFT_ONLY:
            cell.image = QStringLiteral("onLeft");
            cell.sideCode = SideLeft;
            break;
        case ITEM_RIGHT_ONLY:
            cell.image = QStringLiteral("onRight");
            cell.sideCode = SideRight;
            break;
        default:
            cell.image = QStringLiteral("notequal");
            cell.sideCode = SideBoth;
        }
        // Needs the side code from the switch; with code 0 no branch applies and the four button
        // images are empty.
        SetImagesForItem(item, cell.sideCode, cell);
    }

    // The planned merge over this group's side.
    const int action = item->iCopyToInRowView;
    // Only the side that loses something is changed. Action 1 fades the texts of the right group
    // and leaves the left alone; action 4 strikes the left group through. Cells without text, such
    // as the state column, are skipped.
    if (!cell.text.isEmpty()) {
        const bool deletes = action == (leftGroup ? 4 : 3);
        const bool overwrites = action == (leftGroup ? 2 : 1);
        if (deletes || overwrites) {
            cell.strike = deletes;
            cell.iColor = colours.plannedOver;
            cell.iconOpacity = 0.5;
        }
    }
    return cell;
}

void PallonModule::SetImagesForItem(const NItem* item, int side, PLCellContent& cell)
{
    const int a = item ? item->iCopyTo : 0;
    const QString cancel = QStringLiteral("roundCancel");
    const QString del = QStringLiteral("roundDelete");
    QString leftOver, leftAlt, rightOver, rightAlt;
    if (side == SideBoth) {
        // With both sides present, a mark of 1 or 4 belongs to the left button and 2 or 3 to the
        // right. That button then offers cancel in both of its images, matching the clearing press
        // in MergeButtonPressedState.
        leftOver = a == 1 || a == 4 ? cancel : QStringLiteral("roundRight");
        leftAlt = a == 4 || a == 1 ? cancel : del;
        rightOver = a == 2 || a == 3 ? cancel : QStringLiteral("roundLeft");
        rightAlt = a == 3 || a == 2 ? cancel : del;
    } else if (side == SideLeft) {
        leftOver = a != 0 ? cancel : QStringLiteral("roundRight");
        leftAlt = a == 4 ? cancel : del;
    } else if (side == SideRight) {
        rightOver = a != 0 ? cancel : QStringLiteral("roundLeft");
        rightAlt = a == 3 ? cancel : del;
    }
    cell.iBtnL.setIImageOver(leftOver);
    cell.iBtnL.setIImageOverAlt(leftAlt);
    cell.iBtnR.setIImageOver(rightOver);
    cell.iBtnR.setIImageOverAlt(rightAlt);
}

NOutlineRowView PallonModule::RowViewForItem(NItem* item)
{
    NOutlineRowView view;
    view.iDark = OutlineDark();
    if (!item) return view;
    view.iCopyTo = RowAction(item);
    // Stores the same value that ViewForTableColumn computes, so row and cells agree whichever is
    // asked for first.
    item->iCopyToInRowView = view.iCopyTo;
    const bool action = view.iCopyTo != 0;
    // Identical items get a background only for a planned action; the others also get one when
    // iColorBcg is on.
    if (OneSided(item)) {
        if (action || iColorBcg) view.iBackgroundColor = iOneColor;
    } else if (item->iState == ITEM_IDENTICAL) {
        if (action) view.iBackgroundColor = iRedColor;
    } else if (action || iColorBcg) {
        view.iBackgroundColor = iRedColor;
    }
    return view;
}

// Selection and clicks ----------------------------------------------------

void PallonModule::OutlineSelectionDidChange()
{
    QString path1, path2;
    if (SelectedRowPath(&path1, &path2)) {
        // The path line is left alone here when a row is selected, since SingleClick fills it;
        // only an empty selection clears it below.
        if (!iQLPreview) return;
        if (!path1.isEmpty() && !path2.isEmpty())
            iQLPreview->SelectionDidChangedArray({path1, path2});
        else if (!path1.isEmpty() || !path2.isEmpty())
            iQLPreview->SelectionDidChanged(path1.isEmpty() ? path2 : path1);
        return;
    }
    iPathCtrlPath.clear();
    iPathImageName.clear();
    emit TextsChanged();
}

void PallonModule::SingleClick()
{
    QString path1, path2;
    if (!SelectedRowPath(&path1, &path2)) return;
    // A single existing path decides the side without regard to the column. Only when both exist
    // does the clicked column choose, and if that names neither side, path and image are cleared.
    int side = path1.isEmpty() ? SideRight : SideLeft;
    if (!path1.isEmpty() && !path2.isEmpty())
        side = ClickedSide(iOutlineView ? iOutlineView->ClickedColumn() : 0);
    iPathCtrlPath = side == SideLeft ? path1 : side == SideRight ? path2 : QString();
    iPathImageName = side == SideLeft    ? QStringLiteral("leftArrow")
                     : side == SideRight ? QStringLiteral("rightArrow")
                                         : QString();
    emit TextsChanged();
}

void PallonModule::DoubleClick() {}

QStringList PallonModule::PathCtrlComponents() const
{
    if (iPathCtrlPath.isEmpty()) return {};
    QStringList components = iPathCtrlPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The split drops the empty part before the first slash, so the root is put back: "/a/b" gives
    // "/", "a" and "b".
    components.prepend(QStringLiteral("/"));
    return components;
}

QString PallonModule::PathCtrlPathAt(int index) const
{
    const QStringList components = PathCtrlComponents();
    if (index < 0 || index >= components.size()) return {};
    // Skips the root entry and joins the next index parts. For "/a/b", index 0 gives "/", 1 gives
    // "/a" and 2 gives "/a/b".
    return QLatin1Char('/') + components.mid(1, index).join(QLatin1Char('/'));
}

// Dragging out and column moves -------------------------------------------

QMimeData* PallonModule::WriteItems(const std::vector<NItem*>& items, int identifier)
{
    // Only the two name columns can be dragged from, and only the first item of the selection is
    // used.
    if ((identifier != 1 && identifier != 6) || items.empty() || !items.front()) return nullptr;
    // A side with no entry has a path, but nothing to drag.
    const NItem* item = items.front();
    if (item->iState == (identifier == 1 ? ITEM_RIGHT_ONLY : ITEM_LEFT_ONLY)) return nullptr;
    const QString path = item->PathForSide(identifier == 1 ? SideLeft : SideRight);
    if (path.isEmpty()) return nullptr;
    // The module keeps no pointer to this object, so it belongs to the caller.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    data->setText(path);
    iDraggingColumn = identifier;
    return data;
}

bool PallonModule::ShouldReorderColumn(int from, int to)
{
    // A target of -1 is allowed for any column. Otherwise column 3 stays put and the columns
    // beside it keep to their group: 1 may go to 2 but not to 4, and 5 may not go to 3.
    if (to == -1) return true;
    if (from == 3) return false;
    if (from >= 0 && from <= 2) return to < 3;
    if (from >= 4 && from <= 6) return to >= 4;
    return true;
}
