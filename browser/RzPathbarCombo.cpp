// The path selector's helpers of the window: the computer and root items,
// folders inside an archive, reading and trimming the entries, and the
// two display styles.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>

#include "browser/NFileBrowser.h"
#include "browser/RzPathbar.h"
#include "platform/foundation/Localization.h"
#include "services/NAppHelp.h"
#include "services/NPrefs.h"

namespace {

QColor PackedColor()
{
    const NColor c = NPrefs::Shared() ? NPrefs::Shared()->PackedColor() : NColor{0.5, 0.2, 0.6, 1};
    return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                            static_cast<float>(c.a));
}

// The pointer leads into the variant's own storage, so it must not outlive or survive a change of
// that variant. Null for remote path texts and for entries without a folder.
const NSpec* SpecOf(const QVariant& object)
{
    return object.typeId() == qMetaTypeId<NSpec>() ? static_cast<const NSpec*>(object.constData()) : nullptr;
}

} // namespace

// The title follows the style at the time of building; setPathStyle does not rebuild it, so an
// existing item keeps its title until the entries are set again.
RzPathbarComponentCell RzPathbar::ComputerCell() const
{
    RzPathbarComponentCell computer;
    computer.title = iStyle == 2 ? QString::fromStdString(PLocalization::LookupUTF8("MsgDisksView"))
                                 : QString::fromStdString(NAppHelp::ComputerName());
    computer.image1 = QFileIconProvider().icon(QFileIconProvider::Computer);
    return computer;
}

void RzPathbar::SetEntries(std::vector<RzPathbarComponentCell> deepestFirst, int selected)
{
    setPathComponentCells(std::vector<RzPathbarComponentCell>(deepestFirst.rbegin(), deepestFirst.rend()));
    // Must come after the cells are set, because that clears the combo. An index past the end,
    // including 0 for an empty list, becomes -1, no selection.
    iCombo->setCurrentIndex(selected < iCombo->count() ? selected : -1);
}

void RzPathbar::SetComputerItemInCombo(bool select)
{
    // In style 2 without select the pop-up is left with no current item; in other styles the item
    // is selected regardless.
    SetEntries({ComputerCell()}, select || iStyle != 2 ? 0 : -1);
}

void RzPathbar::SetRootItemInCombo()
{
    SetEntries(
        {RzPathbarComponentCell{QStringLiteral("/"), NFileBrowser::FolderIcon(), QString(), false, {}, {}}},
        0);
}

// Puts the cell in front as the new deepest entry. It has no path of its own, so the bar stops
// holding a local folder open while such an entry is deepest.
bool RzPathbar::AddZipFolderToCombo(const QString& title, const QByteArray& innerPath,
                                    const QString& iconPath)
{
    RzPathbarComponentCell cell;
    cell.title = title;
    cell.object = QVariant::fromValue(NSpec{QString(), innerPath});
    cell.color = PackedColor();
    const QIcon icon = iconPath.isEmpty() || !QFileInfo::exists(iconPath) ? QIcon() : QIcon(iconPath);
    cell.image1 = icon.isNull() ? NFileBrowser::FolderIcon() : icon;
    std::vector<RzPathbarComponentCell> entries = iMenuCells;
    entries.insert(entries.begin(), cell);
    SetEntries(std::move(entries), 0);
    return true;
}

// "/data/a.zip" with "x/y/" gives the entries of "/data", then "a.zip" with an empty inner path,
// "x" with "x/" and "y" with "x/y/". Each step adds below the previous one, so the order must run
// from the root down.
void RzPathbar::FillZipFolderInCombo(const QString& archivePath, const QByteArray& innerPath,
                                     const QString& iconPath)
{
    const QFileInfo archive(archivePath);
    SetLocalPath(archive.path());
    AddZipFolderToCombo(archive.fileName(), QByteArray(), iconPath);
    QByteArray inner = innerPath;
    if (inner.endsWith('/')) inner.chop(1);
    if (inner.isEmpty()) return;
    // The inner path is kept whole however long it is.
    QByteArray accumulated;
    for (const QByteArray& part : inner.split('/')) {
        if (part.isEmpty()) continue;
        if (!accumulated.isEmpty()) accumulated += '/';
        accumulated += part;
        AddZipFolderToCombo(QString::fromUtf8(part), accumulated + '/', QString());
    }
}

QString RzPathbar::EntryTitle(int index) const
{
    return index >= 0 && index < EntryCount() ? iMenuCells[static_cast<size_t>(index)].title : QString();
}

