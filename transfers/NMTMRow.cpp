/*
 * Keeps one transfer's state, the texts shown for it and its child rows. SetState is the centre:
 * it settles which state is stored, lets an Apply function write the texts, then passes the change
 * to the parent row and last to the delegate. Children come in two ways: a batch parent is given
 * rows through SetChildren and derives its state from theirs, while a group builds light rows from
 * its entry list on first need and marks them from the list its task hands back. Entry 0 of a
 * group's list is its base, so the items start at 1.
 */
#include "NMTMRow.h"

#include <QStringList>

#include <algorithm>

#include "FileInfoClass.h"
#include "KeyedArchive.h"
#include "Localization.h"
#include "NFtpTask.h"
#include "NFormat.h"
#include "Trash.h"

namespace {

// A localised pattern with "%@" places filled in order.
QString Fill(const char* key, const QStringList& args)
{
    // Each argument takes the first place still open. Arguments beyond the last place are dropped,
    // and places without an argument stay in the text.
    QString pattern = L(key);
    for (const QString& arg : args) {
        const int at = pattern.indexOf(QStringLiteral("%@"));
        if (at < 0) break;
        pattern.replace(at, 2, arg);
    }
    return pattern;
}

QString Size(uint64_t bytes)
{
    return ConvertSize(bytes);
}

// Ignores trailing slashes: "/pub/in/" gives "in". A path without a slash is returned whole, and
// "/" gives an empty string.
QString LastComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p.mid(p.lastIndexOf('/') + 1);
}

QString ParentFolder(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    const int slash = p.lastIndexOf('/');
    // Both "/a" (slash at 0) and "a" (no slash, -1) have the root as their parent; "/pub/a" gives
    // "/pub".
    return slash <= 0 ? QStringLiteral("/") : p.left(slash);
}

// Entry index of a list (a copy walks it; the list keeps its cursor).
FileInfoClass* EntryAt(const CFileInfoList* list, int32_t index)
{
    if (list == nullptr || index >= list->GetCount()) return nullptr;
    FileInfoClass* entry = nullptr;
    int32_t at = index;
    const_cast<CFileInfoList*>(list)->GetNext(&entry, &at);
    return entry;
}

} // namespace

// Packs the link as an array of file id, trigger id and folder. UnarchiveOFileLink reads the
// values by position, so the order and count must change in both functions together.
std::shared_ptr<void> ArchiveOFileLink(const NOFileLink& link)
{
    using tarvo::foundation::KeyedValue;
    std::string bytes;
    tarvo::foundation::KeyedArchive::Encode(
        KeyedValue::MakeArray({KeyedValue::Integer(link.fileId), KeyedValue::Integer(link.triggerId),
                               KeyedValue::String(link.folder)}),
        bytes);
    return tarvo::foundation::KeyedArchive::MakeArchivedData(std::move(bytes));
}

// Gives no link for an object that holds no archived data, does not decode, or is not exactly two
// numbers followed by a string.
std::optional<NOFileLink> UnarchiveOFileLink(const std::shared_ptr<void>& object)
{
    using tarvo::foundation::KeyedValue;
    const std::string* bytes = tarvo::foundation::KeyedArchive::ArchivedDataOf(object);
    if (bytes == nullptr) return std::nullopt;
    tarvo::foundation::KeyedArchive::Limits limits;
    limits.maxBytes = 64 * 1024;
    KeyedValue value;
    if (!tarvo::foundation::KeyedArchive::Decode(*bytes, limits, value)) return std::nullopt;
    const auto& items = value.AsItems();
    if (!value.Is(KeyedValue::Type::Array) || items.size() != 3 || !items[0].IsNumber() ||
        !items[1].IsNumber() || !items[2].Is(KeyedValue::Type::String))
        return std::nullopt;
    return NOFileLink{items[0].AsInt64(), items[1].AsInt64(), items[2].AsString()};
}

