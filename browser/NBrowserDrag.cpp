// Drag and drop, cut, copy and paste of a pane's rows. Between the panes of
// our own windows the rows travel under our private MIME types (the source
// pane's identity, the copy or cut mark); toward other programs local files
// go as text/uri-list. Remote rows are not offered to other programs: a drop
// there would need the files fetched before the drag ends.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <unistd.h>

#include "CommandTable.h"
#include "ProtocolTable.h"
#include "browser/NBrowserDrag.h"
#include "browser/NBrowserModel.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/ui/PPasteboardTypes.h"

namespace PT = PPasteboardTypes;

namespace {

// Program-wide: the pane whose rows the current drag stands for, and the
// pane (and its folder) last copied to the clipboard.
QPointer<NFileBrowser> gPromiseSource;
// The pane whose archive members were last dragged. Like the other two pointers it turns null when
// its pane is destroyed, so users must test for that.
QPointer<NFileBrowser> gZipSource;
QPointer<NFileBrowser> gCopyPasteSource;
// The remote folder shown when rows were copied, empty after a local copy. AcceptDrop compares it
// with the source's current folder.
std::string gCopyPasteFolder;

QString Mime(const char* typeName)
{
    return PT::MimeTypeFor(QString::fromLatin1(typeName));
}

// Which pane of this process wrote the data.
QByteArray Identity(const NFileBrowser* pane)
{
    // Joins process id and pane id, such as 4711:3, so a pane with the same number in another
    // running instance does not match.
    return QByteArray::number(static_cast<qint64>(QCoreApplication::applicationPid())) + ":" +
           QByteArray::number(pane->BrowserId());
}

bool IsRemoteKind(int32_t kind)
{
    return kind == BT_REMOTE || kind == BT_REMOTE_FIND;
}

bool IsUpDir(const NFileBrowserRow* row)
{
    return row->iName == "..";
}

// Gives "/a" for "/a/b", "/" for "/a" and an empty string when there is no slash.
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "a/b" gives "a". A top-level row gives an empty string, the same value ValidateDrop uses for the
// pane's own folder.
QString ParentOf(const QString& relative)
{
    const int slash = relative.lastIndexOf('/');
    return slash < 0 ? QString() : relative.left(slash);
}

// A pane without a connection counts as protocol 0, so CanOf can be asked for local panes as well.
int32_t ProtocolOf(const NFileBrowser* pane)
{
    return pane->ConnectInfo() != nullptr ? pane->ConnectInfo()->iProtocol : 0;
}

const SCapabilities& CanOf(const NFileBrowser* pane)
{
    return CapabilitiesOf(ProtocolOf(pane));
}

bool AtBucketList(const NFileBrowser* pane)
{
    return CanOf(pane).bucketsAtRoot && (pane->iRemotePath.empty() || pane->iRemotePath == "/");
}

// A row dropped on stays the target only when it is a folder or a volume.
NFileBrowserRow* DropTarget(NFileBrowserRow* row)
{
    // Null does not refuse the drop: callers then fall back to the folder the pane shows.
    if (row == nullptr || row->iRoot || row->iItemID() == nullptr) return nullptr;
    return (row->iItemID()->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_VOLUME)) != 0 ? row : nullptr;
}

// Server-to-server copies pair the two clients of one window's document.
bool SameWindow(const NFileBrowser* a, const NFileBrowser* b)
{
    return a->Delegate() == b->Delegate();
}

} // namespace

