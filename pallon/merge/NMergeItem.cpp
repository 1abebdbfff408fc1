/*
 * Turns a marked node into a self-contained row of the merge sheet. MergeItemWithNItem copies
 * action, state and paths out of the node, splits each path into folder and name against the
 * module's two roots, then picks the icons and a tinted action image. Node and module must both be
 * non-null. The icon cache is shared by the rows and has no lock, which ties row building to the
 * main thread.
 */
#include "NMergeItem.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

#include "NItem.h"
#include "PallonModule.h"

namespace {

// The folder of the path relative to the root ("" at the top); the path's
// own folder when it does not lie below the root.
QString RelativeFolder(const QString& path, const QString& root)
{
    QString rel = path;
    // The closing slash keeps siblings out: with root /a, /ab/c.txt does not count as below it,
    // while /a/b/c.txt becomes b/c.txt and yields b.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!root.isEmpty() && path.startsWith(prefix)) rel = path.mid(prefix.size());
    const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : rel.left(slash);
}

// File icons by kind: one icon for each kind of entry, made on first use
// (main thread only).
QIcon IconOf(const QString& path)
{
    static QFileIconProvider provider;
    static QMimeDatabase mimes;
    static QHash<QString, QIcon> icons;
    const QFileInfo info(path);
    // Links are tested first because isDir() follows them, and their own key keeps them from
    // sharing an icon with plain files of the same type. Plain files are typed by name alone,
    // without being read.
    const QString kind = info.isSymLink() ? QStringLiteral("link:") + mimes.mimeTypeForFile(info).name()
                         : info.isDir()   ? QStringLiteral("inode/directory")
                                          : mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension).name();
    auto found = icons.constFind(kind);
    if (found == icons.constEnd()) found = icons.insert(kind, provider.icon(info));
    return *found;
}

QColor ActionColor(bool toMissing, bool dark)
{
    if (toMissing) return dark ? QColor::fromRgbF(0, 0.6f, 1.0f) : QColor::fromRgbF(0.5f, 0.5f, 1.0f);
    return dark ? QColor::fromRgbF(1.0f, 0.1f, 0.5f) : QColor::fromRgbF(0.9f, 0.4f, 0.4f);
}

} // namespace

std::unique_ptr<NMergeItem> NMergeItem::MergeItemWithNItem(NItem* item, PallonModule* module)
{
    auto row = std::make_unique<NMergeItem>();
    row->iItem = item;
    row->iAction = item->iCopyTo;
    row->iState = item->iState;
    row->iName = item->iName;
    const bool rightOnly = item->iState == ITEM_RIGHT_ONLY, leftOnly = item->iState == ITEM_LEFT_ONLY;
    row->iPathL = item->PathForSide(SideLeft);
    row->iPathR = item->PathForSide(SideRight);

    PLMergeName left, right;
    if (!rightOnly) left.name = item->iName2.isEmpty() ? item->iName : item->iName2;
    if (!leftOnly) right.name = item->iName;
    left.folder = RelativeFolder(row->iPathL, module->iLeftPathValue);
    right.folder = RelativeFolder(row->iPathR, module->iRightPathValue);
    // A deletion fills only the side that loses its entry; the other side's name and icon stay
    // unset.
    if (row->iAction != DELETE_RIGHT) {
        row->iANameL = left;
        if (!rightOnly) row->iImageL = IconOf(row->iPathL);
    }
    if (row->iAction != DELETE_LEFT) {
        row->iANameR = right;
        if (!leftOnly) row->iImageR = IconOf(row->iPathR);
    }

    const int action = row->iAction;
    const QString image = action == DELETE_RIGHT || action == DELETE_LEFT ? QStringLiteral("mergeDelete")
                          : action == COPY_RIGHT_TO_LEFT                  ? QStringLiteral("mergeLeft")
                                                                          : QStringLiteral("mergeRight");
    // Copying a left-only node to the right creates an entry and gets the bluish colour;
    // overwriting and deleting get the reddish one.
    const bool toMissing =
        (action == COPY_LEFT_TO_RIGHT && leftOnly) || (action == COPY_RIGHT_TO_LEFT && rightOnly);
    row->iActionImg = PallonModule::TintedImage(module->ImageNamed(image),
                                                ActionColor(toMissing, PallonModule::DarkModeQuick()));
    return row;
}