QVariant RzPathbar::EntryObject(int index) const
{
    return index >= 0 && index < EntryCount() ? iMenuCells[static_cast<size_t>(index)].object : QVariant();
}

// The title is that of the folder being left, while the result is the object of its parent, entry
// 1. A local folder is named by the last part of its path; "/" has no file name, so there, as for
// remote and archive entries, the entry's title serves.
QVariant RzPathbar::GetUpFolderFromCombo(QString* title) const
{
    if (EntryCount() < 2) return QVariant();
    if (title) {
        const NSpec* spec = SpecOf(iMenuCells.front().object);
        *title = spec && !spec->iPath.isEmpty() && spec->iPath != QLatin1String("/")
                     ? QFileInfo(spec->iPath).fileName()
                     : iMenuCells.front().title;
    }
    return iMenuCells[1].object;
}

QVariant RzPathbar::GetSelectedFolderFromCombo(std::optional<QString>* title, int* levels) const
{
    // In the button styles a bar not clicked since its entries were set answers for the deepest
    // one.
    int chosen = iStyle == 2 ? iCombo->currentIndex() : (iClicked >= 0 ? iClicked : 0);
    if (chosen < 0 || chosen >= EntryCount()) chosen = -1;
    if (levels) *levels = chosen;
    // For entries c, b, a, deepest first, choosing a gives levels 2 and title "b". Without a valid
    // choice levels is -1, the title is none and the folder an empty variant.
    if (title) *title = chosen > 0 ? std::optional<QString>(EntryTitle(chosen - 1)) : std::nullopt;
    return EntryObject(chosen);
}

void RzPathbar::RemoveLastFolderFromCombo()
{
    // Style 2 keeps its last entry; the other styles may end up with none.
    if (iMenuCells.empty() || (iStyle == 2 && iMenuCells.size() < 2)) return;
    SetEntries(std::vector<RzPathbarComponentCell>(iMenuCells.begin() + 1, iMenuCells.end()), 0);
}

void RzPathbar::RemoveLastFoldersFromCombo(int count)
{
    if (count <= 0) return;
    const size_t n = static_cast<size_t>(count);
    // With three entries and a count of five, the button styles change nothing, while style 2
    // drops all three.
    if (iStyle != 2 && iMenuCells.size() < n) return;
    const size_t dropped = std::min(n, iMenuCells.size());
    SetEntries(std::vector<RzPathbarComponentCell>(iMenuCells.begin() + static_cast<std::ptrdiff_t>(dropped),
                                                   iMenuCells.end()),
               0);
}

QString RzPathbar::GetZipPathFromCombo(const QString& archiveName) const
{
    if (iMenuCells.empty()) return QString();
    const NSpec* current = SpecOf(iMenuCells.front().object);
    if (!current || !current->InArchive()) return QString();
    // Walks towards the root to the nearest entry outside the archive, passing over entries that
    // carry no NSpec. "/data", "a.zip" and "x/y/" give "/data/a.zip/x/y/". The three-argument
    // arg() replaces in one pass, so a "%2" within a folder name stays as it is.
    for (size_t i = 1; i < iMenuCells.size(); ++i)
        if (const NSpec* spec = SpecOf(iMenuCells[i].object); spec && !spec->InArchive())
            return QStringLiteral("%1/%2/%3")
                .arg(spec->iPath, archiveName, QString::fromUtf8(current->iZipPath));
    return QString();
}

// Compares titles alone, so equal names under different parents match. A count of 0 is true; a
// negative one, or one beyond either bar's entries, is false.
bool RzPathbar::HasComboTheSameSubfolders(int count, const RzPathbar& a, const RzPathbar& b)
{
    if (count < 0 || a.EntryCount() < count || b.EntryCount() < count) return false;
    for (int i = 0; i < count; ++i)
        if (a.EntryTitle(i) != b.EntryTitle(i)) return false;
    return true;
}

// Read in the constructor, so a change leaves existing bars as they are.
int RzPathbar::sDefaultStyle = 0;

void RzPathbar::contextMenuEvent(QContextMenuEvent* event)
{
    if (iMenu) iMenu->popup(event->globalPos());
}

// Changes visibility alone and keeps entries and selection. The layout's stretch has no widget and
// is skipped; buttons made later are hidden by Rebuild when the style is 2.
void RzPathbar::setPathStyle(int style)
{
    iStyle = style;
    const bool popup = style == 2;
    iCombo->setVisible(popup);
    for (int i = 0; i < iLayout->count(); ++i)
        if (QWidget* cell = iLayout->itemAt(i)->widget()) cell->setVisible(!popup);
}
