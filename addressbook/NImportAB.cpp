/*
 * Loads another address book from a private copy and writes chosen groups, servers, paths and
 * secrets into the user's book. SetFile must succeed first: it fills iFolder with the copy and
 * iSource with the opened book, which the listing methods and ImportDone read; without iSource
 * they return empty results. ImportForWindow chains the same steps behind a file dialog and a
 * sheet, whose closing code goes straight to ImportDone. The importer owns the temporary folder
 * and removes it on the next SetFile or on destruction.
 */
#include "NImportAB.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "NFormat.h"
#include "SecretStore.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NPasswordTransformer.h"
#include "localtools/LocalTree.h"
#include "localtools/NMacFS.h"
#include "localtools/NZIP.h"
#include "platform/ui/PSheet.h"

using tarvo::foundation::SecretStore;

namespace {

// The closing NUL is the sixteenth byte of the header and is compared too, hence memcmp and not a
// string comparison.
constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                    'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// A file that cannot be opened or holds fewer than 16 bytes counts as no store, and SetFile then
// tries it as an archive.
bool IsStoreFile(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[16] = {};
    const bool store = ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                       std::memcmp(head, kSqliteHeader, sizeof head) == 0;
    ::close(fd);
    return store;
}

bool CopyFile(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL and O_NOFOLLOW make the call fail when the name is already there, even as a link, so
    // nothing existing is overwritten. Mode 0600 keeps the copy to its owner.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buffer[64 * 1024];
    ssize_t got = 0;
    // A short write counts as a failure and is not resumed. The loop ends with got at 0 at the end
    // of the file and at -1 on a read error, which the test below tells apart.
    while (ok && (got = ::read(in, buffer, sizeof buffer)) > 0)
        ok = ::write(out, buffer, static_cast<size_t>(got)) == got;
    if (got < 0) ok = false;
    ::close(in);
    if (out >= 0) ::close(out);
    return ok;
}

// Whether the stored password stands for a secret this computer does not have.
bool PasswordMissing(NNewAddrBook& source, const NServerNode& s)
{
    // Only a reference can be missing: a password held in the entry itself, or an SSH key, came
    // along with the file. Password gives an empty text when the secret store cannot resolve the
    // reference.
    const std::string stored = NPasswordTransformer::DecodedPassword(s.password);
    if (!SecretStore::IsReference(stored)) return false;
    return source.Password(s.id).empty();
}

} // namespace

NImportAB::NImportAB(NNewAddrBook& into) : iInto(into) {}

NImportAB::~NImportAB()
{
    // The source is closed before its folder is removed. iSheet is a QPointer, so it is null when
    // the sheet has already been destroyed.
    iSource.reset();
    if (iSheet) iSheet->deleteLater();
    if (!iFolder.empty()) tarvo::localtools::RemoveTree(iFolder);
}

bool NImportAB::SetFile(const std::string& file)
{
    // Everything from an earlier file is dropped first, so after a failure the lists are empty and
    // do not show the previous book.
    iSource.reset();
    iDBPathValue.clear();
    if (!iFolder.empty()) tarvo::localtools::RemoveTree(iFolder);
    iFolder.clear();
    if (IsStoreFile(file)) {
        // mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and
        // the finished name is read back from it.
        std::string folder = NMacFS::TempFolder() + "/TarvoImport-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) {
            iError = "No private temporary folder could be made.";
            return false;
        }
        iFolder = folder;
        // The copy takes the name kFileName, so that both branches leave the store at the same
        // path for the check below.
        if (!CopyFile(file, iFolder + "/" + NNewAddrBook::kFileName)) {
            iError = "The store could not be read.";
            return false;
        }
    } else {
        const std::optional<std::string> folder = NZIP::ZZUnarchiveBookmarks(file);
        // The unpacked folder now belongs to the importer and is removed with it.
        if (folder && !folder->empty()) iFolder = *folder;
    }
    const std::string store = iFolder + "/" + NNewAddrBook::kFileName;
    struct stat st {};
    // lstat does not follow links, so a link with the store's name is refused; only a regular file
    // goes on to be opened.
    if (iFolder.empty() || ::lstat(store.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        iError = "The file holds no address book.";
        return false;
    }
    NNewAddrBook::Options options;
    // Both books use the same secret store, so references in the other book are looked up among
    // the secrets of this computer.
    options.secrets = iInto.GetOptions().secrets;
    // In this mode Open creates no tables and moves no secrets, so passwords kept in the entries
    // can still be read from there.
    options.readOnly = true;
    options.storePath = store;
    auto source = std::make_unique<NNewAddrBook>(options);
    if (!source->Open()) {
        iError = source->LastError();
        return false;
    }
    // Set only after a successful Open, so a non-null iSource means a readable book.
    iSource = std::move(source);
    iDBPathValue = store;
    return true;
}

