// The row menu and the actions on compared items.
#include "PallonModule.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QUrl>

#include <sys/stat.h>

#include "NItem.h"
#include "NItemList.h"
#include "PLStrings.h"
#include "desktop/PLFileManager.h"
#include "desktop/PLTrash.h"
#include "outline/NOutline.h"
#include "quicklook/NQLPreview.h"

namespace {

// Stored as the data of the menu actions. 0 stays unused, because an action without data also
// reads as 0.
enum ActionTag {
    TagOpen = 1,
    TagTrash = 2,
    TagProperties = 3,
    TagQuickLook = 5,
    TagReveal = 6,
    TagCopyPath = 7,
    TagCompare = 9,
    TagShare = 10,
};

// Whatever is there, a dangling link too.
bool Exists(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Follows links, unlike Exists: a link to a folder is a folder, and a dangling link exists but is
// not one.
bool IsFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

QAction* ItemWithTag(const QMenu* menu, int tag)
{
    for (QAction* item : menu->actions())
        if (!item->isSeparator() && item->data().toInt() == tag) return item;
    return nullptr;
}

// The row's two paths, an empty one taking the other.
std::pair<QString, QString> RowPaths(const NItem* row)
{
    // A row with only "/r/x" on the right gives "/r/x" twice, so code that acts on both sides has
    // to compare the two first. Two empty paths stay empty.
    QString left = row->PathForSide(SideLeft), right = row->PathForSide(SideRight);
    if (left.isEmpty()) left = right;
    if (right.isEmpty()) right = left;
    return {left, right};
}

// The paths of an action on both sides: those that exist, each once.
QStringList BothPaths(const QString& left, const QString& right)
{
    QStringList paths;
    for (const QString& path : {left, right})
        if (Exists(path) && !paths.contains(path)) paths << path;
    return paths;
}

void CopyPaths(const QStringList& paths)
{
    // An empty list leaves the clipboard as it was.
    if (paths.isEmpty()) return;
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    // The URLs let a file manager paste the files, the text lets an editor paste the paths, one on
    // each line. The clipboard takes ownership of the data.
    data->setUrls(urls);
    data->setText(paths.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(data);
}

void CollectNodes(NItem* node, QSet<const NItem*>* nodes)
{
    nodes->insert(node);
    if (NItemList* children = node->Children())
        for (size_t i = 0; i < children->size(); ++i)
            CollectNodes(children->at(i), nodes);
}

// Drops marks of nodes about to go: the node itself when `self`, and its descendants.
bool ForgetMarks(std::vector<NItem*>& marks, NItem* node, bool self)
{
    // Walks the children, so it must run while the subtree still exists, before the row is removed
    // or its children are taken. The result tells the caller whether the merge state needs an
    // update.
    QSet<const NItem*> gone;
    CollectNodes(node, &gone);
    if (!self) gone.remove(node);
    const size_t before = marks.size();
    std::erase_if(marks, [&](const NItem* item) { return gone.contains(item); });
    return marks.size() != before;
}

// A mark the node's new state refuses: a copy from or a deletion on the missing side.
bool MarkRefused(const NItem* node)
{
    // A left-only row marked 2 is refused, while the same row marked 1 keeps its mark. Rows in
    // other states keep any mark.
    if (node->iState == ITEM_LEFT_ONLY) return node->iCopyTo == 2 || node->iCopyTo == 3;
    if (node->iState == ITEM_RIGHT_ONLY) return node->iCopyTo == 1 || node->iCopyTo == 4;
    return false;
}

// States and children changed below the node: the view filter picks again.
void ForgetFilteredRows(NItem* node)
{
    // Resets the node's own list and that of each ancestor up to the root. A null node does
    // nothing, which covers a row without a parent.
    for (; node; node = node->iParent)
        if (NItemList* children = node->Children()) children->setIFilterType(SHOW_ALL);
}

} // namespace

void PallonModule::MakeMenuForItem()
{
    // Built once, and only under a QApplication, since a menu is a widget and cannot exist without
    // one.
    if (iMenuForItem || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    iMenuForItem = new QMenu;
    const auto add = [this](QMenu* menu, int tag, const char* key) {
        QAction* item = menu->addAction(PLLocalized(QString::fromLatin1(key)));
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { MenuAction(tag); });
        return item;
    };
    add(iMenuForItem, TagOpen, "menuOpen");
    iMenuForItem->addSeparator();
    add(iMenuForItem, TagQuickLook, "menuQuickLook");
    add(iMenuForItem, TagReveal, "menuReveal");
    add(iMenuForItem, TagProperties, "menuProperties");
    add(iMenuForItem, TagCopyPath, "menuCopyPath");
    iMenuForItem->addSeparator();
    add(iMenuForItem, TagCompare, "menuCompare");
    auto* share = new QMenu(PLLocalized(QStringLiteral("menuShare")), iMenuForItem);
    share->menuAction()->setData(int(TagShare));
    share->menuAction()->setVisible(false);
    iMenuForItem->addMenu(share);
    iMenuForItem->addSeparator();
    add(iMenuForItem, TagTrash, "menuTrash");
    for (QMenu* menu : {iMenuForItem, share})
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // The order matters: menuNeedsUpdate stores the side in iMenuForSize, and
            // validateMenuItem reads it for each entry.
            menuNeedsUpdate(menu);
            for (QAction* item : menu->actions())
                if (!item->isSeparator()) item->setEnabled(validateMenuItem(item));
        });
}