// Leaves out URLs that are not local files; null data gives an empty list, which callers read as
// no files.
std::vector<std::string> DroppedLocalPaths(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

NFileBrowser* NFileBrowser::PromiseSource()
{
    return gPromiseSource.data();
}

NFileBrowser* NFileBrowser::ZipSource()
{
    return gZipSource.data();
}

namespace {

// Members of an archive drag: their names inside the shown folder, one a
// line ("/" ends a folder); names never hold a line break here, the list
// file escapes them later.
QByteArray ZipMembers(const std::vector<NFileBrowserRow*>& rows)
{
    QByteArray members;
    for (const NFileBrowserRow* row : rows) {
        const FileInfoClass* entry = row != nullptr ? row->iItemID() : nullptr;
        if (entry == nullptr || row->iName == ".." || entry->iName.GetLength() == 0) continue;
        QByteArray name(entry->iName.Value);
        if ((entry->iAttrib & WENX_ATTR_FOLDER) != 0) name += '/';
        // Hex leaves the line break free as separator. A folder "ab" becomes "ab/" and travels as
        // 61622f; MembersOf turns it back.
        members += name.toHex() + '\n';
    }
    return members;
}

std::vector<std::string> MembersOf(const QMimeData* data)
{
    std::vector<std::string> members;
    // The list ends with a line break, so the split yields an empty last piece, which is skipped.
    for (const QByteArray& line : data->data(Mime(PT::kPromiseZipType)).split('\n'))
        if (!line.isEmpty()) members.push_back(QByteArray::fromHex(line).toStdString());
    return members;
}

} // namespace

NFileBrowser* NFileBrowser::CopyPasteSource()
{
    return gCopyPasteSource.data();
}

// Decides whether a clipboard command is available; actions other than copy, cut and paste come
// out true. The title key is filled in before the checks, so a refused copy still gets its title.
bool NFileBrowser::ValidateClipboardAction(const std::string& action, size_t rowCount,
                                           const QMimeData* clipboard, const char** titleKey) const
{
    const int32_t kind = Type();
    if (action == Selector::kCopy || action == Selector::kCut) {
        if (action == Selector::kCopy && titleKey != nullptr)
            *titleKey = kind == BT_REMOTE ? "MenuCopyUrl" : "MenuCopy";
        if (kind == BT_REMOTE && CanOf(this).videos) return false;
        // Rows of a local search can be copied but not cut.
        if (action == Selector::kCut && kind == BT_LOCAL_FIND) return false;
        if (kind != BT_REMOTE && kind != BT_LOCAL && kind != BT_LOCAL_FIND) return false;
        return rowCount > 0;
    }
    if (action == Selector::kPaste) {
        if (kind != BT_REMOTE && kind != BT_LOCAL) return false;
        if (clipboard == nullptr) return false;
        // Without our mark the data counts as foreign, and there must be local files in it to
        // paste.
        if (!clipboard->hasFormat(Mime(PT::kPromiseDrag))) return !DroppedLocalPaths(clipboard).empty();
        const NFileBrowser* source = CopyPasteSource();
        if (clipboard->data(Mime(PT::kPromiseDrag)) == "copy" && source == this) return false;
        if (kind != BT_REMOTE) return true;
        // Local rows are an upload; only another server's rows need both
        // servers to take them.
        if (source != nullptr && source != this && IsRemoteKind(source->Type()) &&
            (!CanOf(this).pastesBetweenServers || !CanOf(source).pastesBetweenServers))
            return false;
        // Reached with a null source too, as when its pane is gone; AcceptDrop checks the identity
        // again before remote rows are copied.
        return true;
    }
    return true;
}

// Ends the promise alone. iPromisedNodes stays, since a later paste still reads it.
void NFileBrowser::PromisedDragHasFinished()
{
    gPromiseSource.clear();
}

void NFileBrowser::SetDragging(bool dragging)
{
    // Repeated calls with the same state are passed over, so the delegate hears of changes only.
    if (dragging == iDragInProgress) return;
    iDragInProgress = dragging;
    if (Delegate()) Delegate()->ShowDragHint(dragging);
}

// Packs rows for a drag or, with pasteMode, for the clipboard. Null means that nothing may leave
// the pane or no usable row was left; otherwise the caller owns the result.
QMimeData* NFileBrowser::WriteRows(const std::vector<NFileBrowserRow*>& rows, bool pasteMode)
{
    if (!TakesPartInDrags()) return nullptr;
    const int32_t kind = Type();
    if (rows.empty() || Locked() || (kind == BT_REMOTE && CanOf(this).videos)) return nullptr;
    if (kind != BT_REMOTE && kind != BT_LOCAL && kind != BT_REMOTE_FIND && kind != BT_LOCAL_FIND)
        return nullptr;
    iCut = false;
    auto data = std::make_unique<QMimeData>();

    if (IsRemoteKind(kind)) {
        // The MIME data carries just the pane's identity. The rows wait here as copies of path and
        // entry, so AcceptDrop does not depend on their still being displayed.
        iPromisedNodes.clear();
        for (const NFileBrowserRow* row : rows)
            if (row != nullptr && !IsUpDir(row) && row->iItemID() != nullptr)
                iPromisedNodes.push_back({row->RelativePath(), *row->iItemID()});
        if (iPromisedNodes.empty()) return nullptr;
        data->setData(Mime(PT::kPromiseDraggingType), Identity(this));
        if (pasteMode) {
            data->setData(Mime(PT::kPromiseDrag), "copy");
            // Kept apart from gPromiseSource, which the end of a drag clears. The folder is noted
            // because the pane may show another one by the time of the paste.
            gCopyPasteSource = this;
            gCopyPasteFolder = iRemotePath;
        } else {
            gPromiseSource = this;
        }
        return data.release();
    }

    if (ShowsArchive()) {
        if (iLocalZipInProgress) return nullptr;
        const QByteArray members = ZipMembers(rows);
        if (members.isEmpty()) return nullptr;
        data->setData(Mime(PT::kPromiseZipType), members);
        // Lets the receiving pane check that the data belongs to the pane in gZipSource.
        data->setData(Mime(PT::kLocalDragType), Identity(this));
        gZipSource = this;
        return data.release();
    }
    QList<QUrl> urls;
    for (const NFileBrowserRow* row : rows) {
        const FileInfoClass* entry = row != nullptr ? row->iItemID() : nullptr;
        if (entry == nullptr || IsUpDir(row) || entry->iPath.GetLength() == 0) continue;
        urls.push_back(QUrl::fromLocalFile(QString::fromUtf8(entry->iPath.Value)));
    }
    if (urls.isEmpty()) return nullptr;
    data->setUrls(urls);
    if (pasteMode) {
        data->setData(Mime(PT::kPromiseDrag), "copy");
        gCopyPasteSource = this;
        gCopyPasteFolder.clear();
    } else {
        // The identity goes with a drag and the "copy" mark with the clipboard; AcceptDrop takes
        // data with a mark for a paste.
        data->setData(Mime(PT::kLocalDragType), Identity(this));
    }
    return data.release();
}

// Answers what a drop would do and changes nothing, so it can be asked repeatedly during a drag.
// Archive members are judged first, then a pane showing an archive, then a local pane and last a
// remote one.
Qt::DropAction NFileBrowser::ValidateDrop(const QMimeData* data, NFileBrowserRow* row,
                                          Qt::KeyboardModifiers keys) const
{
    if (!TakesPartInDrags()) return Qt::IgnoreAction;
    const int32_t kind = Type();
    if (data == nullptr || (kind != BT_REMOTE && kind != BT_LOCAL)) return Qt::IgnoreAction;
    if (Locked() || (kind == BT_LOCAL && (iLocalCopyInProgress || iLocalZipInProgress)))
        return Qt::IgnoreAction;
    // The root stands for the pane itself and passes; another row without an entry is no place to
    // drop.
    if (row != nullptr && !row->iRoot && row->iItemID() == nullptr) return Qt::IgnoreAction;
    NFileBrowserRow* target = DropTarget(row);
    const bool promise = data->hasFormat(Mime(PT::kPromiseDraggingType));
    const std::vector<std::string> files = DroppedLocalPaths(data);
    const bool option = (keys & Qt::AltModifier) != 0;

    if (data->hasFormat(Mime(PT::kPromiseZipType))) {
        const NFileBrowser* source = ZipSource();
        // Archive members go neither back to their own pane nor into another archive.
        if (source == nullptr || source == this || ShowsArchive() ||
            data->data(Mime(PT::kLocalDragType)) != Identity(source))
            return Qt::IgnoreAction;
        // Members are handed over without a target row, so it is the pane's own folder that must
        // be writable.
        if (kind == BT_LOCAL && (!iCurrentPathString() || ::access(iCurrentPathString()->c_str(), W_OK) != 0))
            return Qt::IgnoreAction;
        return Qt::CopyAction;
    }
    if (ShowsArchive()) {
        if (promise)
            return PromiseSource() != nullptr && IsRemoteKind(PromiseSource()->Type()) ? Qt::CopyAction
                                                                                       : Qt::IgnoreAction;
        return files.empty() ? Qt::IgnoreAction : Qt::CopyAction;
    }
    if (kind == BT_LOCAL) {
        if (!promise && files.empty())
            return data->hasFormat(Mime(PT::kABDragInfo)) ? Qt::CopyAction : Qt::IgnoreAction;
        // The folder that would receive the files: the row dropped on, else the one shown. When it
        // is unknown or not writable the drop is refused.
        std::string folder;
        if (target != nullptr)
            folder = target->iItemID()->iPath.Value != nullptr ? target->iItemID()->iPath.Value : "";
        else if (iCurrentPathString())
            folder = *iCurrentPathString();
        if (folder.empty() || ::access(folder.c_str(), W_OK) != 0) return Qt::IgnoreAction;
        if (promise)
            return PromiseSource() != nullptr && IsRemoteKind(PromiseSource()->Type()) ? Qt::CopyAction
                                                                                       : Qt::IgnoreAction;
        // Refuses files that already lie there, judged by the first one: /data/a/x.txt on a pane
        // showing /data/a.
        if (ParentOf(files.front()) == folder) return Qt::IgnoreAction;
        // Alt with Ctrl links, Alt alone moves, no Alt copies. The link test comes first because
        // Alt is down in both cases.
        if (option && (keys & Qt::ControlModifier) != 0) return Qt::LinkAction;
        return option ? Qt::MoveAction : Qt::CopyAction;
    }

    // A remote pane.
    if (!promise) {
        // The bucket list takes no files, not even onto the row of a bucket.
        if (!files.empty()) return AtBucketList(this) ? Qt::IgnoreAction : Qt::CopyAction;
        return data->hasFormat(Mime(PT::kABDragInfo)) ? Qt::CopyAction : Qt::IgnoreAction;
    }
    const NFileBrowser* source = PromiseSource();
    if (source == nullptr || source->Type() != BT_REMOTE ||
        data->data(Mime(PT::kPromiseDraggingType)) != Identity(source))
        return Qt::IgnoreAction;
    // Inside one pane a drop is a move, refused when a row already lies in the folder, is the
    // folder or contains it. Dragging "a" onto "a/b" fails because "a/b" starts with "a/"; the
    // added slash keeps "ab" possible.
    if (source == this) {
        const QString folder = target != nullptr ? target->RelativePath() : QString();
        for (const SPromisedRow& promised : iPromisedNodes) {
            if (ParentOf(promised.relativePath) == folder || promised.relativePath == folder ||
                (target != nullptr && folder.startsWith(promised.relativePath + "/")))
                return Qt::IgnoreAction;
            // Under folderKeys a single folder or bucket among the rows refuses the whole drag.
            if (CanOf(this).folderKeys &&
                (promised.entry.iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_BUCKET)) != 0)
                return Qt::IgnoreAction;
        }
        return Qt::MoveAction;
    }
    auto copiesServerToServer = [](int32_t p) { return ProtocolRow(p).speaksFtp; };
    // Copying from server to server needs FTP on both sides.
    if (!copiesServerToServer(ProtocolOf(this)) || !copiesServerToServer(ProtocolOf(source)))
        return Qt::IgnoreAction;
    if (!SameWindow(source, this)) return Qt::IgnoreAction;
    return Qt::CopyAction;
}

