/*
 * Lets the user pick an upload server from the address book and one of that server's paths. The
 * two lists are linked: a change of server in the pop-up refills the path list through
 * FillFavorities. Fill builds the server list, picks a server and then marks the stored path in
 * the list that results, so its steps depend on their order. StoreServer and StorePath write the
 * two halves of the choice separately. An id of 0 means no server throughout.
 */
#include "NPrefsUploadTarget.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>

#include "NFormat.h"
#include "NNewAddrBook.h"
#include "NPrefs.h"
#include "UserDefaults.h"

using tarvo::foundation::PropertyValue;

NPrefsUploadTarget::NPrefsUploadTarget(NPrefs& prefs, tarvo::foundation::UserDefaults& defaults,
                                       NNewAddrBook& book, QWidget* parent)
    : QWidget(parent), iPrefs(prefs), iDefaults(defaults), iBook(book)
{
    iTMUploadSrv = new QComboBox(this);
    iTMUploadSrv->setObjectName("iTMUploadSrv");
    connect(iTMUploadSrv, &QComboBox::currentIndexChanged, this, [this] { FillFavorities(); });
    iPathController = new QListWidget(this);
    iPathController->setObjectName("iPathController");
    iPathController->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* layout = new QFormLayout(this);
    layout->addRow(L("TMUploadSrv"), iTMUploadSrv);
    layout->addRow(L("TMUploadPath"), iPathController);
}

void NPrefsUploadTarget::Fill()
{
    const std::string wanted = iPrefs.TMUploadPath().value_or("");
    ABObjectID select = 0;
    {
        // The first item added to an empty pop-up becomes current and would signal that, filling
        // the path list before a server has been picked.
        const QSignalBlocker quiet(iTMUploadSrv);
        iTMUploadSrv->clear();
        for (ABObjectID id : iBook.AllServerIds()) {
            const std::optional<NServerNode> server = iBook.GetEntryForObjectID(id);
            // An id whose entry can't be fetched is left out of the pop-up.
            if (!server) continue;
            iTMUploadSrv->addItem(QString::fromStdString(server->DisplayName()),
                                  QVariant::fromValue<qlonglong>(id));
            if (select != 0 || wanted.empty()) continue;
            for (const NPathNode& path : iBook.GetPathsOf(id))
                if (path.path == wanted) select = id;
        }
    }
    // The stored server is the fallback when there is no wanted path or no listed server has it.
    if (select == 0) select = StoredServer();
    // The id is looked up in the same qlonglong form in which addItem stored it.
    const int index = iTMUploadSrv->findData(QVariant::fromValue<qlonglong>(select));
    // An unknown server gives way to the first one, and an empty pop-up gets -1, no selection.
    iTMUploadSrv->setCurrentIndex(index >= 0 ? index : (iTMUploadSrv->count() > 0 ? 0 : -1));
    // setCurrentIndex signals only a real change. If index 0 is wanted and already current,
    // nothing would be signalled and the path list would keep its old rows.
    FillFavorities();
    for (int row = 0; row < iPathController->count() && !wanted.empty(); ++row)
        if (iPathController->item(row)->data(Qt::UserRole).toString().toStdString() == wanted) {
            iPathController->setCurrentRow(row);
            break;
        }
}

// Expects data holding the characters of the server's URI, the form StoreServer hands to the
// preferences. A missing value or one of another type gives 0.
ABObjectID NPrefsUploadTarget::StoredServer() const
{
    const PropertyValue prefs = iDefaults.Object("Prefs");
    const PropertyValue* archive = prefs.Find("TMUploadServer7");
    if (!archive || !archive->IsData()) return 0;
    const PropertyValue::Bytes& bytes = archive->AsData();
    return NNewAddrBook::ObjectIDForURI(std::string(bytes.begin(), bytes.end()));
}

void NPrefsUploadTarget::FillFavorities()
{
    iPathController->clear();
    const std::optional<std::vector<NPathNode>> paths = pathsForServer();
    // No server and a server without paths both leave the list empty.
    if (!paths) return;
    for (const NPathNode& path : *paths) {
        auto* item = new QListWidgetItem(QString::fromStdString(path.path), iPathController);
        // The path is also kept as item data, and Fill and SelectedPath read it from there, so the
        // visible text could change without affecting them.
        item->setData(Qt::UserRole, QString::fromStdString(path.path));
        item->setToolTip(QString::fromStdString(path.name));
    }
}

std::optional<std::vector<NPathNode>> NPrefsUploadTarget::pathsForServer()
{
    const ABObjectID server = SelectedServer();
    if (server == 0) return std::nullopt;
    return iBook.GetPathsOf(server); // by date, then name
}

ABObjectID NPrefsUploadTarget::SelectedServer() const
{
    return iTMUploadSrv->currentIndex() < 0 ? 0 : iTMUploadSrv->currentData().toLongLong();
}

// Gives an empty string when no row is selected, as after the user changes the server and the list
// has been refilled.
std::string NPrefsUploadTarget::SelectedPath() const
{
    const QList<QListWidgetItem*> selected = iPathController->selectedItems();
    return selected.size() == 1 ? selected.front()->data(Qt::UserRole).toString().toStdString()
                                : std::string();
}

void NPrefsUploadTarget::StoreServer()
{
    const ABObjectID server = SelectedServer();
    if (server == 0) {
        // With no server selected, the setting is passed on as absent instead of as a URI made
        // from 0.
        iPrefs.SetTMUploadServer(std::nullopt);
        return;
    }
    const std::string uri = NNewAddrBook::URIForObjectID(server);
    iPrefs.SetTMUploadServer(PropertyValue::Bytes(uri.begin(), uri.end()));
}

void NPrefsUploadTarget::StorePath()
{
    iPrefs.SetTMUploadPath(SelectedPath());
}
