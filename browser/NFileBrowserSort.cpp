// The pane's order of rows, its name filter, its columns, and the texts of
// the date and kind columns and the icons of entries.
#include <QDateTime>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QMimeDatabase>
#include <algorithm>
#include <string>

#include "services/NPrefs.h"
#include "browser/NBrowserModel.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "localtools/NMacFS.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"

using tarvo::foundation::UserDefaults;

namespace {
bool IsUpEntry(const NFileBrowserRow* row)
{
    return row->iName == QLatin1String("..");
}

// A package folder counts as a file here: it keeps both bits under the mask and so differs from
// WENX_ATTR_FOLDER alone. The row must have a record.
bool IsPlainFolder(const NFileBrowserRow* row)
{
    return (row->iItemID()->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_PACKAGE)) == WENX_ATTR_FOLDER;
}

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// The case-insensitive order of QString::compare: each UTF-16 unit folded
// (a low surrogate as the folded code point of its pair), compared unit by
// unit, then by length. Folding every name once before a sort gives the
// same order as folding both names in every comparison.
std::u32string FoldedKey(const QString& name)
{
    // One key element stands for one UTF-16 unit, surrogates included, so a key is as long as its
    // name and "ab" sorts before "abc".
    std::u32string key;
    key.resize(static_cast<size_t>(name.size()));
    const char16_t* units = reinterpret_cast<const char16_t*>(name.utf16());
    char32_t last = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char32_t unit = units[i];
        char32_t ucs4 = unit;
        if (QChar::isLowSurrogate(ucs4) && QChar::isHighSurrogate(last))
            ucs4 = QChar::surrogateToUcs4(static_cast<char16_t>(last), static_cast<char16_t>(ucs4));
        // The unfolded unit is kept, because the next round needs the raw high surrogate to join a
        // pair.
        last = unit;
        key[static_cast<size_t>(i)] =
            unit < 0x80 ? (unit >= 'A' && unit <= 'Z' ? unit + 32 : unit) : QChar::toCaseFolded(ucs4);
    }
    return key;
}

// keyX and keyY are the folded names, or null to fold them here.
int CompareNames(const NFileBrowserRow* x, const NFileBrowserRow* y, bool caseSensitive,
                 const std::u32string* keyX, const std::u32string* keyY)
{
    // A row without a name goes after the named ones, whichever way round
    // two rows are compared.
    const bool xEmpty = x->iName.isEmpty();
    const bool yEmpty = y->iName.isEmpty();
    if (xEmpty != yEmpty) return yEmpty ? -1 : 1;
    int result = 0;
    if (caseSensitive)
        result = x->iName.compare(y->iName, Qt::CaseSensitive);
    else if (keyX && keyY)
        result = keyX->compare(*keyY);
    else
        result = x->iName.compare(y->iName, Qt::CaseInsensitive);
    // Names that differ only in case are ordered by their exact form: "Readme" and "README" fold
    // alike, then 'E' (69) against 'e' (101) puts "README" first.
    if (result == 0 && !caseSensitive) result = x->iName.compare(y->iName, Qt::CaseSensitive);
    return Sign(result);
}

bool Pref(bool (NPrefs::*getter)() const, bool fallback)
{
    NPrefs* prefs = NPrefs::Shared();
    return prefs ? (prefs->*getter)() : fallback;
}
} // namespace

// Rules: ".." first, then (optionally) folders before files, both before the
// order is reversed; then the sort column. Ties of every column fall through
// to the name, and names equal without regard to case to their exact form,
// so that the order is total and a stable sort gives the same rows in the
// same order on every refresh.
int NFileBrowser::Compare(const NFileBrowserRow* a, const NFileBrowserRow* b, const SortContext& ctx)
{
    return CompareKeyed(a, b, nullptr, nullptr, ctx);
}

