/*
 * Supplies the address book's group and server lists to Qt views, together with their icons and
 * the drag record that carries servers between them. Both models keep a snapshot of their rows,
 * which Reload replaces inside a model reset, so a change made elsewhere in the book shows after
 * the next Reload. A drag starts in NABServerModel::mimeData, which writes the ids through
 * NABDragInfo; NABGroupModel reads them back, lets DropActionFor choose copy or move, and carries
 * it out in dropMimeData. Entries published by another computer travel in the same record, but as
 * values instead of ids.
 */
#include "addressbook/NABModels.h"

#include <QApplication>
#include <QDateTime>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <map>
#include <type_traits>

#include "ProtocolTable.h"
#include "PropertyList.h"
#include "addressbook/ImageAndTextCell.h"
#include "addressbook/NFavorites.h"
#include "addressbook/NNewAddrBook.h"
#include "platform/ui/PPasteboardTypes.h"

using tarvo::foundation::PropertyValue;
namespace PropertyList = tarvo::foundation::PropertyList;

// ---- drag record ----

QString NABDragInfo::MimeType()
{
    return PPasteboardTypes::MimeTypeFor(QString::fromLatin1(PPasteboardTypes::kABDragInfo));
}

namespace {

// Packs the entries as an XML property list. If that fails the record's format is missing, and
// EntriesOf then reads the drag as empty. The caller owns the returned object.
QMimeData* DragDataOf(PropertyValue::Array entries)
{
    std::string bytes;
    auto* data = new QMimeData;
    if (PropertyList::Serialize(PropertyValue::MakeArray(std::move(entries)), PropertyList::Format::Xml,
                                bytes))
        data->setData(NABDragInfo::MimeType(), QByteArray::fromStdString(bytes));
    data->setText(QStringLiteral("abc"));
    data->setData(PPasteboardTypes::MimeTypeFor(QString::fromLatin1(PPasteboardTypes::kABDragInfo2)), {});
    return data;
}

// The record's entries, each a dictionary.
std::vector<PropertyValue> EntriesOf(const QMimeData* data)
{
    std::vector<PropertyValue> out;
    // Missing data, a foreign format, unreadable bytes and a value other than an array all give an
    // empty list, so the readers need no error path.
    if (!data || !data->hasFormat(NABDragInfo::MimeType())) return out;
    PropertyValue value;
    if (!PropertyList::Parse(data->data(NABDragInfo::MimeType()).toStdString(), value) || !value.IsArray())
        return out;
    for (const PropertyValue& entry : value.AsArray())
        if (entry.IsDictionary()) out.push_back(entry);
    return out;
}

// Tells the two kinds of entry apart: this key holds a dictionary of values, while a stored
// server's entry has URIRepresentation instead.
constexpr const char* kPublished = "Published";

// Password, proxy settings and row id are left out, so they do not travel with the drag. The name
// sent is the display name: an unnamed server at ftp.local arrives named ftp.local. A field added
// here needs its counterpart in NodeOfPublished under the same key.
PropertyValue PublishedValues(const NServerNode& n)
{
    return PropertyValue::MakeDictionary({
        {"name", PropertyValue::String(n.DisplayName())},
        {"address", PropertyValue::String(n.address)},
        {"user", PropertyValue::String(n.user)},
        {"rfolder", PropertyValue::String(n.rfolder)},
        {"lfolder", PropertyValue::String(n.lfolder)},
        {"http", PropertyValue::String(n.http)},
        {"protocol", PropertyValue::Integer(n.protocol)},
        {"passive", PropertyValue::Bool(n.passive)},
        {"protC", PropertyValue::Bool(n.protC)},
        {"keepAlive", PropertyValue::Bool(n.keepAlive)},
        {"keepAliveVal", PropertyValue::Integer(n.keepAliveVal)},
        {"convertNN", PropertyValue::Bool(n.convertNN)},
        {"chmod", PropertyValue::Bool(n.chmod)},
        {"chmodVal", PropertyValue::Integer(n.chmodVal)},
        {"osType", PropertyValue::Integer(n.osType)},
        {"encoding", PropertyValue::Integer(n.encoding)},
    });
}

// Reads back what PublishedValues wrote. A value that is missing or of the wrong type leaves the
// field at NServerNode's default, such as 90 for keepAliveVal; id stays 0, which means none.
NServerNode NodeOfPublished(const PropertyValue& d)
{
    NServerNode n;
    const auto text = [&d](const char* key, std::string& into) {
        if (const PropertyValue* v = d.Find(key); v && v->IsString()) into = v->AsString();
    };
    // Casts to the field's own type: decltype(into) is a reference and decay_t strips it, so one
    // lambda serves the int, int64_t and bool fields.
    const auto number = [&d](const char* key, auto& into) {
        if (const PropertyValue* v = d.Find(key); v && v->IsNumber())
            into = static_cast<std::decay_t<decltype(into)>>(v->AsInt64());
    };
    text("name", n.name);
    text("address", n.address);
    text("user", n.user);
    text("rfolder", n.rfolder);
    text("lfolder", n.lfolder);
    text("http", n.http);
    number("protocol", n.protocol);
    number("passive", n.passive);
    number("protC", n.protC);
    number("keepAlive", n.keepAlive);
    number("keepAliveVal", n.keepAliveVal);
    number("convertNN", n.convertNN);
    number("chmod", n.chmod);
    number("chmodVal", n.chmodVal);
    number("osType", n.osType);
    number("encoding", n.encoding);
    return n;
}

} // namespace