std::vector<NGroupNode> NImportAB::Groups() const
{
    std::vector<NGroupNode> groups;
    if (!iSource) return groups;
    // Groups that sort before AB_GROUP_MY_SERVERS, such as the recent connections, are not offered
    // for import.
    for (const NGroupNode& g : iSource->Groups())
        if (g.sortIndex >= AB_GROUP_MY_SERVERS) groups.push_back(g);
    return groups;
}

std::vector<NServerNode> NImportAB::ServersOf(ABObjectID group) const
{
    return iSource ? iSource->GetServersFromGroup(group) : std::vector<NServerNode>{};
}

int NImportAB::MissingPasswords() const
{
    int missing = 0;
    for (const NGroupNode& g : Groups())
        for (const NServerNode& s : ServersOf(g.id))
            missing += PasswordMissing(*iSource, s) ? 1 : 0;
    return missing;
}

NImportAB::SResult NImportAB::ImportDone(int code, const std::vector<ABObjectID>& groups,
                                         const std::vector<ABObjectID>& servers)
{
    SResult result;
    if (code <= 0 || !iSource) return result;
    const std::vector<NGroupNode> listed = Groups();
    // With code 1, group 5 and server 8 copy only server 8. Groups 5 and 6 with server 8 copy both
    // groups whole, as does a single group without servers.
    const bool selection = code == 1 && groups.size() == 1 && !servers.empty();
    std::vector<NGroupNode> chosen;
    for (const NGroupNode& g : listed)
        if (code >= 2 || std::find(groups.begin(), groups.end(), g.id) != groups.end()) chosen.push_back(g);
    for (const NGroupNode& g : chosen) {
        const ABObjectID group =
            g.sortIndex <= 59 ? iInto.NewGroupWithName(g.name) : iInto.NewBatchWithName(g.name);
        // A group that could not be made is skipped together with its servers, and neither is
        // counted.
        if (group == 0) continue;
        ++result.groups;
        for (NServerNode s : ServersOf(g.id)) {
            if (selection && std::find(servers.begin(), servers.end(), s.id) == servers.end()) continue;
            const bool missing = PasswordMissing(*iSource, s);
            const std::string password = missing ? std::string() : iSource->Password(s.id);
            const std::string proxy = iSource->ProxyVal(s.id);
            // The old id is kept because the paths are read by it after s.id has been cleared.
            const ABObjectID from = s.id;
            s.id = 0;
            s.date = 0; // now
            const ABObjectID copy = iInto.InsertServer(s, group);
            if (copy == 0) continue;
            // InsertServer clears a plain password, so the secrets are set afterwards, under the
            // new entry's own id.
            if (!password.empty()) iInto.SetPass(copy, password);
            if (!proxy.empty()) iInto.SetProxyVal(copy, proxy);
            for (const NPathNode& p : iSource->GetPathsOf(from))
                iInto.AddPath(copy, p.path, p.name, p.type);
            ++result.servers;
            result.withoutPassword += missing ? 1 : 0;
        }
    }
    return result;
}

// ---- the sheet ----

