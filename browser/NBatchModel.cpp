/*
 * Presents a batch pane's servers as a flat table of four columns: name, state, progress and
 * remote folder. It stores nothing and reads the pane's Servers() on each request, so the pane
 * must call Reload when rows come or go and ReloadCell when one changes. Edits and drops travel
 * the other way: setData and dropMimeData hand them to the pane, which does the work and reports
 * changed cells back.
 */
#include "browser/NBatchModel.h"

#include <QApplication>
#include <QMimeData>
#include <QStyle>

#include "browser/NBatchBrowser.h"
#include "platform/ui/PPasteboardTypes.h"
#include "services/NFormat.h"

namespace PT = PPasteboardTypes;

NBatchModel::NBatchModel(NBatchBrowser* pane) : QAbstractItemModel(pane), iPane(pane) {}

void NBatchModel::Reload()
{
    beginResetModel();
    endResetModel();
}

void NBatchModel::ReloadCell(int row, int column)
{
    // A row or column out of range gives an invalid index from index(), so nothing is sent to the
    // views.
    const QModelIndex at = index(row, column);
    if (at.isValid()) emit dataChanged(at, at);
}

// Returns the icon for a row state and writes its tip if one is wanted. A state not in the table,
// such as -1 for a server not yet sent to, gives a null icon and an empty tip. NBatchBrowser uses
// it for log lines too, so both lists show the same icons.
QIcon NBatchModel::StateIcon(int state, QString* tip)
{
    struct SState {
        int state;
        const char* image;
        const char* tip;
        QStyle::StandardPixmap pixmap;
    };
    static const SState kStates[] = {
        {0, "bb_wait", "Waiting", QStyle::SP_BrowserReload},
        {1, "bb_conn", "Connecting", QStyle::SP_DriveNetIcon},
        {4, "bb_upload", "Uploading", QStyle::SP_ArrowUp},
        {6, "bb_ok", "Ready", QStyle::SP_DialogApplyButton},
        {8, "bb_pause", "Aborted", QStyle::SP_MediaPause},
        {9, "bb_error", "Error", QStyle::SP_MessageBoxCritical},
    };
    for (const SState& s : kStates) {
        if (s.state != state) continue;
        if (tip != nullptr) *tip = L(s.tip, s.tip);
        return QApplication::style()->standardIcon(s.pixmap);
    }
    if (tip != nullptr) tip->clear();
    return {};
}

QModelIndex NBatchModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only top-level cells exist. Anything under a valid parent is refused, in keeping with
    // parent(), which returns no parent for every cell.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return {};
    return createIndex(row, column);
}

QModelIndex NBatchModel::parent(const QModelIndex&) const
{
    return {};
}

int NBatchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(iPane->Servers().size());
}

int NBatchModel::columnCount(const QModelIndex&) const
{
    return 4;
}

QVariant NBatchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const NBatchBrowser::SServer& server = iPane->Servers()[static_cast<size_t>(index.row())];
    // The cases count from 1 while model columns count from 0: case 2 is column 1, the state.
    switch (index.column() + 1) {
    case 1:
        if (role == Qt::DisplayRole) return server.name;
        if (role == Qt::DecorationRole) return server.icon;
        if (role == Qt::ToolTipRole) return server.addr;
        break;
    case 2: {
        QString tip;
        const QIcon icon = StateIcon(server.state, &tip);
        // A null icon is not returned here; the role then falls through to an empty value and the
        // cell stays blank.
        if (role == Qt::DecorationRole && !icon.isNull()) return icon;
        if (role == Qt::ToolTipRole) return tip;
        break;
    }
    case 3:
        if (role == Qt::DisplayRole) return server.upld;
        break;
    case 4:
        // The edit role gives the editor the present folder to start from.
        if (role == Qt::DisplayRole || role == Qt::EditRole) return QString::fromStdString(server.folder);
        break;
    default:
        break;
    }
    return {};
}

bool NBatchModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != 3 || role != Qt::EditRole) return false;
    // No dataChanged is sent from here: the pane calls ReloadCell for the row once it has taken
    // the new folder.
    iPane->ServerFolderEdited(index.row(), value.toString());
    return true;
}

QVariant NBatchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[] = {"FBServer", "FBStatus", "FBUploaded", "FBFolder"};
    static const char* const kFallbacks[] = {"Server", "Status", "Uploaded", "Remote folder"};
    // Tested before the arrays are read, since both hold four entries, for sections 0 to 3.
    if (section < 0 || section > 3) return {};
    return L(kTitles[section], kFallbacks[section]);
}

Qt::ItemFlags NBatchModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the empty area around the rows, so files can be dropped there
    // as well.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    // A drop on a row is a drop on the whole list.
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDropEnabled;
    if (index.column() == 3) flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList NBatchModel::mimeTypes() const
{
    return {QString::fromLatin1(PT::kFileNamesMime),
            PT::MimeTypeFor(QString::fromLatin1(PT::kLocalDragType))};
}

bool NBatchModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    // The row, column and action are ignored, as a drop concerns the whole list. ValidateDrop
    // refuses it when no server is listed or the data holds no local path.
    return iPane->ValidateDrop(data, nullptr, Qt::NoModifier) != Qt::IgnoreAction;
}

bool NBatchModel::dropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&)
{
    // True means the pane has accepted the files, not that they were sent: AcceptDrop only
    // schedules the first offer.
    return iPane->AcceptDrop(data, nullptr, false, Qt::NoModifier);
}