QMimeData* NABDragInfo::MakeDragData(const std::vector<ABObjectID>& servers)
{
    PropertyValue::Array entries;
    for (ABObjectID id : servers)
        entries.push_back(PropertyValue::MakeDictionary(
            {{"URIRepresentation", PropertyValue::String(NNewAddrBook::URIForObjectID(id))}}));
    return DragDataOf(std::move(entries));
}

QMimeData* NABDragInfo::MakePublishedDragData(const std::vector<NServerNode>& entries)
{
    PropertyValue::Array out;
    for (const NServerNode& n : entries)
        out.push_back(PropertyValue::MakeDictionary({{kPublished, PublishedValues(n)}}));
    return DragDataOf(std::move(out));
}

std::vector<ABObjectID> NABDragInfo::ServersOf(const QMimeData* data)
{
    std::vector<ABObjectID> out;
    // Published entries lack the URI and are skipped, as is a URI that resolves to 0. The order of
    // the drag is kept, which matters because DropActionFor judges it by the first id.
    for (const PropertyValue& entry : EntriesOf(data))
        if (const PropertyValue* uri = entry.Find("URIRepresentation"); uri && uri->IsString())
            if (ABObjectID id = NNewAddrBook::ObjectIDForURI(uri->AsString())) out.push_back(id);
    return out;
}

std::vector<NServerNode> NABDragInfo::PublishedOf(const QMimeData* data)
{
    std::vector<NServerNode> out;
    for (const PropertyValue& entry : EntriesOf(data))
        if (const PropertyValue* values = entry.Find(kPublished); values && values->IsDictionary())
            out.push_back(NodeOfPublished(*values));
    return out;
}

// ---- icons ----

