// Droplets of remote folders: the save panel and its answer.
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

#include "NFormat.h"
#include "PString.h"
#include "XdgFolders.h"
#include "browser/NFileBrowser.h"
#include "document/NFileBrowserPane.h"
#include "window/NWindowDocument.h"

namespace {

// A folder of "/pub" or "/pub/" gives "/pub/a.txt" for "a.txt" either way. An empty folder returns
// the item alone, so a relative path does not become an absolute one.
QString JoinRemote(const QString& folder, const QString& item)
{
    if (folder.isEmpty()) return item;
    return folder.endsWith('/') ? folder + item : folder + '/' + item;
}

// Gives "docs" for "/pub/docs//". Trailing slashes go first, or the part after the last slash
// would be empty; the loop keeps one character, so "/" comes back as itself.
QString LastComponent(QString path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const QString name = path.section('/', -1);
    return name.isEmpty() ? path : name;
}

} // namespace

std::function<bool(const std::string&, const CServerInfo&, const std::string&, bool)>
    NWindowDocument::sCreateDroplet;

// Only the first chosen row becomes a droplet, and nothing happens while iDropletPanel is still
// set.
void NWindowDocument::CreateDroplet(bool contextMenu)
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr || iDropletPanel) return;
    const SPaneItems items = NPaneLink::ItemsOfRows(pane->ChosenRows(contextMenu));
    if (items.empty() || items.front().DisplayName().isEmpty()) return;
    const QString item = JoinRemote(side->iRemotePath, items.front().relativePath);
    auto* panel = new QFileDialog(iWindow, L("dropSaveTitle"));
    // The check box below needs a widget layout to sit in, which a native dialog does not offer.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setDirectory(QString::fromStdString(tarvo::foundation::XdgFolders::UserFolder("DESKTOP")));
    panel->selectFile(items.front().DisplayName());
    auto* overwrite = new QCheckBox(L("dropOverwrite"), panel);
    overwrite->setObjectName(QStringLiteral("dropOverwrite"));
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
        grid->addWidget(overwrite, grid->rowCount(), 0, 1, -1);
    // Copied now, so the answer uses the server the pane had when the panel opened.
    const CServerInfo server = side->iConnectInfo;
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The box is read when a file is chosen; as a child of the panel it is still alive then.
    // Cancelling emits no fileSelected, so no droplet is made.
    connect(panel, &QFileDialog::fileSelected, this, [server, item, overwrite](const QString& file) {
        if (sCreateDroplet)
            sCreateDroplet(file.toStdString(), server, item.toStdString(), overwrite->isChecked());
    });
    iDropletPanel = panel;
    panel->open();
}

// Takes the pane's remote folder itself, not a chosen row, and passes false where CreateDroplet
// passes its check box.
void NWindowDocument::MakeVF()
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr || side->Type() != BT_REMOTE || iDropletPanel) return;
    // An empty remote path counts as the root.
    const QString folder = side->iRemotePath.isEmpty() ? QStringLiteral("/") : side->iRemotePath;
    auto* panel = new QFileDialog(iWindow, L("dropSaveTitle"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setDirectory(QString::fromStdString(tarvo::foundation::XdgFolders::UserFolder("DESKTOP")));
    panel->selectFile(LastComponent(folder));
    const CServerInfo server = side->iConnectInfo;
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The panel's answer makes the droplet of the folder.
    connect(panel, &QFileDialog::fileSelected, this, [server, folder](const QString& file) {
        if (sCreateDroplet) sCreateDroplet(file.toStdString(), server, folder.toStdString(), false);
    });
    iDropletPanel = panel;
    panel->open();
}
