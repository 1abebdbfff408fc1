#pragma once
// The program's droplets and script commands, wired to its windows, its
// address book, its transfer queue and its session bus.
//
//     NScriptSetup scripts;
//     scripts.Attach(&service);                      // before the service claims its name
//     services.droplets = NScriptSetup::MakeDroplets();
//     scripts.Install(QDBusConnection::sessionBus()); // once the controller exists
#include <QDBusConnection>

#include <memory>

#include "NDroplets.h"
#include "NScriptBus.h"
#include "NScriptCommands.h"

class NAppBusService;

class NScriptSetup {
public:
    NScriptSetup();
    ~NScriptSetup();
    static std::unique_ptr<NDroplets> MakeDroplets();
    // The script interface on the program's bus object.
    void Attach(NAppBusService* service);
    // The replies to waiting callers on the bus, the windows' droplet
    // command, the location files.
    void Install(const QDBusConnection& bus);
    NScriptCommands& Commands() { return *iCommands; }

private:
    std::unique_ptr<NScriptCommands> iCommands;
    NScriptBus* iBus = nullptr; // owned by the bus object
};