int PallonModule::ClickedSide(int column)
{
    // No clicked column arrives as -1 and counts as left.
    return column < 3 ? SideLeft : column == 3 ? SideBoth : SideRight;
}

int PallonModule::ClickedSide() const
{
    return ClickedSide(iOutline ? iOutline->ClickedColumn() : -1);
}

QAction* PallonModule::MenuItem(int tag, QMenu* subMenu)
{
    if (!subMenu) return nullptr;
    // A submenu does not carry its own tag, so the search goes through the menus that hold its
    // action. A menu that was not added to another one, such as iMenuForItem, gives nullptr.
    for (QObject* holder : subMenu->menuAction()->associatedObjects())
        if (auto* super = qobject_cast<QMenu*>(holder))
            for (QAction* item : super->actions())
                if (item->data().toInt() == tag && item->menu() == subMenu) return item;
    return nullptr;
}

void PallonModule::menuNeedsUpdate(QMenu* menu)
{
    NItem* row = iOutline ? iOutline->ItemAtRow(iOutline->ClickedRow()) : nullptr;
    // Cleared first, so a click outside the rows leaves 0 and validateMenuItem disables every
    // entry.
    iMenuForSize = 0;
    if (MenuItem(TagShare, menu)) {
        // The desktop offers no sharing services: the submenu stays empty.
        menu->clear();
        return;
    }
    QAction* open = ItemWithTag(menu, TagOpen);
    if (!row) {
        if (open) open->setIcon(QIcon());
        return;
    }
    iOutline->DeselectAll();
    int side = ClickedSide();
    // A click in the middle column of a one-sided row is narrowed to the side that exists, for
    // both the arrow image and the validation.
    if (side == SideBoth && row->iState == ITEM_RIGHT_ONLY) side = SideRight;
    if (side == SideBoth && row->iState == ITEM_LEFT_ONLY) side = SideLeft;
    iMenuForSize = side;
    const QString image = side == SideLeft    ? QStringLiteral("leftArrow")
                          : side == SideRight ? QStringLiteral("rightArrow")
                                              : QStringLiteral("bothArrow");
    if (open) open->setIcon(QIcon(ImageNamed(image)));
}

bool PallonModule::validateMenuItem(const QAction* item) const
{
    const NItem* row = iOutline ? iOutline->ItemAtRow(iOutline->ClickedRow()) : nullptr;
    if (!row || iMenuForSize == 0) return false;
    const int tag = item->data().toInt();
    // Comparing needs both sides whichever was clicked, so it is decided before the side tests:
    // two different existing paths, both folders or both not, and no run going on.
    if (tag == TagCompare) {
        const QString left = row->PathForSide(SideLeft), right = row->PathForSide(SideRight);
        return !left.isEmpty() && !right.isEmpty() && left != right && !Comparing() && Exists(left) &&
               Exists(right) && IsFolder(left) == IsFolder(right);
    }
    // A one-sided row has nothing to act on when its empty side was clicked.
    if (row->iState == ITEM_LEFT_ONLY && iMenuForSize == SideRight) return false;
    if (row->iState == ITEM_RIGHT_ONLY && iMenuForSize == SideLeft) return false;
    return true;
}