NMTMRow::NMTMRow(int32_t kind, const QString& name, uint64_t size, int32_t itemKind,
                 NMTMRowDelegate* delegate)
    : iKind(kind), iItemKind(itemKind), iDelegate(delegate)
{
    iRootLevel = itemKind == MTM_ITEM_PARENT;
    iTaskType = MTM_TASKTYPE_IDLE;
    SetName(name, size);
    // Starting from the question state lets SetState recognise the first step to waiting and leave
    // the dock alone. The name and size must be set before it, since the waiting text includes the
    // size.
    iState = MTM_ROW_QUESTION;
    SetState(MTM_ROW_WAIT);
}

NMTMRow::~NMTMRow() = default;

void NMTMRow::AppendTrace(const std::string& text)
{
    if (iItemKind > MTM_ITEM_GROUP) return;
    iTrace += text;
    // A row's trace keeps its last 256 KiB (trimmed now and then, not at
    // every line).
    constexpr size_t kLimit = 256 * 1024;
    // The text may grow to 512 KiB before it is cut back to 256 KiB, so the costly erase runs once
    // in many lines. The cut can fall inside a line.
    if (iTrace.size() > 2 * kLimit) iTrace.erase(0, iTrace.size() - kLimit);
}

// One failure does not stop the others. It sets iHaveErrors, which ApplyFinished reads, so this
// has to run before the row is set finished for the failure to count there.
void NMTMRow::TrashMovedSources(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        std::string why;
        if (!tarvo::foundation::MoveToTrash(path.c_str(), &why)) {
            AppendTrace("Could not move " + path + " to the Trash: " + why + "\n");
            iHaveErrors = true;
        }
    }
}

// The row works on its own copy of the list. With a null list the command becomes 0 and the
// earlier copy stays.
void NMTMRow::SetCommand(int32_t command, const CFileInfoList* list)
{
    iCommand = 0;
    if (list == nullptr) return;
    iParam = std::make_unique<CFileInfoList>(*list);
    iCommand = command;
}

void NMTMRow::SetFtpTask(std::unique_ptr<NFtpTask> task)
{
    iTask = std::move(task);
}

void NMTMRow::SetTaskType(int32_t type)
{
    if (type == iTaskType) return;
    iTaskType = type;
    if (iDelegate != nullptr) iDelegate->RefreshBrowsersFor(this);
}

// ------------------------------------------------------------ state

bool NMTMRow::SetState(int32_t state)
{
    const int32_t old = iState;
    const int32_t stored = StoredStateFor(old, state);
    // A negative answer means the row keeps its state. The result is then false only when the row
    // was already in the requested state.
    if (stored < 0) return old != state;
    iState = stored;
    // A group's child changes just its size text and reports its link at the end; the dock, the
    // parent and the pane refresh are left to the group itself.
    if (iItemKind == MTM_ITEM_CHILD) {
        SetChildState(stored);
        if (IsFinalRowState(stored)) ReportOFile(stored);
        return true;
    }
    if (iDelegate != nullptr && !(old == MTM_ROW_QUESTION && stored == MTM_ROW_WAIT))
        iDelegate->UpdateDock(stored == MTM_ROW_FINISHED || stored == MTM_ROW_ERROR);
    switch (stored) {
    case MTM_ROW_WAIT:
        ApplyWaiting();
        break;
    case MTM_ROW_CONNECT:
        if (iDelegate != nullptr) iDelegate->AddTransferRow(this);
        SetTaskType(MTM_TASKTYPE_PROGRESS);
        break;
    case MTM_ROW_QUESTION:
    case MTM_ROW_QUESTION2:
    case MTM_ROW_CANCELLING:
        if (iDelegate != nullptr) iDelegate->AddTransferRow(this);
        break;
    case MTM_ROW_TRANSFER:
        iTransImage = true;
        if (iDelegate != nullptr && iDelegate->AddTransferRow(this)) iCurrentSize = 0;
        // A skipped row stays skipped through the transfer state, so that a finish arriving later
        // still finds the old state skipped and shows it that way.
        if (old == MTM_ROW_SKIPPED) iState = MTM_ROW_SKIPPED;
        break;
    case MTM_ROW_COUNT:
        iTransImage = false;
        break;
    case MTM_ROW_FINISHED:
        ApplyFinished(old == MTM_ROW_SKIPPED);
        break;
    default:
        ApplyEnded(stored);
        break;
    }
    // Reads iState rather than stored, because the transfer and finished cases may have put the
    // skipped state back.
    pProgressIndeterminate = iState == MTM_ROW_CONNECT || iState == MTM_ROW_QUESTION ||
                             iState == MTM_ROW_QUESTION2 || iState == MTM_ROW_CANCELLING;
    // The parent computes its state from this row's, so iState must be final by now. RowEnded
    // comes last, when the texts and the parent are settled.
    if (iParent != nullptr) iParent->ChildStateHasChanged();
    if (iDelegate != nullptr) iDelegate->RefreshBrowsersFor(this);
    if (iDelegate != nullptr && IsFinalRowState(iState)) iDelegate->RowEnded(this);
    return true;
}