bool NFileBrowser::AcceptDrop(const QMimeData* data, NFileBrowserRow* row, bool paste,
                              Qt::KeyboardModifiers keys)
{
    NPaneDelegate* document = Delegate();
    if (data == nullptr || document == nullptr) return false;
    const QByteArray mark = data->data(Mime(PT::kPromiseDrag));
    // Data with a mark counts as a paste even when the caller did not say so.
    paste = paste || !mark.isEmpty();
    // A paste moves when the mark is "cut", a drag when Alt is held.
    const bool cut = paste ? mark == "cut" : (keys & Qt::AltModifier) != 0;
    NFileBrowserRow* target = DropTarget(row);

    if (data->hasFormat(Mime(PT::kPromiseZipType))) {
        // A paste may come again from the same copy; a drag is over.
        NFileBrowser* source = ZipSource();
        if (!paste) gZipSource.clear();
        if (source == nullptr || source == this || ShowsArchive() || source->Delegate() == nullptr ||
            data->data(Mime(PT::kLocalDragType)) != Identity(source))
            return false;
        // The source's own delegate does the work, since the member names refer to the archive in
        // that pane.
        return source->Delegate()->CopyZipFilesToPane(source, MembersOf(data), this);
    }
    if (ShowsArchive() && data->hasFormat(Mime(PT::kPromiseDraggingType))) {
        NFileBrowser* source = paste ? gCopyPasteSource.data() : PromiseSource();
        // The source is already held in a local pointer, so the promise can end before the copy
        // starts.
        if (!paste) PromisedDragHasFinished();
        if (source == nullptr || data->data(Mime(PT::kPromiseDraggingType)) != Identity(source)) return false;
        return document->CopyRemoteFilesToZip(source, source->iPromisedNodes, target, this);
    }
    if (data->hasFormat(Mime(PT::kPromiseDraggingType))) {
        NFileBrowser* source = paste ? gCopyPasteSource.data() : PromiseSource();
        if (source == nullptr || data->data(Mime(PT::kPromiseDraggingType)) != Identity(source)) {
            PromisedDragHasFinished();
            return false;
        }
        std::optional<std::string> srcDir;
        // Set when the source pane has changed folder since the copy: copied in /pub and now
        // showing /pub/new, it is /pub. Otherwise the promised paths still fit the folder shown.
        if (paste && gCopyPasteFolder != source->iRemotePath) srcDir = gCopyPasteFolder;
        bool done = false;
        if (Type() == BT_REMOTE) {
            if (paste && source == this && !cut) return false; // a copy pasted where it came from
            if (!SameWindow(source, this)) return false;
            // Within one pane the cut flag is passed as false, whatever the mark or the keys said.
            done = document->CopyRemoteFilesToRemote(source, source->iPromisedNodes, target, this, srcDir,
                                                     source == this ? false : cut);
        } else if (Type() == BT_LOCAL) {
            // Stays empty when the target row has no path or the pane no folder; then nothing is
            // copied and the result is false.
            std::string folder;
            if (target != nullptr && target->iItemID()->iPath.Value != nullptr)
                folder = target->iItemID()->iPath.Value;
            else if (target == nullptr && iCurrentPathString())
                folder = *iCurrentPathString();
            // The source fulfils its promise: its own window (and server
            // record) fetches the rows, also into a pane of another window.
            NPaneDelegate* owner = source->Delegate();
            if (!folder.empty() && owner != nullptr)
                done = owner->CopyRemoteFilesToLocal(source, source->iPromisedNodes, folder, srcDir, cut);
        }
        // A drag's promise ends whether or not the copy was taken. A paste did not use it and
        // leaves it alone.
        if (!paste) PromisedDragHasFinished();
        return done;
    }

    const std::vector<std::string> files = DroppedLocalPaths(data);
    if (files.empty()) return false;
    // Only a pasted cut uploads as a move; a drag onto a remote pane copies even with Alt held.
    if (Type() == BT_REMOTE) return document->CopyLocalFilesToRemote(files, target, this, paste && cut);
    if (ShowsArchive()) return document->CopyLocalFilesToZip(files, target, this);
    // A drag chooses by its keys; a paste copies, or moves what was cut.
    const int32_t moveMode = paste ? (cut ? 2 : 0) : 1;
    // Mode 2 moves, 0 copies and 1 leaves the choice to the keys passed along.
    return document->CopyLocalFilesToLocal(files, target, this, moveMode, keys);
}