void NImportAB::ImportForWindow(QWidget* window, NNewAddrBook& into, std::function<void(const SResult&)> done)
{
    // The importer lives on the heap because the dialogs open without blocking and outlast this
    // call.
    auto* importer = new NImportAB(into);
    auto* panel = new QFileDialog(window, L("ABImport"), QDir::homePath());
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The handlers hold copies of end, so the flag is shared between them; whichever comes first
    // reports, and later calls do nothing.
    auto finished = std::make_shared<bool>(false);
    auto end = [importer, done, finished](const SResult& result) {
        if (*finished) return;
        *finished = true;
        if (done) done(result);
        // The deletion waits, because end can run inside the sheet's own callback, where the
        // importer is still in use.
        QTimer::singleShot(100, [importer] { delete importer; });
    };
    QObject::connect(panel, &QFileDialog::fileSelected, panel, [importer, window, end](const QString& file) {
        importer->SetFile(file.toStdString());
        importer->ShowWindow(window, [importer, end](int code) {
            end(importer->ImportDone(code, importer->Selected(importer->iGroupList),
                                     importer->Selected(importer->iServerList)));
        });
    });
    QObject::connect(panel, &QFileDialog::rejected, panel, [end] { end(SResult{}); });
    panel->open();
}

void NImportAB::ShowWindow(QWidget* window, std::function<void(int code)> ended)
{
    auto* sheet = new PSheet(window);
    sheet->setObjectName(QStringLiteral("ImportAB"));
    sheet->setWindowTitle(L("ABImportTitle"));
    iSheet = sheet;
    auto* column = new QVBoxLayout(sheet);
    QString title =
        L("ABImport") + QStringLiteral(": ") + QFileInfo(QString::fromStdString(iDBPathValue)).fileName();
    if (const int missing = MissingPasswords())
        title += QStringLiteral(" — ") +
                 (missing == 1 ? L("ABImportNoPassOne") : L("ABImportNoPass").arg(missing));
    iLabel = new QLabel(title);
    iGroupList = new QListWidget;
    iGroupList->setObjectName(QStringLiteral("iGroupList"));
    iGroupList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    iServerList = new QListWidget;
    iServerList->setObjectName(QStringLiteral("iServerList"));
    iServerList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* lists = new QHBoxLayout;
    lists->addWidget(iGroupList, 1);
    lists->addWidget(iServerList, 2);
    column->addWidget(iLabel);
    column->addLayout(lists, 1);
    auto* box = new QDialogButtonBox;
    QPushButton* selected = box->addButton(L("ABImportSelected"), QDialogButtonBox::AcceptRole);
    QPushButton* all = box->addButton(L("ABImportAll"), QDialogButtonBox::ApplyRole);
    QPushButton* cancel = box->addButton(L("BtnCancel"), QDialogButtonBox::RejectRole);
    selected->setDefault(true);
    column->addWidget(box);
    // The codes are those ImportDone expects: 1 for the selection, 2 for everything, 0 for
    // nothing.
    QObject::connect(selected, &QPushButton::clicked, sheet, [sheet] { sheet->EndSheet(1); });
    QObject::connect(all, &QPushButton::clicked, sheet, [sheet] { sheet->EndSheet(2); });
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->EndSheet(0); });
    for (const NGroupNode& g : Groups()) {
        auto* item = new QListWidgetItem(QString::fromStdString(g.name), iGroupList);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(g.id));
    }
    // Connected before the first row is chosen, so that this choice already fills the server list.
    QObject::connect(iGroupList, &QListWidget::itemSelectionChanged, sheet,
                     [this] { GroupSelectionChanged(); });
    if (iGroupList->count() > 0) iGroupList->setCurrentRow(0);
    sheet->resize(560, 360);
    // The sheet is the timer's context object, so if it is destroyed within the half second,
    // nothing is begun.
    QTimer::singleShot(500, sheet, [sheet, window, ended] {
        sheet->BeginSheet(window, [ended](int code) {
            if (ended) ended(code);
        });
    });
}

void NImportAB::GroupSelectionChanged()
{
    // The list is rebuilt from all selected groups, so an earlier choice of servers is lost
    // whenever the group selection changes.
    iServerList->clear();
    for (ABObjectID group : Selected(iGroupList))
        for (const NServerNode& s : ServersOf(group)) {
            auto* item = new QListWidgetItem(QString::fromStdString(s.DisplayName()), iServerList);
            item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(s.id));
        }
}

// Reads back the ids stored under Qt::UserRole, in row order. Before ShowWindow has made the lists
// the pointer is null and the result empty.
std::vector<ABObjectID> NImportAB::Selected(QListWidget* list) const
{
    std::vector<ABObjectID> ids;
    if (list == nullptr) return ids;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected()) ids.push_back(list->item(row)->data(Qt::UserRole).toLongLong());
    return ids;
}
