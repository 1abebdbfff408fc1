/*
 * Puts the script commands on the session bus. The slots ask the service whether the caller
 * belongs to our user before anything is handed to NScriptCommands or the drop callback. Upload
 * and download calls also note the caller's bus name, so that the later result can be signalled to
 * that one process.
 */
#include "NScriptBus.h"

#include <QDBusMessage>

#include "NAppBusService.h"

NScriptBus::NScriptBus(NScriptCommands* commands, std::function<void()> dropReceived, NAppBusService* service)
    : QDBusAbstractAdaptor(service), iCommands(commands), iDropReceived(std::move(dropReceived)),
      iService(service)
{
}

NScriptBus::~NScriptBus() = default;

bool NScriptBus::CallerIsOurs()
{
    return iService->CallerIsOurs();
}

void NScriptBus::RecordCaller()
{
    const QString caller = iService->CallerService();
    // An empty name is not stored, so it cannot wipe out a caller that still waits.
    if (!caller.isEmpty()) iCaller = caller;
}

void NScriptBus::ReplyToDropletProcess(uint16_t code)
{
    if (iCaller.isEmpty() || !iBus) return;
    QDBusMessage reply = QDBusMessage::createTargetedSignal(iCaller, NAppBusService::ObjectPath(),
                                                            InterfaceName(), QStringLiteral("Reply"));
    reply << QVariant::fromValue<quint16>(code);
    iBus->send(reply);
    // Forgetting the caller after the send makes a second result for the same request do nothing.
    iCaller.clear();
}

void NScriptBus::DropletHandler(const QVariantMap& arguments)
{
    if (!CallerIsOurs()) return;
    RecordCaller();
    iCommands->DropletHandler(arguments);
}

void NScriptBus::DropletBrowseHandler(const QVariantMap& arguments)
{
    if (CallerIsOurs()) iCommands->DropletBrowseHandler(arguments);
}

void NScriptBus::DownloadHandler(const QVariantMap& arguments)
{
    if (!CallerIsOurs()) return;
    RecordCaller();
    iCommands->DownloadHandler(arguments);
}

QString NScriptBus::DropletVersionHandler()
{
    if (!CallerIsOurs()) return QString();
    return NScriptCommands::DropletVersionHandler();
}

void NScriptBus::SharedDataReceiver()
{
    if (CallerIsOurs() && iDropReceived) iDropReceived();
}
