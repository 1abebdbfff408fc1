#pragma once
// NAppBusService: the running program on the session bus. It owns the name
// org.tarvo.ftp and exports org.freedesktop.Application, so that a second
// start (a link clicked in a browser: "tarvo-ftp ftp://...") hands its
// arguments to the running program and ends. Only callers of our own user
// are served. Without a session bus every start stands alone.
//
//   NAppBusService service({open, activate});
//   if (service.Claim(bus) == NAppBusService::kTaken && NAppBusService::HandOver(bus, args))
//       return 0;
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class NAppBusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    struct SHandlers {
        std::function<void(const QStringList& uris)> open;
        std::function<void()> activate;
    };
    enum EClaim { kStandAlone, kOwned, kTaken };

    static QString ServiceName() { return QStringLiteral("org.tarvo.ftp"); }
    static QString ObjectPath() { return QStringLiteral("/org/tarvo/ftp"); }

    explicit NAppBusService(SHandlers handlers, QObject* parent = nullptr);
    ~NAppBusService() override;

    // Exports the service and takes the name: kOwned; kTaken when another
    // process owns it; kStandAlone without a bus.
    EClaim Claim(const QDBusConnection& bus, const QString& name = ServiceName());
    // A second start: the arguments go to the running program (Open with the
    // addresses, local paths as file URIs; Activate without any). False when
    // it did not answer or refused.
    static bool HandOver(const QDBusConnection& bus, const QStringList& arguments,
                         const QString& name = ServiceName());
    // The URIs of a start's arguments (options left out).
    static QStringList UrisOf(const QStringList& arguments);
    // A caller is served only when its user is known and is ours.
    static bool MayServe(std::optional<uint> callerUid, uint ownUid);

    // While a call is served: true for a caller of our user; others get an
    // error reply. True outside a call.
    bool CallerIsOurs();
    // The bus name of the caller being served ("" outside a call).
    QString CallerService() const;

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    // No actions are offered.
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData);

private:
    SHandlers iHandlers;
    std::optional<QDBusConnection> iBus;
    QString iName;
};
