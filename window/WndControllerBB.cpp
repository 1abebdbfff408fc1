/*
 * Shows a sheet with a browser pane on a private document, connects that pane to a server and
 * passes the folder picked to a callback. Opening builds the widgets and begins the sheet; a timer
 * then starts the connection. Enabling the Choose button, forming the folder path and
 * disconnecting all depend on the pane's type being BT_REMOTE. Choose and Cancel disconnect before
 * they end the sheet, and the sheet's end handler disconnects again and schedules the deletion.
 * View, link and document depend on one another, so they are torn down in a fixed order.
 */
#include "WndControllerBB.h"

#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "NFormat.h"
#include "browser/EBrowserType.h"
#include "browser/NBrowseBrowser.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NTypeHeadOutline.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "engine/GDriveExtension.h"
#include "engine/ftp/ROzoClient.h"
#include "services/NWindowSheets.h"

namespace {

PStringRef P(const QString& s)
{
    // Both string types hold UTF-16, so the code units are copied unchanged; the explicit size
    // keeps embedded nulls.
    return PStringCreate(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()));
}

} // namespace

WndControllerBB* WndControllerBB::OpenInWindow(QWidget* target, const CServerInfo& server, Chosen chosen)
{
    auto* sheet = new WndControllerBB(target, server, std::move(chosen));
    // The result code is ignored, since Choose has already delivered the folder by then.
    sheet->BeginSheet(target, [sheet](int) {
        sheet->Disconnect();
        QTimer::singleShot(500, sheet, [sheet] { sheet->deleteLater(); });
    });
    // The sheet is the timer's context object: if it is destroyed first, the call is dropped.
    QTimer::singleShot(100, sheet, [sheet] { sheet->StartConnectionWithServer(); });
    return sheet;
}

WndControllerBB::WndControllerBB(QWidget* target, const CServerInfo& server, Chosen chosen)
    : PSheet(target), iDocument(std::make_unique<NDocument>()),
      iLink(std::make_unique<NPaneLink>(*iDocument)), iServer(server), iChosen(std::move(chosen))
{
    setObjectName(QStringLiteral("BrowseBrowser"));
    setWindowTitle(L("BBTitle"));
    iSheets = std::make_unique<NWindowSheets>(this);
    iDocument->SetSheetHost(iSheets.get());
    auto* column = new QVBoxLayout(this);
    iBView = NBrowserView::InitAsBBWithTarget(iLink.get(), this);
    column->addWidget(iBView, 1);
    auto* box = new QDialogButtonBox;
    iChooseBtn = box->addButton(L("BBChoose"), QDialogButtonBox::AcceptRole);
    iCancelBtn = box->addButton(L("BtnCancel"), QDialogButtonBox::RejectRole);
    iChooseBtn->setDefault(true);
    // Only UpdateChoose enables the button. It runs on the model's signals below and reads the
    // pane's type afresh each time.
    iChooseBtn->setEnabled(false);
    column->addWidget(box);
    connect(iChooseBtn, &QPushButton::clicked, this, [this] { Choose(); });
    connect(iCancelBtn, &QPushButton::clicked, this, [this] { Cancel(); });
    Pane()->setIWC(this);
    iLink->Attach(Pane(), true);
    iBView->Browser()->setSelectionMode(QAbstractItemView::SingleSelection);
    QAbstractItemModel* rows = iBView->Browser()->model();
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { UpdateChoose(); });
    connect(rows, &QAbstractItemModel::layoutChanged, this, [this] { UpdateChoose(); });
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] { UpdateChoose(); });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateChoose(); });
    resize(520, 420);
}

// The link must still exist for disconnecting and for being told that the pane goes. The view is
// deleted by hand because the base class would delete it only after the link and document members
// were gone.
WndControllerBB::~WndControllerBB()
{
    Disconnect();
    if (NFileBrowser* pane = Pane()) iLink->NFileBrowserDeallocated(pane);
    delete iBView;
    iBView = nullptr;
    iLink.reset();
    iDocument.reset();
}

NBrowseBrowser* WndControllerBB::Pane() const
{
    return iBView ? static_cast<NBrowseBrowser*>(iBView->FBrowser()) : nullptr;
}

void WndControllerBB::StartConnectionWithServer()
{
    NBrowseBrowser* pane = Pane();
    pane->SetType(BT_LOCAL); // locked until the connection takes it over
    // The pointer is to the sheet's own copy of the record, which lives as long as the sheet does.
    iDocument->ConnectFtpClient(iLink->PaneOf(pane), &iServer, CT_NEW);
}

void WndControllerBB::UpdateChoose()
{
    // A folder without subfolders offers nothing to choose.
    NBrowseBrowser* pane = Pane();
    iChooseBtn->setEnabled(pane && pane->Type() == BT_REMOTE && iBView->Browser()->model()->rowCount() > 0);
}

// Gives an empty string while the pane is not connected, and the folder shown when no row is
// selected.
std::string WndControllerBB::ChosenFolder() const
{
    NBrowseBrowser* pane = Pane();
    if (!pane || pane->Type() != BT_REMOTE) return {};
    std::string folder = pane->iRemotePath;
    const NFileBrowserRow* row = pane->SelectedRow();
    if (!row) return folder;
    const NFileBrowserPane* side = iLink->PaneOf(pane);
    return JoinFolder(folder, row->RelativePath(),
                      side && side->iFtp ? side->iFtp->iPathType : WENX_PATH_GUESS);
}

std::string WndControllerBB::JoinFolder(const std::string& shown, const QString& row, int style)
{
    return PStringToUTF8(GDriveExtension::StringByAppendingRemotePathComponent(
        P(QString::fromStdString(shown)), P(row), style));
}

void WndControllerBB::Choose()
{
    // The folder must be read before disconnecting, because it depends on the pane still being
    // BT_REMOTE. An empty result leaves the sheet open.
    const std::string folder = ChosenFolder();
    if (folder.empty()) return;
    Disconnect();
    if (iChosen) iChosen(folder);
    EndSheet(1);
}

void WndControllerBB::Cancel()
{
    Disconnect();
    EndSheet(-1001);
}

void WndControllerBB::Disconnect()
{
    if (NBrowseBrowser* pane = Pane(); pane && pane->Type() == BT_REMOTE) iLink->DisconnectFtp(pane);
}
