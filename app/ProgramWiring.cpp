#include "ProgramWiring.h"

#include "CloudClientMakers.h"
#include "MyDocumentController.h"
#include "NMain.h"
#include "NPallonDefaults.h"
#include "NPreferences.h"
#include "NPrefs.h"
#include "NUpgrade.h"
#include "NScriptSetup.h"
#include "addressbook/NHistoryLogWindow.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "addressbook/NObservedFoldersView.h"
#include "browser/NSideBar.h"
#include "transfers/NMTM.h"
#include "transfers/NMTMWindow.h"
#include "transfers/NStatusIcon.h"
#include "viewers/FileDataDocument.h"
#include "viewers/inspector/DataInspectorRepresenter.h"
#include "viewers/templates/HFBinaryTemplateRepresenter.h"
#include "window/NSecretFileQuestion.h"
#include "window/NWindowDocument.h"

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
    // The comparison framework keeps its options in the program's preferences.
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