namespace {

QIcon Badge(const QString& text, QColor colour)
{
    QIcon icon;
    for (int size : {16, 18, 22, 28, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
        p.fillPath(path, colour);
        QFont font = QApplication::font();
        font.setBold(true);
        // More than three letters get the smaller share, and 6 pixels is the floor: at size 32
        // three letters get int(11.52) = 11 and four get int(8.96) = 8; at size 16 four would get
        // 4 and are raised to 6.
        font.setPixelSize(std::max(6, int(size * (text.size() > 3 ? 0.28 : 0.36))));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The key alone picks the icon; colour and text count only when the key is first seen, so
// different badges need different keys. References stay valid because std::map does not move its
// elements. The map has no lock and Badge paints pixmaps, so this belongs on the GUI thread.
const QIcon& Cached(const QString& key, QColor colour, const QString& text)
{
    static std::map<QString, QIcon> icons;
    auto it = icons.find(key);
    if (it == icons.end()) it = icons.emplace(key, Badge(text, colour)).first;
    return it->second;
}

} // namespace

QString NABIcons::ProtocolName(int protocol)
{
    return QString::fromUtf8(ProtocolRow(protocol).title);
}

QIcon NABIcons::IconForProtocol(int protocol)
{
    // A published address book of another computer.
    if (protocol == kPeerBookProtocol) return QApplication::windowIcon();
    const SProtocolBadge& badge = ProtocolRow(protocol).badge;
    return Cached(QString::fromUtf8(badge.key), QColor(badge.red, badge.green, badge.blue),
                  QString::fromUtf8(badge.text));
}

QIcon NABIcons::SmallIconForProtocol(int protocol)
{
    return IconForProtocol(protocol);
}

QIcon NABIcons::IconForGroup(int sortIndex)
{
    QStyle* style = QApplication::style();
    switch (sortIndex) {
    case AB_GROUP_LOCAL_NET:
        return QIcon::fromTheme("network-workgroup", style->standardIcon(QStyle::SP_DriveNetIcon));
    case AB_GROUP_BONJOUR:
        return QIcon::fromTheme("network-wireless", style->standardIcon(QStyle::SP_DriveNetIcon));
    case AB_GROUP_RECENT:
        return QIcon::fromTheme("document-open-recent", style->standardIcon(QStyle::SP_BrowserReload));
    case AB_GROUP_QUICK_CONNECT:
        return QIcon::fromTheme("media-playback-start", style->standardIcon(QStyle::SP_MediaPlay));
    case AB_GROUP_SEPARATOR:
        return {};
    default:
        // Numbers without a case of their own split into ranges: 34, the local favourites, takes
        // the icon for protocol -1; 60 and above take the list icon; the rest, such as 40 and 50,
        // take the folder.
        if (sortIndex < AB_GROUP_SEPARATOR) return IconForProtocol(-1);
        if (sortIndex >= AB_GROUP_BATCH)
            return QIcon::fromTheme("view-list-details",
                                    style->standardIcon(QStyle::SP_FileDialogDetailedView));
        return QIcon::fromTheme("folder", style->standardIcon(QStyle::SP_DirIcon));
    }
}

// ---- groups ----

NABGroupModel::NABGroupModel(NNewAddrBook& book, QObject* parent) : QAbstractListModel(parent), iBook(book)
{
    Reload();
}

void NABGroupModel::Reload()
{
    // Views drop their indexes and selection on a reset. A row number may mean another group
    // afterwards, but an id still finds its row through RowOf.
    beginResetModel();
    iGroups = iBook.Groups();
    endResetModel();
}

// Returns a copy, and nothing for a row out of range. An invalid QModelIndex has row -1, so the
// callers below pass index.row() without a check of their own.
std::optional<NGroupNode> NABGroupModel::GroupAt(int row) const
{
    if (row < 0 || row >= int(iGroups.size())) return std::nullopt;
    return iGroups[size_t(row)];
}

int NABGroupModel::RowOf(ABObjectID id) const
{
    for (size_t i = 0; i < iGroups.size(); ++i)
        if (iGroups[i].id == id) return int(i);
    return -1;
}

int NABGroupModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(iGroups.size());
}

QVariant NABGroupModel::data(const QModelIndex& index, int role) const
{
    auto group = GroupAt(index.row());
    if (!group) return {};
    // Separators show no text or icon and stand 5 high instead of 22; ImageAndTextCell reads the
    // mark and the height through its own roles.
    const bool separator = group->sortIndex == AB_GROUP_SEPARATOR;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return separator ? QString() : QString::fromStdString(group->name);
    case Qt::DecorationRole:
        return separator ? QVariant() : QVariant(NABIcons::IconForGroup(group->sortIndex));
    case ImageAndTextCell::kSeparatorRole:
        return separator;
    case ImageAndTextCell::kRowHeightRole:
        return separator ? 5 : 22;
    case Qt::UserRole:
        return QVariant::fromValue<qlonglong>(group->id);
    default:
        return {};
    }
}

bool NABGroupModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    auto group = GroupAt(index.row());
    if (!group || role != Qt::EditRole || value.toString().trimmed().isEmpty()) return false;
    // The book is changed first: if it refuses, the cached name stays and the view shows no name
    // that was not stored.
    if (!iBook.RenameGroup(group->id, value.toString().trimmed().toStdString())) return false;
    iGroups[size_t(index.row())].name = value.toString().trimmed().toStdString();
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags NABGroupModel::flags(const QModelIndex& index) const
{
    auto group = GroupAt(index.row());
    if (!group) return Qt::NoItemFlags;
    if (group->sortIndex == AB_GROUP_SEPARATOR) return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (group->isEditable) f |= Qt::ItemIsEditable;
    // A coarse test: it also admits the local favourites (34), which DropActionFor then refuses.
    if (group->sortIndex > AB_GROUP_RECENT) f |= Qt::ItemIsDropEnabled;
    return f;
}

QStringList NABGroupModel::mimeTypes() const
{
    return {NABDragInfo::MimeType()};
}

Qt::DropAction NABGroupModel::DropActionFor(const QMimeData* data, int row, bool optionKey) const
{
    auto group = GroupAt(row);
    if (!group || group->sortIndex <= AB_GROUP_RECENT || group->sortIndex == AB_GROUP_SEPARATOR ||
        group->sortIndex == AB_GROUP_LOCAL_FAVORITES)
        return Qt::IgnoreAction;
    // Entries of another computer are always copied.
    if (!NABDragInfo::PublishedOf(data).empty()) return Qt::CopyAction;
    const std::vector<ABObjectID> servers = NABDragInfo::ServersOf(data);
    if (servers.empty()) return Qt::IgnoreAction;
    auto first = iBook.GetEntryForObjectID(servers.front());
    // Only the first server is looked up: if it is gone or already in this group, the whole drag
    // is ignored.
    if (!first || first->parent == group->id) return Qt::IgnoreAction;
    const bool batch = group->sortIndex >= AB_GROUP_BATCH;
    // Alt swaps the default. On My Servers or a user group a plain drop moves and Alt copies; on a
    // batch group (60 and up) a plain drop copies and Alt moves.
    return (batch != optionKey) ? Qt::CopyAction : Qt::MoveAction;
}

bool NABGroupModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                    const QModelIndex& parent) const
{
    // Only onto a group, never between two.
    if (row != -1 || !parent.isValid()) return false;
    const bool option = QGuiApplication::keyboardModifiers() & Qt::AltModifier;
    return DropActionFor(data, parent.row(), option) != Qt::IgnoreAction;
}

