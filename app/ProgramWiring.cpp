#include "ProgramWiring.h"

#include "CloudClientMakers.h"
#include "MyDocumentController.h"
#include "NAppHelp.h"
#include "NDroplets.h"
#include "NFtpTask.h"
#include "NMain.h"
#include "NPallonDefaults.h"
#include "NPreferences.h"
#include "NPrefs.h"
#include "NScriptSetup.h"
#include "NUpgrade.h"
#include "addressbook/NHistoryLogWindow.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "addressbook/NObservedFoldersView.h"
#include "browser/NBatchBrowser.h"
#include "browser/NClickableTextField.h"
#include "browser/NFileBrowser.h"
#include "browser/NSideBar.h"
#include "compare/NFileCompare.h"
#include "document/NDocument.h"
#include "document/NExtEditor.h"
#include "document/NQLPreviewMokt.h"
#include "transfers/NMTM.h"
#include "transfers/NMTMWindow.h"
#include "transfers/NStatusIcon.h"
#include "viewers/FileDataDocument.h"
#include "viewers/NExtensionsManager.h"
#include "viewers/inspector/DataInspectorRepresenter.h"
#include "viewers/templates/HFBinaryTemplateRepresenter.h"
#include "window/NSecretFileQuestion.h"
#include "window/NWindowDocument.h"
#include "window/NWindowFavors.h"
#include "window/NWindowHooks.h"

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

ABObjectID ObjectOf(const CServerInfo& server)
{
    const auto* id = static_cast<const ABObjectID*>(server.GetABObject().get());
    return id != nullptr ? *id : 0;
}

} // namespace

NAppBusService::SHandlers ProgramWiring::BusHandlers()
{
    // app: the URLs and files of a second start open here; a start without
    // them brings the windows back.
    return {[](const QStringList& uris) {
                if (NMain* main = NMain::Shared()) main->OpenURLs(uris);
            },
            [] {
                if (NMain* main = NMain::Shared(); main && main->iStarted) main->OpenTarvo();
            }};
}

void NMainServices::FillEmptySlots()
{
    if (!transferManager) transferManager = std::make_unique<NMTM>();
    // The observed-folders tab offers the address book's servers.
    NMTMWindow::SetObservedFoldersMaker([](NMTM& manager, QWidget* tab) -> QWidget* {
        NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
        auto* view =
            new NObservedFoldersView(*manager.ObservedFolders(), book ? &book->Store() : nullptr, tab);
        return view->SplitView();
    });
    if (!addressBook) addressBook = std::make_unique<IAddressBook>();
    if (!historyLog) historyLog = std::make_unique<IHistoryLog>();
    if (!statusIcon) {
        // The tray item follows the transfer queue.
        auto* queue = dynamic_cast<NMTM*>(transferManager.get());
        auto icon = std::make_unique<NStatusIcon>(NStatusIcon::Options{queue, nullptr, nullptr});
        icon->iNewWindow = [] { MyDocumentController::Shared().newDocument(); };
        icon->iOpenApp = [] {
            if (NMain* main = NMain::Shared()) main->OpenTarvo();
        };
        icon->iShowPrefs = [] { NPreferences::ShowPanel(6); };
        if (queue != nullptr) queue->SetStatusIcon(icon.get());
        statusIcon = std::move(icon);
    }
    if (!sideBar) sideBar = std::make_unique<NSideBar>();
    if (!updateChecker) updateChecker = std::make_unique<NUpdateChecker>();
    if (!droplets) droplets = std::make_unique<IDroplets>();
}

void ProgramWiring::InstallMakers()
{
    // clients: the cloud protocols' makers join the protocol table.
    RegisterCloudClientMakers();
    // window: without a keyring, the first password saved asks before it
    // goes to a file.
    NSecretFileQuestion::Install();
    // pallon: the comparison framework keeps its options in the program's
    // preferences.
    NPallonDefaults::Install();
    // window: new windows are connection windows, two sides of tab strips
    // holding panes; viewers: opened files are hex documents, with their
    // inspector strip and template panel.
    MyDocumentController::Shared().SetUntitledDocumentMaker(MakeConnectionWindowDocument);
    MyDocumentController::Shared().SetFileDocumentMaker(FileDataDocument::MakeDocument);
    BaseDataDocument::sDataInspectorMaker = [] { return std::make_unique<DataInspectorRepresenter>(); };
    BaseDataDocument::sBinaryTemplateMaker = [] { return std::make_unique<HFBinaryTemplateRepresenter>(); };
}

NMainServices ProgramWiring::MakeServices()
{
    // addressbook: the address book and history log windows; app: droplets.
    NMainServices services;
    services.addressBook = std::make_unique<NNewAddrBookWindow>();
    services.historyLog = std::make_unique<NHistoryLogWindow>();
    services.droplets = NScriptSetup::MakeDroplets();
    // The controller fills the other slots once the preferences are read
    // (NMainServices::FillEmptySlots): transfers, the transfer manager and
    // its tray icon; browser, the side bar; app, the update check.
    return services;
}

