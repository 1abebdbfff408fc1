/*
 * Gives the application controller a service for each slot still empty, and builds a plain
 * connection window for use as a document. Filling goes from the transfer manager down to the
 * droplets, and the tray icon depends on that order because it is built on the transfer manager.
 * The callbacks set here look up the shared controller, address book window or document controller
 * when they run, not when they are set. The window document takes its number from the shared
 * NWindowNumbers and reports it back when its window is destroyed.
 */
#include "StandIns.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "MyDocument.h"
#include "NMain.h"
#include "NPreferences.h"
#include "NPrefs.h"
#include "NUpgrade.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "addressbook/NObservedFoldersView.h"
#include "browser/NSideBar.h"
#include "transfers/NMTM.h"
#include "transfers/NMTMWindow.h"
#include "transfers/NStatusIcon.h"
#include "MyDocumentController.h"
#include "window/NWindowNumbers.h"

namespace {

// The check at start, when the preference allows it.
class NUpdateChecker : public IUpdateChecker {
public:
    void CheckForUpgrade() override
    {
        NMain* main = NMain::Shared();
        NPrefs* prefs = NPrefs::Shared();
        if (main && prefs) NUpgradeDownloader::CheckForUpgrade(main->Defaults(), prefs->CFU());
    }
};

} // namespace

// A slot that already holds a service keeps it, but the observed-folders maker is set on every
// call.
void NMainServices::FillWithStandIns()
{
    if (!transferManager) transferManager = std::make_unique<NMTM>();
    // The observed-folders tab offers the address book's servers.
    NMTMWindow::SetObservedFoldersMaker([](NMTM& manager, QWidget* tab) -> QWidget* {
        NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
        // Without an address book window the view gets a null store. The book is looked up each
        // time a tab is made.
        auto* view =
            new NObservedFoldersView(*manager.ObservedFolders(), book ? &book->Store() : nullptr, tab);
        return view->SplitView();
    });
    if (!addressBook) addressBook = std::make_unique<IAddressBook>();
    if (!historyLog) historyLog = std::make_unique<IHistoryLog>();
    if (!statusIcon) {
        // The tray item follows the transfer queue.
        auto* queue = dynamic_cast<NMTM*>(transferManager.get());
        // The cast gives null when the slot holds another kind of transfer manager; the icon is
        // then made without a queue and registered with none.
        auto icon = std::make_unique<NStatusIcon>(NStatusIcon::Options{queue, nullptr, nullptr});
        icon->iNewWindow = [] { MyDocumentController::Shared().newDocument(); };
        icon->iOpenApp = [] {
            if (NMain* main = NMain::Shared()) main->OpenTarvo();
        };
        icon->iShowPrefs = [] { NPreferences::ShowPanel(6); };
        // The queue gets a plain pointer while the slot takes ownership below; moving the
        // unique_ptr leaves the icon's address unchanged.
        if (queue != nullptr) queue->SetStatusIcon(icon.get());
        statusIcon = std::move(icon);
    }
    if (!sideBar) sideBar = std::make_unique<NSideBar>();
    if (!updateChecker) updateChecker = std::make_unique<NUpdateChecker>();
    if (!droplets) droplets = std::make_unique<IDroplets>();
}

namespace {

class StandInConnectionDocument : public MyDocument {
public:
    bool IsConnectionDocument() const override { return true; }

    void makeWindowControllers() override
    {
        // A second call keeps the existing window and takes no further number.
        if (Window()) return;
        auto* window = new QMainWindow;
        // Closing must destroy the window, not just hide it, since the document's own close hangs
        // on the destroyed signal below.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName("ConnectionWindow");
        const uint32_t number = NWindowNumbers::Shared().WhatsMyNumber();
        // Number 1 gives "Tarvo FTP", number 2 gives "Tarvo FTP 2".
        window->setWindowTitle(number > 1 ? QStringLiteral("Tarvo FTP %1").arg(number)
                                          : QStringLiteral("Tarvo FTP"));
        if (NMain::Shared()) NMain::Shared()->InstallMenuBar(window);
        auto* splitter = new QSplitter(Qt::Horizontal, window);
        for (const char* side : {"Local", "Remote"}) {
            // A child of the splitter becomes its next pane, so the loop order sets the pane
            // order.
            auto* pane = new QWidget(splitter);
            auto* layout = new QVBoxLayout(pane);
            layout->setContentsMargins(4, 4, 4, 4);
            layout->addWidget(new QLabel(QString::fromLatin1(side), pane));
            layout->addWidget(new QTreeView(pane));
        }
        window->setCentralWidget(splitter);
        window->statusBar()->showMessage(QStringLiteral("Not connected"));
        window->resize(900, 560);
        // The window closing closes the document.
        QObject::connect(window, &QObject::destroyed, this, [this, number] {
            NWindowNumbers::Shared().WindowWillClose(number);
            close();
        });
        addWindowController(window);
    }
};

} // namespace

MyDocument* MakeStandInConnectionDocument()
{
    return new StandInConnectionDocument;
}
