#pragma once
// NScriptBus: the script interface org.tarvo.ftp.Script of the program's
// session-bus object (NAppBusService, beside org.freedesktop.Application).
// Its methods take the commands' argument dictionaries (a{sv});
// resources/dbus holds its introspection. Only callers of our own user are
// served. A caller that asked for an upload or download is recorded, and
// the result goes back to it as the signal Reply(q).
//
//     NAppBusService service(handlers);
//     NScriptBus script(&commands, dropReceived, &service); // before Claim
//     service.Claim(bus);
//     script.SetBus(bus);
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "NScriptCommands.h"

class NAppBusService;

class NScriptBus : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tarvo.ftp.Script")

public:
    static QString InterfaceName() { return QStringLiteral("org.tarvo.ftp.Script"); }

    NScriptBus(NScriptCommands* commands, std::function<void()> dropReceived, NAppBusService* service);
    ~NScriptBus() override;

    // The bus the replies go out on.
    void SetBus(const QDBusConnection& bus) { iBus = bus; }
    // The reply to the recorded caller, once; nothing without one.
    void ReplyToDropletProcess(uint16_t code);
    const QString& WaitingCaller() const { return iCaller; }

public slots:
    void DropletHandler(const QVariantMap& arguments);
    void DropletBrowseHandler(const QVariantMap& arguments);
    void DownloadHandler(const QVariantMap& arguments);
    QString DropletVersionHandler();
    // A droplet wrote its drop record.
    void SharedDataReceiver();

private:
    bool CallerIsOurs();
    void RecordCaller();

    NScriptCommands* iCommands;
    std::function<void()> iDropReceived;
    NAppBusService* iService;
    std::optional<QDBusConnection> iBus;
    QString iCaller;
};
