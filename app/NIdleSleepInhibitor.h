#pragma once
// Keeps the machine from idle sleep while transfers run: an "idle:sleep"
// inhibitor lock of systemd-logind (org.freedesktop.login1, system bus),
// held from the first running transfer until the last one ends. Without
// logind a trace line says so and nothing else happens. Main thread only.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>

#include <optional>

class NIdleSleepInhibitor {
public:
    ~NIdleSleepInhibitor() { Release(); }

    // Takes the lock when transfers run, gives it back when none does.
    void Update(bool transfersRunning);
    bool Holding() const { return iLock.isValid(); }
    void Release();

    // The bus and service asked (tests point them elsewhere); by default
    // logind on the system bus.
    void SetBus(const QDBusConnection& bus, const QString& service)
    {
        iBus = bus;
        iService = service;
    }

private:
    QDBusUnixFileDescriptor iLock;
    std::optional<QDBusConnection> iBus;
    QString iService = QStringLiteral("org.freedesktop.login1");
    bool iReportedMissing = false;
};