void NMTMRow::ApplyWaiting()
{
    iCurrentSize = 0;
    iCancelForAll = false;
    pProgress = 0;
    // A size of zero shows the waiting word alone; otherwise the total follows it after a dash.
    // The comparison is between formatted texts, not numbers.
    pSize = pSize1 == Size(0) ? L("TMSWait") : L("TMSWait") + QStringLiteral(" - ") + pSize1;
}

// With errors, the size and progress stay where the transfer left them: a 200-byte file that
// stopped at 50 shows 50. A group shows the sum of its children instead.
void NMTMRow::ApplyFinished(bool skippedBefore)
{
    if (!iHaveErrors) {
        iCurrentSize = iSizeVal;
        pProgress = 100;
    }
    if (iItemKind == MTM_ITEM_GROUP) {
        // While a group runs, pFileName holds the current file's name, so the group's own name
        // must return before pName is copied from it.
        pFileName = iGroupName;
        pSize = Size(iHaveErrors ? ChildrenSize() : iSizeVal);
    } else if (skippedBefore) {
        pSize = L("TMSSkipped");
    } else {
        pSize = Size(iHaveErrors ? iCurrentSize : iSizeVal);
    }
    iConnClosed = false;
    pName = pFileName;
    iRate = iTime = -1;
    SetTaskType(MTM_TASKTYPE_IDLE);
    if (skippedBefore) iState = MTM_ROW_SKIPPED;
    // Errors outrank a skip, and a skip outranks a plain finish, in what the observed folder is
    // told.
    ReportOFile(iHaveErrors ? MTM_ROW_ERROR : skippedBefore ? MTM_ROW_SKIPPED : MTM_ROW_FINISHED);
}

// The link is dropped after the first report, so a row that ends a second time reports nothing
// unless it is given a new link.
void NMTMRow::ReportOFile(int32_t state)
{
    if (iOFFile && iDelegate != nullptr) iDelegate->OFileReported(this, state);
    iOFFile.reset();
}

// Handles aborted, error and skipped. For a group the open children are closed first, so that
// their links are reported too.
void NMTMRow::ApplyEnded(int32_t state)
{
    SetTaskType(MTM_TASKTYPE_IDLE);
    if (iItemKind == MTM_ITEM_GROUP) SetChildrenAsAborted(nullptr);
    const char* key = state == MTM_ROW_ABORTED ? "TMSAborted"
                      : state == MTM_ROW_ERROR ? "TMSError"
                                               : "TMSSkipped";
    // The failed count comes from MarkUndeliveredItems, which must run before the group is set to
    // error. With 3 of 10 items undelivered the text is filled with 3 and 10.
    if (iItemKind == MTM_ITEM_GROUP && state == MTM_ROW_ERROR && iFailedItems > 0)
        pSize = L(key) + QStringLiteral(" - ") +
                Fill("TMSFailedOf", {QString::number(iFailedItems), QString::number(ChildrenCount())});
    else if (iItemKind == MTM_ITEM_GROUP || iItemKind == MTM_ITEM_PARENT)
        pSize = L(key) + QStringLiteral(" - ") + Fill("TaskOf", {Size(ChildrenSize()), pSize1});
    else
        pSize = L(key);
    // A group that ended short shows what its files brought, not the bytes
    // the task counted.
    if (iItemKind == MTM_ITEM_GROUP && iSizeVal > 0)
        pProgress =
            std::min(100.0, static_cast<double>(ChildrenSize()) * 100.0 / static_cast<double>(iSizeVal));
    if (iItemKind == MTM_ITEM_GROUP) pFileName = iGroupName;
    pName = pFileName;
    iRate = iTime = -1;
    ReportOFile(state);
}

