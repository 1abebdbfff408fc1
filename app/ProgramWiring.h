#pragma once
// What the program makes at start and which hooks it installs, layer by
// layer, in the order main() runs them:
//
//   1. BusHandlers: a second start's arguments and activation go to the
//      controller.
//   2. InstallMakers: the makers that need no controller yet.
//   3. MakeServices, then NMainServices::FillEmptySlots (in NMain's
//      constructor): the controller's services.
//   4. InstallControllerHooks (NMain's constructor; RemoveControllerHooks in
//      its destructor): what the lower folders ask of the controller.
//   5. InstallScriptHooks (once the controller exists; RemoveScriptHooks
//      when the script setup goes): scripts and droplets.
//
// Hooks the lower folders install themselves, as their objects are made:
// NWindowDocument installs the connection hooks (addressbook's
// NConnectionHooks; document's sConnectionStarting, sRememberLogin) and
// NWindowSideBar the pane's side-bar button menus (browser's
// NBrowserView::SetButtonMenuMaker).
//
// Hooks kept for tests alone: unset, each does the real thing directly
// (NAbout::OpenUrlHook, NMain::iOpenUrlHook, NUpgrade::RevealHook,
// NExtEditor::RevealHook, NWindowDocument::sOpenUrl,
// NWindowFavors::FavorsChangedHook, NDocument::sOpenFilesHook,
// NRendezvous::sOpenQuickConnect and sMountAFP,
// BaseDataDocument::sBannerClock and sPromptForValue).
#include "NAppBusService.h"
#include "NMainServices.h"

class NMain;
class NScriptSetup;

namespace ProgramWiring {

// What the program's bus object does with a second start.
NAppBusService::SHandlers BusHandlers();

// Installs the makers and hooks that need no controller yet: the protocol
// clients, the secret-store question, the comparison framework's defaults,
// the kinds of documents and the hex document's strips.
void InstallMakers();

// The program's services for the application controller.
NMainServices MakeServices();

// What the lower folders ask of the controller, while it lives.
void InstallControllerHooks(NMain& main);
void RemoveControllerHooks(NMain& main);

// The replies to scripts and droplets, the windows' droplet command, the
// address book's object names and the location files.
void InstallScriptHooks(NScriptSetup& scripts);
void RemoveScriptHooks();

} // namespace ProgramWiring
