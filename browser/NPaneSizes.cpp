// Folder sizes in a pane's rows: sizes the document counted or the server
// reported, written into the shown rows, and the sums of loaded folders.
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NPaneDelegate.h"
#include "engine/FileInfoClass.h"
#include "NFormat.h"

namespace {

// The text of a row whose size is unknown. ChangeSizeItem writes it when a count can't be read,
// and UpdateFolderSize refuses to sum a folder holding such a child.
constexpr const char* kNotCounted = "-";

} // namespace

// Adds up the record sizes of the direct children, so nested folders must have their own sums
// first. Children of 100 and 250 bytes give 350.
bool NFileBrowser::UpdateFolderSize(NFileBrowserRow* row)
{
    if (row == nullptr) return false;
    uint64_t sum = 0;
    if (NRowArray* children = row->LoadedChildren()) {
        for (const NRowPtr& child : *children) {
            // Leaves before anything is written, so the folder keeps its old size rather than
            // showing a partial sum.
            if (child->iSize == QLatin1String(kNotCounted) || child->iItemID() == nullptr) return false;
            sum += child->iItemID()->iSize;
        }
    }
    if (FileInfoClass* record = row->iItemID()) record->iSize = sum;
    row->iSize = ConvertSize(sum);
    return true;
}

void NFileBrowser::UpdateParentFoldersSize(NFileBrowserRow* row)
{
    for (NFileBrowserRow* parent = row != nullptr ? row->pParent : nullptr;
         parent != nullptr && parent != RootRow(); parent = parent->pParent) {
        // A folder without a sum makes every folder above it unknown too, so the walk upwards ends
        // here.
        if (!UpdateFolderSize(parent)) return;
    }
}

void NFileBrowser::ChangeSizeOfItem(NFileBrowserRow* row, uint64_t size, int64_t index)
{
    if (row == nullptr) return;
    row->iSize = ConvertSize(size);
    if (FileInfoClass* record = row->iItemID()) record->iSize = size;
    // A negative index asks for a lookup by path. The size is already stored by then, so a row not
    // found in the view still keeps it.
    if (index < 0) index = GetRowIndexNamed(row->RelativePath());
    if (index < 0 || index == kNotFound) {
        SetPlacardInfo();
        return;
    }
    RefreshRow(index);
    SetPlacardInfo();
    const std::vector<int64_t> selected = SelectedRowIndexes();
    // The preview describes the selection, so it is refilled only when the changed row is part of
    // it.
    if (iDelegate != nullptr && std::find(selected.begin(), selected.end(), index) != selected.end())
        FillPreviewInfo();
}

bool NFileBrowser::ChangeSizeItem(const QString& relativePath, uint64_t size)
{
    NFileBrowserRow* row = GetRowNamed(relativePath);
    if (row == nullptr) return false;
    ChangeSizeOfItem(row, size, -1);
    return true;
}

bool NFileBrowser::ChangeSizeItem(const QString& relativePath, const char* text, bool isSize)
{
    NFileBrowserRow* row = GetRowNamed(relativePath);
    if (row == nullptr || text == nullptr) return false;
    uint64_t size = 0;
    if (isSize) {
        // This value stands for "nothing read" and is refused below even if the text spells it
        // out.
        unsigned long long counted = ~0ull;
        unsigned files = 0;
        unsigned folders = 0;
        char state = 'D';
        const int read = std::sscanf(text, "%llu %u %u %c", &counted, &files, &folders, &state);
        // sscanf accepts a leading sign or blank for %llu, so the first character must be a digit:
        // "-5" would otherwise wrap to a huge size.
        if (read >= 1 && counted != ~0ull && std::isdigit(static_cast<unsigned char>(text[0]))) {
            size = counted;
            // A lower-case fourth field marks a count still running: "2048 3 1 d" shows the size
            // with "~" in front, while "2048 3 1 D" or "2048" shows it plain.
            const bool running = read == 4 && std::islower(static_cast<unsigned char>(state));
            row->iSize = (running ? QStringLiteral("~") : QString()) + ConvertSize(size);
        } else {
            row->iSize = QLatin1String(kNotCounted);
        }
    } else {
        row->iSize = QString::fromLatin1(text);
        // A plain text replaces only what the row shows; the record's byte count is carried over.
        size = row->iItemID() != nullptr ? row->iItemID()->iSize : 0;
    }
    if (FileInfoClass* record = row->iItemID()) record->iSize = size;
    RefreshRowForObject(row);
    SetPlacardInfo();
    if (iDelegate != nullptr && SelectedRow() == row) FillPreviewInfo();
    return true;
}

bool NFileBrowser::ChangeSizeItemSign(const QString& relativePath, const QString& text)
{
    NFileBrowserRow* row = GetRowNamed(relativePath);
    if (row == nullptr) return false;
    row->iSize = text;
    // The text has no byte count behind it, so the row adds nothing to the placard's total.
    if (FileInfoClass* record = row->iItemID()) record->iSize = 0;
    RefreshRowForObject(row);
    if (iDelegate != nullptr && SelectedRow() == row) FillPreviewInfo();
    return true;
}

// ---- the counter list ----

bool NFileBrowser::CreateCounterList(size_t capacity)
{
    iCounterList = std::make_unique<QStringList>();
    iCounterList->reserve(static_cast<qsizetype>(capacity));
    iCounterPaths.clear();
    iCounterPaths.reserve(capacity);
    return iCounterList != nullptr;
}

// Item and path are appended together, so one index names the same entry in both lists. Before
// CreateCounterList the call does nothing.
void NFileBrowser::AddCounterListItem(const QString& item, const std::string& path)
{
    if (!iCounterList) return;
    iCounterList->append(item);
    iCounterPaths.push_back(path);
}

std::optional<QString> NFileBrowser::CounterListItem(size_t index) const
{
    if (!iCounterList || index >= static_cast<size_t>(iCounterList->size())) return std::nullopt;
    return iCounterList->at(static_cast<qsizetype>(index));
}

std::optional<std::string> NFileBrowser::CounterListPath(size_t index) const
{
    if (index >= iCounterPaths.size()) return std::nullopt;
    return iCounterPaths[index];
}

void NFileBrowser::RemoveCounterListItem()
{
    if (!iCounterList || iCounterList->isEmpty()) return;
    // The front entry leaves both lists at once; the entry at index 1 is then at 0 in each.
    iCounterList->removeFirst();
    iCounterPaths.erase(iCounterPaths.begin());
}

void NFileBrowser::StopCounterTimer()
{
    if (iCounterTimer) iCounterTimer->stop();
    iCounterTimer.reset();
    DisposeCounterList();
}