// The first rule that tells the rows apart decides. The keys only spare the folding, and they must
// belong to a and b in that order, since they are swapped together with the rows.
int NFileBrowser::CompareKeyed(const NFileBrowserRow* a, const NFileBrowserRow* b, const std::u32string* keyA,
                               const std::u32string* keyB, const SortContext& ctx)
{
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    if (IsUpEntry(a)) return IsUpEntry(b) ? 0 : -1;
    if (IsUpEntry(b)) return 1;
    if (ctx.folderFirst && a->iItemID() && b->iItemID()) {
        const bool fa = IsPlainFolder(a);
        const bool fb = IsPlainFolder(b);
        if (fa != fb) return fa ? -1 : 1;
    }
    // Descending order swaps the two sides instead of negating the result, so ties settled by name
    // are mirrored too. When names decide, a row without a name is last in ascending order and
    // first in its group in descending order.
    const NFileBrowserRow* x = ctx.descending ? b : a;
    const NFileBrowserRow* y = ctx.descending ? a : b;
    const std::u32string* keyX = ctx.descending ? keyB : keyA;
    const std::u32string* keyY = ctx.descending ? keyA : keyB;
    const FileInfoClass* rx = x->iItemID();
    const FileInfoClass* ry = y->iItemID();
    int result = 0;
    switch (ctx.column) {
    case 2:
        if (rx && ry && rx->iSize != ry->iSize) result = rx->iSize < ry->iSize ? -1 : 1;
        break;
    case 3:
        if (rx && ry) {
            const int64_t tx = UnixSecondsFromUTCDateTime(rx->iTime);
            const int64_t ty = UnixSecondsFromUTCDateTime(ry->iTime);
            if (tx != ty)
                result = tx < ty ? -1 : 1;
            else if (rx->iTime.fraction != ry->iTime.fraction)
                result = rx->iTime.fraction < ry->iTime.fraction ? -1 : 1;
        }
        break;
    case 4:
        // The kind text is filled in by the first comparison that needs it, hence the cast;
        // iKindSet makes later comparisons reuse it.
        PrepareItemKind(const_cast<NFileBrowserRow*>(x), ctx.kind);
        PrepareItemKind(const_cast<NFileBrowserRow*>(y), ctx.kind);
        result = Sign(x->iKind.compare(y->iKind, Qt::CaseInsensitive));
        break;
    case 5:
        result = Sign(x->iAttr.compare(y->iAttr, Qt::CaseInsensitive));
        break;
    default:
        break;
    }
    return result != 0 ? result : CompareNames(x, y, ctx.caseSensitive, keyX, keyY);
}

// The preferences are read once per sort, so that every comparison in it follows the same rules,
// as stable_sort requires.
NFileBrowser::SortContext NFileBrowser::MakeSortContext() const
{
    SortContext ctx;
    ctx.descending = iSortDescending;
    ctx.folderFirst = Pref(&NPrefs::FolderFirst, true);
    ctx.caseSensitive = Pref(&NPrefs::CaseComp, false);
    ctx.column = iSortingColumn;
    ctx.kind = iType;
    return ctx;
}

namespace {
// A row with what its comparisons read, gathered once before a sort.
struct KeyedRow {
    std::u32string key; // the folded name
    NRowPtr row;
    int rank = 0; // no row, "..", (folders,) the rest
    bool emptyName = false;
};

// Compare's order for the name column without regard to case, when every row
// has a record.
bool KeyedNameLess(const KeyedRow& a, const KeyedRow& b, bool descending)
{
    if (a.rank != b.rank) return a.rank < b.rank;
    // Rows of rank 0 and 1 tie among themselves: a null row has no name to read, and CompareKeyed
    // also calls two ".." rows equal.
    if (a.rank < 2) return false;
    const KeyedRow& x = descending ? b : a;
    const KeyedRow& y = descending ? a : b;
    if (x.emptyName != y.emptyName) return y.emptyName;
    int result = x.key.compare(y.key);
    if (result == 0) result = x.row->iName.compare(y.row->iName, Qt::CaseSensitive);
    return result < 0;
}
} // namespace

// Each name is folded once, not in every comparison; for the name column the
// comparisons read only what was gathered.
void NFileBrowser::SortArray(NRowArray& rows)
{
    const SortContext ctx = MakeSortContext();
    if (ctx.caseSensitive) {
        std::stable_sort(rows.begin(), rows.end(), [&ctx](const NRowPtr& a, const NRowPtr& b) {
            return Compare(a.get(), b.get(), ctx) < 0;
        });
        return;
    }
    std::vector<KeyedRow> keyed;
    keyed.reserve(rows.size());
    bool allRecords = true;
    for (NRowPtr& row : rows) {
        KeyedRow item;
        if (row) {
            item.key = FoldedKey(row->iName);
            item.emptyName = row->iName.isEmpty();
            // A null row does not clear the flag, because its rank of 0 settles it before a record
            // would be read.
            allRecords = allRecords && row->iItemID();
            // With folders first, "..", a folder and a file get 1, 2 and 3; otherwise the folder
            // and the file share 2 and only their names order them.
            if (IsUpEntry(row.get()))
                item.rank = 1;
            else if (ctx.folderFirst && row->iItemID() && IsPlainFolder(row.get()))
                item.rank = 2;
            else
                item.rank = ctx.folderFirst ? 3 : 2;
        }
        // The pointer is moved after the last read of row; the slots of rows stay empty until the
        // final loop refills them.
        item.row = std::move(row);
        keyed.push_back(std::move(item));
    }
    // These are the columns that the switch in CompareKeyed leaves to its default; a case added
    // there must be excluded here.
    const bool nameColumn = ctx.column < 2 || ctx.column > 5;
    // CompareKeyed skips the folder rule for a pair that lacks a record, which a fixed rank cannot
    // express, so one such row sends the whole sort to the general comparison.
    if (nameColumn && allRecords) {
        const bool descending = ctx.descending;
        std::stable_sort(keyed.begin(), keyed.end(), [descending](const KeyedRow& a, const KeyedRow& b) {
            return KeyedNameLess(a, b, descending);
        });
    } else {
        std::stable_sort(keyed.begin(), keyed.end(), [&ctx](const KeyedRow& a, const KeyedRow& b) {
            return CompareKeyed(a.row.get(), b.row.get(), &a.key, &b.key, ctx) < 0;
        });
    }
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = std::move(keyed[i].row);
}

