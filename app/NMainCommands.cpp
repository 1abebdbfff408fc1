// The controller's own menu commands, by action name.
#include "NMain.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

#include <algorithm>

#include "CommandTable.h"
#include "Localization.h"
#include "MyDocumentController.h"
#include "NAbout.h"
#include "NCrashLog.h"
#include "NFtpHandler.h"
#include "NPreferences.h"
#include "NUpgrade.h"
#include "NWhatsNew.h"
#include "UserDefaults.h"

namespace {

// The settings that hold the pages' addresses, empty by default.
constexpr const char* kManualPage = "manualPage";
constexpr const char* kProductPage = "productPage";
constexpr const char* kSupportPage = "supportPage";

struct SMainCommand {
    std::string_view action;
    void (*run)(NMain& main, QAction* sender);
};

void OpenPage(NMain& main, std::string_view action)
{
    const std::string address = main.PageAddress(action);
    if (address.empty()) return;
    QString text = QString::fromStdString(address);
    // The anchor is the manual's; the README opens at its top.
    if (action == Selector::kOpenHelpAnchor && !main.Defaults().String(kManualPage).empty())
        text += QStringLiteral("#Bqconn");
    const QUrl url = QUrl::fromUserInput(text);
    if (main.iOpenUrlHook)
        main.iOpenUrlHook(url);
    else
        QDesktopServices::openUrl(url); // failures are not reported
}

// One report window at a time: a second request brings it to the front.
void OpenReportWindow(NMain& main)
{
    if (NCrashLog* open = NCrashLog::Current(); open && open->Window()->isVisible()) {
        open->Window()->raise();
        open->Window()->activateWindow();
        return;
    }
    (new NCrashLog(main.Defaults()))->OpenSupport();
}

// The About window while it is open.
QPointer<NAbout> gAbout;

void ShowAbout(NMain& main)
{
    if (!gAbout) gAbout = new NAbout(main.Defaults(), [] { gAbout = nullptr; });
    gAbout->Show();
}

int Tag(const QAction* sender)
{
    return sender ? sender->data().toInt() : 0;
}

const SMainCommand kCommands[] = {
    {Selector::kNewDocument,
     [](NMain& m, QAction*) {
         m.iUserNewDocument = 1;
         ++m.iLastOpenedDocNumber;
         MyDocumentController::Shared().newDocument();
         m.iUserNewDocument = 0;
     }},
    {Selector::kClose,
     [](NMain&, QAction*) {
         if (QWidget* w = QApplication::activeWindow()) w->close();
     }},
    {Selector::kShowManual, [](NMain& m, QAction*) { OpenPage(m, Selector::kShowManual); }},
    {Selector::kShowHelp, [](NMain& m, QAction*) { OpenPage(m, Selector::kShowHelp); }},
    {Selector::kOpenHelpAnchor, [](NMain& m, QAction*) { OpenPage(m, Selector::kOpenHelpAnchor); }},
    {Selector::kZEMBonline, [](NMain& m, QAction*) { OpenPage(m, Selector::kZEMBonline); }},
    {Selector::kAskForSupport, [](NMain& m, QAction*) { OpenPage(m, Selector::kAskForSupport); }},
    {Selector::kReportBugs, [](NMain& m, QAction*) { OpenReportWindow(m); }},
    {Selector::kShowAddrBook, [](NMain& m, QAction*) { m.AddressBook().ShowAddrBook(); }},
    // The address book's and the history log's own items run these.
    {Selector::kQuickConnect, [](NMain&, QAction*) {}},
    {Selector::kShowHL, [](NMain&, QAction*) {}},
    {Selector::kShowTM, [](NMain& m, QAction* sender) { m.TransferManager().Show(sender); }},
    {Selector::kOpenObservedFolders,
     [](NMain& m, QAction* sender) { m.TransferManager().ShowObservedFolders(sender); }},
    {Selector::kShowPreferences, [](NMain&, QAction*) { NPreferences::Show(); }},
    // The windows of updates and the About window.
    {Selector::kShowAbout, [](NMain& m, QAction*) { ShowAbout(m); }},
    {Selector::kWhatsNew, [](NMain& m, QAction*) { NWhatsNew::Open(m.Defaults()); }},
    {Selector::kCheckForUpdate,
     [](NMain& m, QAction*) { NUpgradeDownloader::CheckForUpgradeWithProgress(m.Defaults()); }},
    {Selector::kSetTransferType,
     [](NMain& m, QAction* sender) { m.Defaults().SetInteger("transferType", Tag(sender)); }},
    // The item's check mark has already turned: on makes this program the
    // handler of ftp links, off gives the earlier handler back.
    {Selector::kSetHelper,
     [](NMain& m, QAction* sender) { NFtpHandler::Set(sender && sender->isChecked(), &m.Defaults()); }},
    // The Bonjour window, on this program's own type for tag 1 (NMainRdv.cpp).
    {Selector::kRendezvous, [](NMain& m, QAction* sender) { m.Rendezvous(Tag(sender) == 1); }},
    {Selector::kShowCtC, [](NMain& m, QAction* sender) { m.Rendezvous(Tag(sender) == 1); }},
    {Selector::kGoToSleep, [](NMain&, QAction*) { qInfo("Going to sleep..."); }},
    // Quitting deletes the menus: it waits until the item's menu has
    // finished with the click.
    {Selector::kTerminate,
     [](NMain& m, QAction* sender) {
         QTimer::singleShot(0, &m, [&m, item = QPointer<QAction>(sender)] { m.terminate(item.data()); });
     }},
};

const SMainCommand* Find(std::string_view action)
{
    auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                           [action](const SMainCommand& c) { return c.action == action; });
    return it != std::end(kCommands) ? it : nullptr;
}

} // namespace

bool NMain::HasMainCommand(std::string_view action)
{
    return Find(action) != nullptr;
}

bool NMain::PerformMainCommand(std::string_view action, QAction* sender)
{
    const SMainCommand* command = Find(action);
    if (!command) return false;
    command->run(*this, sender);
    return true;
}

std::string NMain::PageAddress(std::string_view action) const
{
    const char* key = nullptr;
    if (action == Selector::kShowManual || action == Selector::kShowHelp ||
        action == Selector::kOpenHelpAnchor)
        key = kManualPage;
    else if (action == Selector::kZEMBonline)
        key = kProductPage;
    else if (action == Selector::kAskForSupport)
        key = kSupportPage;
    if (!key) return std::string();
    const std::string page = iDefaults.String(key);
    if (!page.empty() || key != kManualPage) return page;
    // Without a manual, help opens the README installed with the program.
    const QFileInfo readme(QString::fromStdString(PLocalization::ResourcesDir() + "/../README.md"));
    return readme.isFile() ? QUrl::fromLocalFile(readme.canonicalFilePath()).toString().toStdString()
                           : std::string();
}