// ------------------------------------------------------------ the model's side

QStringList NBrowserModel::mimeTypes() const
{
    // The view turns away a drag that holds none of these types before canDropMimeData is asked.
    return {QString::fromLatin1(PT::kFileNamesMime),
            Mime(PT::kPromiseDraggingType),
            Mime(PT::kLocalDragType),
            Mime(PT::kPromiseDrag),
            Mime(PT::kABDragInfo),
            Mime(PT::kPromiseZipType)};
}

QMimeData* NBrowserModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<NFileBrowserRow*> rows;
    for (const QModelIndex& index : indexes) {
        // The view may hand over one index per column, so column 0 alone stands for the row;
        // otherwise a row would be packed several times.
        if (index.column() != 0) continue;
        if (NFileBrowserRow* row = RowForIndex(index)) rows.push_back(row);
    }
    // A null result keeps the view from starting a drag.
    return iPane->WriteRows(rows, false);
}

namespace {

// A drop between rows is a drop onto the whole list.
NFileBrowserRow* RowDroppedOn(const NBrowserModel* model, int row, const QModelIndex& parent)
{
    // Qt reports a drop on an item as row -1 with that item as parent. A row of 0 or more is a gap
    // between items, and an invalid parent is the empty area.
    return row < 0 && parent.isValid() ? model->RowForIndex(parent) : nullptr;
}

} // namespace

bool NBrowserModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                    const QModelIndex& parent) const
{
    // The action Qt proposes is ignored; the keys are read directly, as ValidateDrop chooses by
    // them.
    return iPane->ValidateDrop(data, RowDroppedOn(this, row, parent), QGuiApplication::keyboardModifiers()) !=
           Qt::IgnoreAction;
}

bool NBrowserModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                 const QModelIndex& parent)
{
    NFileBrowserRow* target = RowDroppedOn(this, row, parent);
    const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
    // Asked again at the drop itself, because the pane may have been locked or the keys changed
    // since the last hover.
    if (iPane->ValidateDrop(data, target, keys) == Qt::IgnoreAction) return false;
    return iPane->AcceptDrop(data, target, false, keys);
}

Qt::DropActions NBrowserModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions NBrowserModel::supportedDragActions() const
{
    // Remote rows are offered as a copy alone; a move within one server is still decided by
    // ValidateDrop and AcceptDrop.
    return IsRemoteKind(iPane->Type()) ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}
