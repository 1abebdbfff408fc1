#include "NScriptSetup.h"

#include <QFileInfo>
#include <QTimer>

#include "NMain.h"
#include "NPrefs.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "document/NDocument.h"
#include "window/NWindowDocument.h"

namespace {

constexpr int kRetryMs = 5000;

NNewAddrBook* Book()
{
    NNewAddrBookWindow* window = NNewAddrBookWindow::Shared();
    return window != nullptr ? &window->Store() : nullptr;
}

NDocumentPane* ConnectWindow(const CServerInfo& server, const QString& favor, bool folder, bool createNew)
{
    NFileBrowser* pane = NWindowDocument::MakeConnection(&server, favor, folder, createNew, nullptr);
    NWindowDocument* window = NWindowDocument::WindowOf(pane);
    return window != nullptr ? window->DocumentPaneOf(pane) : nullptr;
}

ABObjectID ObjectOf(const CServerInfo& server)
{
    const auto* id = static_cast<const ABObjectID*>(server.GetABObject().get());
    return id != nullptr ? *id : 0;
}

} // namespace

NScriptSetup::NScriptSetup() = default;

NScriptSetup::~NScriptSetup()
{
    NDocument::sDropletReply = nullptr;
    NWindowDocument::sCreateDroplet = nullptr;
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
    options.reply = [this](uint16_t code) {
        if (iBus) iBus->ReplyToDropletProcess(code);
    };
    iCommands = std::make_unique<NScriptCommands>(options);
    iBus = new NScriptBus(
        iCommands.get(),
        [] {
            if (NMain* main = NMain::Shared()) main->Droplets().SharedDataReceiver();
        },
        service);
}

void NScriptSetup::Install(const QDBusConnection& bus)
{
    if (iBus) iBus->SetBus(bus);
    NDocument::sDropletReply = [this](uint16_t code) {
        if (iBus) iBus->ReplyToDropletProcess(code);
    };
    NDocument::sObjectURIOf = [](const CServerInfo& server) {
        const ABObjectID id = ObjectOf(server);
        return id != 0 ? NNewAddrBook::URIForObjectID(id) : std::string();
    };
    NWindowDocument::sCreateDroplet = [](const std::string& path, const CServerInfo& server,
                                         const std::string& item, bool overwrite) {
        NMain* main = NMain::Shared();
        auto* droplets = main != nullptr ? dynamic_cast<NDroplets*>(&main->Droplets()) : nullptr;
        return droplets != nullptr && droplets->CreateDroplet(path, ObjectOf(server), item, overwrite);
    };
    if (NMain* main = NMain::Shared())
        main->SetLocationFileHandler(
            [this](const std::string& path) { iCommands->ReadURLFromResAndConnect(path); });
}