// Runs the entry on the clicked side or on both, and after a move to the trash brings the row, its
// marks and its ancestors' lists in line with the disk.
void PallonModule::MenuAction(int tag)
{
    NItem* row = iOutline ? iOutline->ItemAtRow(iOutline->ClickedRow()) : nullptr;
    if (!row) return;
    // This is the raw side, not the narrowed iMenuForSize, so a middle click on a one-sided row
    // still means both. RowPaths then gives one path twice, and the duplicate tests below keep the
    // action from running twice.
    const int side = ClickedSide();
    const QString path1 = row->PathForSide(SideLeft), path2 = row->PathForSide(SideRight);
    if (tag == TagCompare && !path1.isEmpty() && !path2.isEmpty() && path1 != path2) {
        CompareItem1(path1, path2);
        return;
    }
    const auto [left, right] = RowPaths(row);
    if (side == SideLeft) {
        MakeAction(tag, left);
    } else if (side == SideRight) {
        MakeAction(tag, right);
    } else if (tag == TagCopyPath) {
        // Both paths go in one call, because a second copy would replace the first on the
        // clipboard.
        CopyPaths(BothPaths(left, right));
    } else if (tag == TagReveal) {
        const QStringList paths = BothPaths(left, right);
        if (!paths.isEmpty()) PLFileManager::ShowItems(paths);
    } else if (tag == TagQuickLook) {
        if (!iQLPreview) return;
        iQLPreview->RemoveItems();
        for (const QString& path : BothPaths(left, right))
            iQLPreview->AddItem(path);
        iQLPreview->PreviewOpen(true);
    } else {
        MakeAction(tag, left);
        if (right != left) MakeAction(tag, right);
    }
    if (tag != TagTrash) return;

    // The row shows what is left of it.
    NItem* parent = row->iParent;
    if (parent) parent->iState = 0;
    // The disk is asked, using the row's own paths rather than the filled-in ones, so a file that
    // could not be moved keeps its side of the row.
    const bool hasLeft = Exists(path1), hasRight = Exists(path2);
    bool marksChanged = false;
    if (!hasLeft && !hasRight) {
        // The marks are dropped before the row leaves the list, while its subtree can still be
        // walked. The row is not used after the removal; only parent is.
        marksChanged = ForgetMarks(iMergeItems, row, true);
        if (parent && parent->Children()) parent->Children()->Remove(row);
    } else if (hasLeft != hasRight) {
        // A row with both sides whose right item went to the trash becomes ITEM_LEFT_ONLY here.
        const int state = hasLeft ? ITEM_LEFT_ONLY : ITEM_RIGHT_ONLY;
        if (row->iState != state) {
            row->iState = state;
            // Its children compared both sides: they are listed again from the side that is left.
            marksChanged = ForgetMarks(iMergeItems, row, false);
            row->TakeChildren();
        }
        // Asked only after the new state is stored, since the answer depends on it.
        if (MarkRefused(row)) {
            row->iCopyTo = 0;
            // ForgetMarks stands first in the expression: the other way round, an earlier change
            // would short-circuit the call and leave the row in iMergeItems.
            marksChanged = ForgetMarks(iMergeItems, row, true) || marksChanged;
        }
    }
    ForgetFilteredRows(parent);
    if (marksChanged) MergeItemsUpdated();
    emit OutlineReload();
}

void PallonModule::MakeAction(int tag, const QString& path)
{
    // Covers an empty path and an item that vanished while the menu was open.
    if (!Exists(path)) return;
    switch (tag) {
    case TagOpen:
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        break;
    case TagTrash:
        PLTrash::MoveToTrash(path);
        break;
    case TagProperties:
        PLFileManager::ShowItemProperties({path});
        break;
    case TagQuickLook:
        if (iQLPreview) iQLPreview->OpenPreviewforPath(path, true);
        break;
    case TagReveal:
        PLFileManager::ShowItems({path});
        break;
    case TagCopyPath:
        CopyPaths({path});
        break;
    // The compare and share tags end here without effect, for instance a comparison of a row that
    // lacks one side.
    default:
        break;
    }
}

// Repeats the tests of the menu validation, because a run may have started or a file gone since
// the menu opened. Without a hook nothing happens.
void PallonModule::CompareItem1(const QString& path1, const QString& path2)
{
    if (Comparing() || !Exists(path1) || !Exists(path2) || IsFolder(path1) != IsFolder(path2)) return;
    if (iNewDocumentHook) iNewDocumentHook(path1, path2);
}

// Uses the first selected row only. True means that a row was found, not that its files exist: a
// path that is gone comes back empty. On false the outputs are untouched, and either pointer may
// be null.
bool PallonModule::SelectedRowPath(QString* path1, QString* path2) const
{
    const QList<int> rows = iOutline ? iOutline->SelectedRows() : QList<int>();
    const NItem* row = rows.isEmpty() ? nullptr : iOutline->ItemAtRow(rows.first());
    if (!row) return false;
    const auto [left, right] = RowPaths(row);
    if (path1) *path1 = Exists(left) ? left : QString();
    if (path2) *path2 = Exists(right) ? right : QString();
    return true;
}

// Works on the selection, where the menu works on the clicked row. A one-sided row yields the same
// path twice, so the right one is added only when it differs.
void PallonModule::SpacePressed()
{
    QString left, right;
    if (!iQLPreview || !SelectedRowPath(&left, &right)) return;
    iQLPreview->RemoveItems();
    if (!left.isEmpty()) iQLPreview->AddItem(left);
    if (!right.isEmpty() && right != left) iQLPreview->AddItem(right);
    iQLPreview->PreviewOpen(true);
}