void NMTMRow::SetChildState(int32_t state)
{
    switch (state) {
    case MTM_ROW_ABORTED:
    case MTM_ROW_ERROR:
    case MTM_ROW_SKIPPED:
        pSize = Size(iCurrentSize);
        break;
    // Taking the full size as the current size is what makes a finished child count in
    // ChildrenSize.
    case MTM_ROW_FINISHED:
        iCurrentSize = iSizeVal;
        pSize = Size(iSizeVal);
        break;
    default:
        pSize = Size(iSizeVal);
        break;
    }
}

// A child's error sets the parent's flag and this function does not clear it, so the parent
// carries the error even if that child later recovers.
void NMTMRow::ChildStateHasChanged()
{
    std::vector<int32_t> states;
    for (const auto& child : iChildren) {
        states.push_back(child->State());
        if (child->iHaveErrors) iHaveErrors = true;
    }
    SetState(ParentStateOf(states, iState));
}

// ------------------------------------------------------------ texts

void NMTMRow::SetSize(uint64_t size)
{
    iSizeVal = size;
    pSize1 = Size(size);
    SetProgress(-1, -1, -1, QString());
}

void NMTMRow::SetName(const QString& name, uint64_t size)
{
    pFileName = name;
    pName = name;
    SetSize(size);
    if (iItemKind == MTM_ITEM_GROUP) iGroupName = name;
}

void NMTMRow::SetFrom(const QString& from, const QString& to)
{
    iSource = from;
    iDestination = to;
    // The name must be set before this call. For a row named "a.txt", "/pub/a.txt" is shown as
    // "/pub"; iSource keeps the full path, which the duplicate check compares.
    const QString source = LastComponent(from) == pName ? ParentFolder(from) : from;
    pFrom = Fill("FromW", {source});
    pTo = Fill("ToW", {to});
}

void NMTMRow::SetProgress(int32_t percent, int32_t seconds, int32_t rate, const QString& timeText)
{
    // A message without a time or a rate keeps the last ones known: most
    // progress messages carry no rate.
    if (!timeText.isNull()) pTimeS = timeText;
    if (seconds >= 0) iTime = seconds;
    if (rate >= 0) iRate = rate;
    // A negative percentage means the message brought only a time or a rate, so progress and size
    // text stay.
    if (percent < 0) return;
    pProgress = std::min(percent, 100);
    // Multiplying the hundreds and the remainder separately avoids overflow with very large sizes.
    // For 250 bytes at 50 percent: 2 * 50 + 50 * 50 / 100 = 125.
    iCurrentSize = iSizeVal / 100 * static_cast<uint64_t>(pProgress) +
                   iSizeVal % 100 * static_cast<uint64_t>(pProgress) / 100;
    pSize = pTimeS.isEmpty() ? Fill("TaskOf", {Size(iCurrentSize), pSize1})
                             : Fill("TaskOf1", {Size(iCurrentSize), pSize1, pTimeS});
}