void NFileBrowser::ReSortWithoutStoringSel()
{
    // SortArray reorders the array in place, so a holder of the same array sees the new order too.
    ChangeRows([this] { SortArray(*iNodes); });
}

void NFileBrowser::setIFilterString(const std::optional<QString>& text)
{
    const QString value = text.value_or(QString());
    // No text and an empty text are treated alike, and an unchanged filter leaves the selection
    // and the scroll position alone.
    if (value == iFilter) return;
    // The selection is saved before the rows change and restored last, when the new set of rows is
    // in place.
    SaveSelectionInternally();
    ChangeRows([&] { iFilter = value; });
    iScrollPoint.setY(0);
    RestoreSelectionInternally();
}

void NFileBrowser::SetNewColumnsViewAndFit(bool fit)
{
    if (!iBrowser2) return;
    NPrefs* prefs = NPrefs::Shared();
    const bool l = iLeftSide;
    auto pref = [prefs](bool (NPrefs::*left)() const, bool (NPrefs::*right)() const, bool isLeft) {
        return prefs ? (prefs->*(isLeft ? left : right))() : true;
    };
    // Indexed by header section, so kColumnCount must not exceed 5. Without preferences every
    // column is shown.
    const bool show[5] = {
        true,
        pref(&NPrefs::Col2, &NPrefs::Col2R, l),
        pref(&NPrefs::Col3Time, &NPrefs::Col3TimeR, l) || pref(&NPrefs::Col3Date, &NPrefs::Col3DateR, l),
        pref(&NPrefs::Col4, &NPrefs::Col4R, l),
        pref(&NPrefs::Col5, &NPrefs::Col5R, l),
    };
    QHeaderView* header = iBrowser2->header();
    bool changed = false;
    for (int i = 1; i < kColumnCount; ++i) {
        if (header->isSectionHidden(i) == !show[i]) continue;
        header->setSectionHidden(i, !show[i]);
        changed = true;
        // A size column shown again goes to the second place from wherever it stood; moveSection
        // takes visual positions, not section numbers.
        if (show[i] && i == 1) header->moveSection(header->visualIndex(1), 1);
    }
    // Needed even when no section changed: switching between date and time alters the cell texts
    // while the column stays shown.
    UpdateColumnsInfo();
    // Fitting only after a real change keeps the column widths the user has set.
    if (changed && fit)
        for (int i = 0; i < kColumnCount; ++i)
            iBrowser2->resizeColumnToContents(i);
}

void NFileBrowser::UpdateColumnsInfo()
{
    // Find panes show date and time whatever the preferences say. A type in neither group keeps
    // its flags, as does an ordinary pane without preferences.
    if (iType == BT_REMOTE_FIND || iType == BT_LOCAL_FIND) {
        iCol3Time = iCol3Date = true;
    } else if (iType == BT_REMOTE || iType == BT_LOCAL) {
        NPrefs* prefs = NPrefs::Shared();
        if (prefs) {
            iCol3Time = iLeftSide ? prefs->Col3Time() : prefs->Col3TimeR();
            iCol3Date = iLeftSide ? prefs->Col3Date() : prefs->Col3DateR();
            iSeconds = iLeftSide ? prefs->Seconds() : prefs->SecondsR();
        }
    }
    iRelativeDates = UserDefaults::Standard().Bool("brwsRelativeDates", false);
}

void NFileBrowser::SetDateColumn(int32_t type)
{
    // Types other than 0 and 1 leave the header text as it is but are still stored.
    if (iModel && (type == 0 || type == 1))
        iModel->SetDateHeader(
            QString::fromStdString(PLocalization::LookupUTF8(type == 0 ? "Date" : "DiscUsed")));
    iDateColumnType = type;
}