void ProgramWiring::InstallControllerHooks(NMain& main)
{
    // transfers: running transfers keep the session from idle sleep.
    NFtpTask::SetTransferListener(&NMain::SetTransfer);
    // services: the appearance changed; the address book and the comparison
    // window re-colour themselves.
    NAppHelp::SetThemeListener([&main](bool dark) {
        main.AddressBook().ThemeHasChanged(dark);
        if (NFileCompare* compare = NFileCompare::FileCompare()) compare->ThemeHasChanged(dark);
    });
    // document, viewers: the one external-editor watcher and editors' table.
    NExtEditor::SetShared(&main.ExtEditor());
    NExtensionsManager::SetShared(&main.ExtensionsManager());
    // compare, document: the quick-look panel every window borrows.
    NFileCompare::SetAppQuickLook(&main.QuickLook());
    NQLPreviewMokt::SetShared(&main.QuickLook());
    // services: the menus of the menu bar, for the windows' shortcuts.
    NAppHelp::SetMainMenuSource([&main] { return main.MainMenus(); });
    // document: the transfer queue the panes send their transfers to.
    NDocument::sTransferManagerSource = []() -> ITransferManager* {
        NMain* shared = NMain::Shared();
        return shared != nullptr ? &shared->TransferManager() : nullptr;
    };
    // browser: the panes' status line colours.
    NFileBrowser::sThemeSource = [&main] { return main.iTarvoTheme; };
    // browser: a double click on a batch pane shows the queue's log tab.
    NBatchBrowser::sShowTransferLog = [&main] {
        main.TransferManager().Show(nullptr);
        if (auto* window = qobject_cast<NMTMWindow*>(main.TransferManager().Window())) window->SelectTab(1);
    };
    // document: the peer-login sheet's answer logs the pane in.
    NDocument::sPeerLoginEnded = &NMain::UserPassAuthorize;
    // browser: the status line's mode changed; the queue's status follows.
    NClickableTextField::SetModeListener([&main] { main.TransferManager().UpdateStatusNow(); });
    // window: the menu bar, the address book and the preferences window.
    NWindowHooks::Shared().installMenuBar = [&main](QMainWindow* window) { main.InstallMenuBar(window); };
    NWindowHooks::Shared().showAddressBook = [&main] { main.AddressBook().ShowAddrBook(); };
    NWindowHooks::Shared().showPreferences = [](int panel) { NPreferences::ShowPanel(panel); };
    // addressbook, document: connections into windows, recent servers and
    // remembered log-ins.
    NWindowDocument::InstallConnectionHooks();
    // browser: the favourites buttons and menus.
    NWindowFavors::Install();
    // platform/ui: locked windows move as one group.
    NLockedWindow::SetGroup(&main);
}

void ProgramWiring::RemoveControllerHooks(NMain& main)
{
    NWindowFavors::Uninstall();
    NFtpTask::SetTransferListener(nullptr);
    NAppHelp::SetThemeListener(nullptr);
    NFileCompare::SetAppQuickLook(nullptr);
    NQLPreviewMokt::SetShared(nullptr);
    NAppHelp::SetMainMenuSource(nullptr);
    NDocument::sTransferManagerSource = nullptr;
    if (NExtEditor::Shared() == &main.ExtEditor()) NExtEditor::SetShared(nullptr);
    if (NExtensionsManager::Shared() == &main.ExtensionsManager()) NExtensionsManager::SetShared(nullptr);
    NFileBrowser::sThemeSource = nullptr;
    NBatchBrowser::sShowTransferLog = nullptr;
    NDocument::sPeerLoginEnded = nullptr;
    NClickableTextField::SetModeListener(nullptr);
    NWindowHooks::Shared() = {};
    if (NLockedWindow::Group() == &main) NLockedWindow::SetGroup(nullptr);
}

void ProgramWiring::InstallScriptHooks(NScriptSetup& scripts)
{
    // document: a droplet's or script's request ended; its caller on the bus
    // gets the answer.
    NDocument::sDropletReply = [&scripts](uint16_t code) { scripts.ReplyToDroplet(code); };
    // document: droplet indexes name a record by its address-book object.
    NDocument::sObjectURIOf = [](const CServerInfo& server) {
        const ABObjectID id = ObjectOf(server);
        return id != 0 ? NNewAddrBook::URIForObjectID(id) : std::string();
    };
    // window: the droplet panel makes droplets of the controller's kind.
    NWindowDocument::sCreateDroplet = [](const std::string& path, const CServerInfo& server,
                                         const std::string& item, bool overwrite) {
        NMain* main = NMain::Shared();
        auto* droplets = main != nullptr ? dynamic_cast<NDroplets*>(&main->Droplets()) : nullptr;
        return droplets != nullptr && droplets->CreateDroplet(path, ObjectOf(server), item, overwrite);
    };
    // app: a location file opened before the start finished connects.
    if (NMain* main = NMain::Shared())
        main->SetLocationFileHandler(
            [&scripts](const std::string& path) { scripts.Commands().ReadURLFromResAndConnect(path); });
}

void ProgramWiring::RemoveScriptHooks()
{
    NDocument::sDropletReply = nullptr;
    NWindowDocument::sCreateDroplet = nullptr;
}
