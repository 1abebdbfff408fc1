/*
 * Wires the script commands and the droplets to the running program through callbacks. Attach
 * builds the commands and then the bus adaptor over them; SetBus later supplies the connection
 * that replies need. The callbacks look up the address book, the preferences and the main object
 * when they run, so these need not exist yet when the wiring is done.
 */
#include "NScriptSetup.h"

#include <QFileInfo>
#include <QTimer>

#include "NMain.h"
#include "NPrefs.h"
#include "ProgramWiring.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "window/NWindowDocument.h"

namespace {

constexpr int kRetryMs = 5000;

NNewAddrBook* Book()
{
    // Null without an address book window; the commands then find no server.
    NNewAddrBookWindow* window = NNewAddrBookWindow::Shared();
    return window != nullptr ? &window->Store() : nullptr;
}

NDocumentPane* ConnectWindow(const CServerInfo& server, const QString& favor, bool folder, bool createNew)
{
    NFileBrowser* pane = NWindowDocument::MakeConnection(&server, favor, folder, createNew, nullptr);
    NWindowDocument* window = NWindowDocument::WindowOf(pane);
    // A pane that belongs to no window counts as no connection, which makes an upload by name try
    // again.
    return window != nullptr ? window->DocumentPaneOf(pane) : nullptr;
}

} // namespace

NScriptSetup::NScriptSetup() = default;

NScriptSetup::~NScriptSetup()
{
    // The hooks must not outlive this object.
    ProgramWiring::RemoveScriptHooks();
}

std::unique_ptr<NDroplets> NScriptSetup::MakeDroplets()
{
    NDroplets::Options options;
    options.book = Book;
    options.queue = []() -> ITransferManager* {
        NMain* main = NMain::Shared();
        return main != nullptr ? &main->TransferManager() : nullptr;
    };
    options.connect = [](const CServerInfo& server, const std::string& folder) {
        NWindowDocument::MakeConnection(&server, QString::fromStdString(folder), true, true, nullptr);
    };
    return std::make_unique<NDroplets>(options);
}

void NScriptSetup::Attach(NAppBusService* service)
{
    NScriptCommands::Options options;
    options.book = Book;
    options.connect = ConnectWindow;
    options.later = [](std::function<void()> work) { QTimer::singleShot(kRetryMs, std::move(work)); };
    options.anonPass = [] {
        NPrefs* prefs = NPrefs::Shared();
        return prefs != nullptr ? prefs->AnonPass() : std::string();
    };
    options.reply = [this](uint16_t code) { ReplyToDroplet(code); };
    // The commands come first, because the adaptor keeps a plain pointer to them.
    iCommands = std::make_unique<NScriptCommands>(options);
    // The adaptor is a child of the service, which deletes it, so it is not deleted here.
    iBus = new NScriptBus(
        iCommands.get(),
        [] {
            if (NMain* main = NMain::Shared()) main->Droplets().SharedDataReceiver();
        },
        service);
}

void NScriptSetup::SetBus(const QDBusConnection& bus)
{
    if (iBus) iBus->SetBus(bus);
}

void NScriptSetup::ReplyToDroplet(uint16_t code)
{
    if (iBus) iBus->ReplyToDropletProcess(code);
}