// Totals that arrive after the parent has ended must not overwrite its closing text, and a zero
// total would divide by zero. 150 of 600 bytes gives 25.
void NMTMRow::SetParentProgress(uint64_t done, uint64_t total, const QString& timeText)
{
    if (iItemKind != MTM_ITEM_PARENT || IsFinalRowState(iState) || total == 0) return;
    iCurrentSize = done;
    pProgress = static_cast<double>(done) * 100.0 / static_cast<double>(total);
    pSize = timeText.isEmpty() ? Fill("TaskOf", {Size(done), Size(total)})
                               : Fill("TaskOf1", {Size(done), Size(total), timeText});
}

// Changes pFileName alone; ApplyFinished and ApplyEnded put the group's name back.
void NMTMRow::DisplayCurrentChild(const QString& name)
{
    if (iItemKind == MTM_ITEM_GROUP && !name.isEmpty()) pFileName = LastComponent(name);
}

// ------------------------------------------------------------ children

void NMTMRow::SetChildren(std::vector<std::unique_ptr<NMTMRow>> children)
{
    if (iItemKind != MTM_ITEM_PARENT) return;
    iChildren = std::move(children);
    for (auto& child : iChildren)
        child->iParent = this;
    iChildrenBuilt = true;
}

// For a group the rows are built once, on the first call after it has a list. Setting another list
// later does not rebuild them. These children get no iParent, so their states do not climb to the
// group.
const std::vector<std::unique_ptr<NMTMRow>>& NMTMRow::Children()
{
    if (iItemKind != MTM_ITEM_GROUP || iChildrenBuilt || !iParam) return iChildren;
    iChildrenBuilt = true;
    const FileInfoClass* base = EntryAt(iParam.get(), 0);
    const std::string localFolder = base != nullptr && base->iPath.Value != nullptr ? base->iPath.Value : "";
    for (int32_t i = 1; i < iParam->GetCount(); ++i) {
        const FileInfoClass* item = EntryAt(iParam.get(), i);
        if (item == nullptr) continue;
        auto child =
            std::make_unique<NMTMRow>(iKind, QString::fromStdString(PStringToUTF8(item->DisplayName().Get())),
                                      item->iSize, MTM_ITEM_CHILD, iDelegate);
        child->iOFFile = UnarchiveOFileLink(item->GetObject());
        child->iParam = std::make_unique<CFileInfoList>();
        auto copy = std::make_unique<FileInfoClass>(*item);
        // A downloaded item's path is replaced by the local folder from entry 0, so all children
        // of a download share one path and can be told apart only by name.
        if (iKind == MTM_TASK_DOWNLOAD) copy->SetPath(localFolder.c_str());
        // The child's list has no base: its one entry stands at index 0, where ChildWithName and
        // ChildWithPath look for it.
        child->iParam->Add(std::move(copy));
        child->pFrom = L("In") + QStringLiteral(" ") + pFrom;
        iChildren.push_back(std::move(child));
    }
    return iChildren;
}

int NMTMRow::ChildrenCount() const
{
    if (iChildrenBuilt || iItemKind != MTM_ITEM_GROUP) return static_cast<int>(iChildren.size());
    // Counts without building the rows; the base entry is left out, so a list of 11 entries gives
    // 10.
    return iParam ? iParam->GetCount() - 1 : 0;
}

NMTMRow* NMTMRow::ChildWithName(const std::string& name)
{
    if (name.empty()) return nullptr;
    for (const auto& child : Children()) {
        const FileInfoClass* entry = EntryAt(child->iParam.get(), 0);
        if (entry != nullptr && entry->iName.Value != nullptr && name == entry->iName.Value)
            return child.get();
    }
    return nullptr;
}

NMTMRow* NMTMRow::ChildWithPath(const std::string& localPath)
{
    if (localPath.empty()) return nullptr;
    for (const auto& child : Children()) {
        const FileInfoClass* entry = EntryAt(child->iParam.get(), 0);
        if (entry != nullptr && entry->iPath.Value != nullptr && localPath == entry->iPath.Value)
            return child.get();
    }
    return nullptr;
}