bool NABGroupModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                 const QModelIndex& parent)
{
    // Row -1 with a valid parent is how Qt reports a drop on an item rather than between two.
    if (row != -1 || !parent.isValid()) return false;
    const bool option = QGuiApplication::keyboardModifiers() & Qt::AltModifier;
    // Decided afresh by the rule canDropMimeData uses, so the action Qt passes in does not count,
    // and Alt is read at the moment of the drop.
    const Qt::DropAction action = DropActionFor(data, parent.row(), option);
    if (action == Qt::IgnoreAction) return false;
    const NGroupNode target = iGroups[size_t(parent.row())];
    std::vector<ABObjectID> copies, old;
    for (const NServerNode& entry : NABDragInfo::PublishedOf(data))
        if (const ABObjectID copy = iBook.InsertServer(entry, target.id)) copies.push_back(copy);
    for (ABObjectID id : NABDragInfo::ServersOf(data)) {
        // A move is a copy followed by a removal, in that order: when the copy fails (0), the loop
        // goes on and the original stays. A moved server therefore gets a new id.
        const ABObjectID copy = iBook.InsertCopyWithParent(id, target.id);
        if (!copy) continue;
        copies.push_back(copy);
        if (action == Qt::MoveAction) {
            old.push_back(id);
            iBook.RemoveEntry(id);
        }
    }
    // After a move, old[i] became copies[i], since both lists grow together; after a copy, old is
    // empty.
    if (iDropped) iDropped(copies, old);
    return !copies.empty();
}

// ---- servers ----

NABServerModel::NABServerModel(NNewAddrBook& book, QObject* parent) : QAbstractListModel(parent), iBook(book)
{
}

void NABServerModel::SetGroup(std::optional<NGroupNode> group)
{
    iGroup = std::move(group);
    Reload();
}

void NABServerModel::SetFilter(const QString& text)
{
    iFilter = text.trimmed();
    Reload();
}

void NABServerModel::ToggleSort()
{
    iServerSort = !iServerSort;
    Reload();
}

void NABServerModel::Reload()
{
    beginResetModel();
    iServers.clear();
    const bool bonjour = iGroup && iGroup->sortIndex == AB_GROUP_BONJOUR && iBonjourNodes;
    const bool favourites = iGroup && iGroup->sortIndex == AB_GROUP_LOCAL_FAVORITES;
    // Special groups list nothing, apart from Bonjour once iBonjourNodes is set and the local
    // favourites; other groups are read from the book. Without a group the list stays empty.
    if (iGroup && (!iGroup->isSpecialGroup || bonjour || favourites)) {
        std::vector<NServerNode> servers = bonjour      ? *iBonjourNodes
                                           : favourites ? NFavorites::FavoriteItemsSet()
                                                        : iBook.GetServersFromGroup(iGroup->id);
        // servers is a copy even for Bonjour, so moving rows out of it leaves *iBonjourNodes
        // intact. A row stays when its display name or its address contains the filter: "FTP"
        // keeps a server named Office at ftp.local.
        for (NServerNode& s : servers) {
            const QString name = QString::fromStdString(s.DisplayName());
            if (!iFilter.isEmpty() && !name.contains(iFilter, Qt::CaseInsensitive) &&
                !QString::fromStdString(s.address).contains(iFilter, Qt::CaseInsensitive))
                continue;
            iServers.push_back(std::move(s));
        }
        const int kind = iGroup->sortIndex;
        const bool ascending = iServerSort;
        // The comparisons are strict, as std::stable_sort requires, so two rows that compare equal
        // keep the order of their source.
        std::stable_sort(iServers.begin(), iServers.end(), [&](const NServerNode& a, const NServerNode& b) {
            if (kind == AB_GROUP_RECENT || kind == AB_GROUP_QUICK_CONNECT)
                return ascending ? a.date > b.date : a.date < b.date; // the newest first
            if (kind == AB_GROUP_LOCAL_FAVORITES)                     // as the favourites menu lists them
                return ascending ? a.encoding < b.encoding : a.encoding > b.encoding;
            const int c = QString::localeAwareCompare(QString::fromStdString(a.DisplayName()).toLower(),
                                                      QString::fromStdString(b.DisplayName()).toLower());
            if (c != 0) return ascending ? c < 0 : c > 0;
            // Servers with the same name go by date, the older first, whichever way the names are
            // sorted.
            return a.date < b.date;
        });
    }
    endResetModel();
}

