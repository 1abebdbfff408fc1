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
#include "transfers/NMTM.h"
#include "window/NWindowNumbers.h"

void NMainServices::FillWithStandIns()
{
    if (!transferManager) transferManager = std::make_unique<NMTM>();
    if (!addressBook) addressBook = std::make_unique<IAddressBook>();
    if (!historyLog) historyLog = std::make_unique<IHistoryLog>();
    if (!statusIcon) statusIcon = std::make_unique<IStatusIcon>();
    if (!sideBar) sideBar = std::make_unique<ISideBar>();
    if (!updateChecker) updateChecker = std::make_unique<IUpdateChecker>();
    if (!droplets) droplets = std::make_unique<IDroplets>();
}

namespace {

class StandInConnectionDocument : public MyDocument {
public:
    bool IsConnectionDocument() const override { return true; }

    void makeWindowControllers() override
    {
        if (Window()) return;
        auto* window = new QMainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName("ConnectionWindow");
        const uint32_t number = NWindowNumbers::Shared().WhatsMyNumber();
        window->setWindowTitle(number > 1 ? QStringLiteral("Tarvo FTP %1").arg(number)
                                          : QStringLiteral("Tarvo FTP"));
        if (NMain::Shared()) NMain::Shared()->InstallMenuBar(window);
        auto* splitter = new QSplitter(Qt::Horizontal, window);
        for (const char* side : {"Local", "Remote"}) {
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