uint64_t NMTMRow::ChildrenSize()
{
    // Unbuilt children hold no sizes, so the group's own counted bytes stand in for their sum.
    if (iItemKind == MTM_ITEM_GROUP && !iChildrenBuilt) return iCurrentSize;
    uint64_t total = 0;
    for (const auto& child : iChildren)
        total += child->iCurrentSize;
    return total;
}

// Uploads are matched by local path, which keeps files of the same name from different folders
// apart. Downloads, and uploads without a path, are matched by name.
NMTMRow* NMTMRow::ChildForEntry(const FileInfoClass& entry)
{
    if (iKind == MTM_TASK_UPLOAD && entry.iPath.Value != nullptr) return ChildWithPath(entry.iPath.Value);
    return entry.iName.Value != nullptr ? ChildWithName(entry.iName.Value) : nullptr;
}

// Only entries whose attribute marks them as transferred count. Looking up the first of them
// builds the child rows if they did not exist yet.
void NMTMRow::SetFinishedChildrenAsDone(const CFileInfoList* list)
{
    if (iItemKind != MTM_ITEM_GROUP || list == nullptr) return;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        const FileInfoClass* entry = EntryAt(list, i);
        if (entry == nullptr || entry->iAttrib != WENX_ATTR_TRANSFERRED) continue;
        if (NMTMRow* child = ChildForEntry(*entry)) child->SetState(MTM_ROW_FINISHED);
    }
}

// Counts the items not marked as transferred and sets their children to error. For a group,
// SetFinishedChildrenAsDone must run first on the same list: the last loop turns every child still
// open into skipped, delivered ones included.
int32_t NMTMRow::MarkUndeliveredItems(const CFileInfoList* list)
{
    iFailedItems = 0;
    if (list == nullptr || (iItemKind != MTM_ITEM_GROUP && iItemKind != MTM_ITEM_FILE)) return 0;
    // Entry 0 is the list's base.
    for (int32_t i = 1; i < list->GetCount(); ++i) {
        const FileInfoClass* entry = EntryAt(list, i);
        if (entry == nullptr || entry->iAttrib == WENX_ATTR_TRANSFERRED) continue;
        ++iFailedItems;
        if (NMTMRow* child = iItemKind == MTM_ITEM_GROUP ? ChildForEntry(*entry) : nullptr) {
            child->iHaveErrors = true;
            child->SetState(MTM_ROW_ERROR);
        }
    }
    if (iItemKind == MTM_ITEM_GROUP)
        for (const auto& child : Children())
            if (!IsFinalRowState(child->State())) child->SetState(MTM_ROW_SKIPPED);
    if (iFailedItems > 0) iHaveErrors = true;
    return iFailedItems;
}

void NMTMRow::SetChildrenAsAborted(const CFileInfoList* list)
{
    // Delivered children are finished first, because the loop below aborts whatever is not yet
    // final.
    if (list != nullptr) SetFinishedChildrenAsDone(list);
    if (!iChildrenBuilt) return;
    for (const auto& child : iChildren)
        if (!IsFinalRowState(child->State())) child->SetState(MTM_ROW_ABORTED);
}

// Rows are duplicates when kind, command, both folders and the item names agree. Names are
// compared position by position, so the same items in another order do not match; sizes are not
// looked at.
bool NMTMRow::HaveDuplicateSourceAndDest(const NMTMRow& other) const
{
    if (&other == this || other.iKind != iKind || other.iCommand != iCommand || !iParam || !other.iParam)
        return false;
    if (iSource != other.iSource || iDestination != other.iDestination) return false;
    // The same folders: a duplicate when both move the same items.
    if (iParam->GetCount() != other.iParam->GetCount()) return false;
    for (int32_t i = 1; i < iParam->GetCount(); ++i) {
        const FileInfoClass* a = EntryAt(iParam.get(), i);
        const FileInfoClass* b = EntryAt(other.iParam.get(), i);
        if (a == nullptr || b == nullptr || a->iName != b->iName.Value) return false;
    }
    return true;
}