QString NFileBrowser::ConvertDateTime(const UTCDateTime& time) const
{
    if ((!iCol3Date && !iCol3Time) || (time.highSeconds == 0 && time.lowSeconds == 0)) return QString();
    const QDateTime when = QDateTime::fromSecsSinceEpoch(UnixSecondsFromUTCDateTime(time));
    const QString timeFormat = iSeconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    if (!iCol3Date) return when.toString(timeFormat);
    // An empty relative day falls back to the numeric date. With both parts on and seconds off,
    // 14:07:09 today gives the relative day, a space and 14:07.
    const QString date = iRelativeDates ? NMacFS::RelativeDay(when.date()) : QString();
    const QString day = date.isEmpty() ? when.toString(QStringLiteral("yyyy-MM-dd")) : date;
    return iCol3Time ? day + ' ' + when.toString(timeFormat) : day;
}

QString NFileBrowser::ConvertDateTimeFull(const UTCDateTime& time)
{
    if (time.IsZero()) return QStringLiteral("-");
    return QDateTime::fromSecsSinceEpoch(UnixSecondsFromUTCDateTime(time))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void NFileBrowser::PrepareItemKind(NFileBrowserRow* row, int32_t kind)
{
    if (!row || row->iKindSet) return;
    // Set before the lookup, so a row whose kind cannot be found is not looked up again.
    row->iKindSet = true;
    if (IsUpEntry(row)) {
        row->iKind.clear();
        return;
    }
    const FileInfoClass* record = row->iItemID();
    if (record && (record->iAttrib & WENX_ATTR_FOLDER)) {
        row->iKind = QString::fromStdString(PLocalization::LookupUTF8("BFolder"));
        return;
    }
    static QHash<QString, QString> kinds; // by extension
    const QString suffix = QFileInfo(row->iName).suffix().toLower();
    if (!suffix.isEmpty()) {
        auto it = kinds.find(suffix);
        if (it == kinds.end()) {
            static QMimeDatabase db;
            const QMimeType type = db.mimeTypeForFile(row->iName, QMimeDatabase::MatchExtension);
            // An unknown extension is stored as an empty text, so the database is asked about it
            // only once.
            it = kinds.insert(suffix, type.isDefault() ? QString() : type.comment());
        }
        row->iKind = *it;
    }
    // The last resort, for local panes only, where the path can be opened: without MatchExtension
    // the database may read the file's content.
    if (row->iKind.isEmpty() && kind == BT_LOCAL && record && record->iPath.Value) {
        static QMimeDatabase db;
        const QMimeType type = db.mimeTypeForFile(QString::fromUtf8(record->iPath.Value));
        if (!type.isDefault()) row->iKind = type.comment();
    }
}

QIcon NFileBrowser::FolderIcon()
{
    // Built on the first call, which must come after the application object exists; later calls
    // share it.
    static const QIcon icon = QFileIconProvider().icon(QFileIconProvider::Folder);
    return icon;
}

QIcon NFileBrowser::DocumentIcon()
{
    static const QIcon icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon;
}

QIcon NFileBrowser::GetRemoteIcon(const FileInfoClass* record)
{
    if (!record) return QIcon();
    if (record->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_BUCKET)) return FolderIcon();
    static QHash<QString, QIcon> icons; // by extension
    const QString suffix =
        QFileInfo(QString::fromStdU16String(record->DisplayName().Text())).suffix().toLower();
    if (suffix.isEmpty()) return DocumentIcon();
    auto it = icons.find(suffix);
    if (it == icons.end()) {
        static QMimeDatabase db;
        // The made-up name lets nothing but the extension count: "Photo.JPG" is looked up as
        // "x.jpg", and the icon serves later files with that suffix.
        const QMimeType type =
            db.mimeTypeForFile(QStringLiteral("x.") + suffix, QMimeDatabase::MatchExtension);
        // The theme is tried with the exact icon name, then the generic one; if both are missing,
        // the plain document icon is stored instead.
        QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        it = icons.insert(suffix, icon.isNull() ? DocumentIcon() : icon);
    }
    return *it;
}

bool NFileBrowser::Perm() const
{
    NPrefs* prefs = NPrefs::Shared();
    return prefs ? (iLeftSide ? prefs->Col5() : prefs->Col5R()) : false;
}

bool NFileBrowser::RestoreLayoutWithPrefix(const std::string& prefix, size_t tabIndex)
{
    // The base class runs first in every case; only when it answers false does a right pane get a
    // first column 230 pixels wide. The caller gets true either way.
    if (!NBrowser::RestoreLayoutWithPrefix(prefix, tabIndex) && !iLeftSide && iBrowser2)
        iBrowser2->header()->resizeSection(0, 230);
    return true;
}

bool NFileBrowser::ChosenFont(std::string& family, double& size) const
{
    const NPrefs* prefs = NPrefs::Shared();
    // On false, family and size keep the values the caller gave them.
    if (prefs == nullptr) return false;
    const NFont font = iLeftSide ? prefs->LBrwsFont() : prefs->RBrwsFont();
    family = font.iName;
    size = font.iSize;
    return true;
}