std::optional<NServerNode> NABServerModel::ServerAt(int row) const
{
    if (row < 0 || row >= int(iServers.size())) return std::nullopt;
    return iServers[size_t(row)];
}

int NABServerModel::RowOf(ABObjectID id) const
{
    for (size_t i = 0; i < iServers.size(); ++i)
        if (iServers[i].id == id) return int(i);
    return -1;
}

QString NABServerModel::NameAddress(const NServerNode& s, int groupSortIndex)
{
    // The break is what makes ImageAndTextCell draw two lines. A server Office at ftp.local with
    // the remote folder /pub gives "Office" and below it "ftp.local -> /pub"; the recent and quick
    // connect groups show the date in place of the address.
    QString text = QString::fromStdString(s.DisplayName()) + '\n';
    if (groupSortIndex == AB_GROUP_RECENT || groupSortIndex == AB_GROUP_QUICK_CONNECT)
        text += QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(s.date)), QLocale::ShortFormat);
    else
        text += QString::fromStdString(s.address);
    if (!s.rfolder.empty()) text += QStringLiteral(" -> ") + QString::fromStdString(s.rfolder);
    return text;
}

int NABServerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(iServers.size());
}

QVariant NABServerModel::data(const QModelIndex& index, int role) const
{
    auto s = ServerAt(index.row());
    if (!s) return {};
    switch (role) {
    case Qt::DisplayRole:
        return NameAddress(*s, iGroup ? iGroup->sortIndex : 0);
    case Qt::DecorationRole:
        // A local favourite keeps a path on this computer in address, so it gets that file's own
        // icon, and the tooltip below shows the path without a user.
        if (s->protocol == kLocalFavoriteProtocol)
            return QFileIconProvider().icon(QFileInfo(QString::fromStdString(s->address)));
        return NABIcons::IconForProtocol(s->protocol);
    case Qt::ToolTipRole:
        if (s->protocol == kLocalFavoriteProtocol) return QString::fromStdString(s->address);
        return QString::fromStdString(s->user + "@" + s->address);
    case ImageAndTextCell::kRowHeightRole:
        // Room for the two lines of NameAddress; a group's single line gets 22.
        return 30;
    case Qt::UserRole:
        return QVariant::fromValue<qlonglong>(s->id);
    default:
        return {};
    }
}

Qt::ItemFlags NABServerModel::flags(const QModelIndex& index) const
{
    if (!ServerAt(index.row())) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Bonjour hosts and local favourites are not stored servers: no drag.
    if (iGroup && iGroup->sortIndex != AB_GROUP_BONJOUR && iGroup->sortIndex != AB_GROUP_LOCAL_FAVORITES)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList NABServerModel::mimeTypes() const
{
    return {NABDragInfo::MimeType()};
}

QMimeData* NABServerModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<int> rows;
    for (const QModelIndex& i : indexes)
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    // The view may pass several indexes for one row. Sorting and unique leave each row once, from
    // top to bottom, so the topmost server comes first in the record.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<ABObjectID> ids;
    for (int row : rows)
        if (auto s = ServerAt(row); s && s->protocol != kLocalFavoriteProtocol) ids.push_back(s->id);
    // Null tells the view that there is nothing to drag, as when the selection holds just local
    // favourites.
    if (ids.empty()) return nullptr;
    QMimeData* data = NABDragInfo::MakeDragData(ids);
    return data;
}
