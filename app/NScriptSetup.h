#pragma once
// The program's droplets and script commands, wired to its windows, its
// address book, its transfer queue and its session bus.
//
//     NScriptSetup scripts;
//     scripts.Attach(&service);                      // before the service claims its name
//     services.droplets = NScriptSetup::MakeDroplets();
//     scripts.SetBus(QDBusConnection::sessionBus());  // once the controller exists
//     ProgramWiring::InstallScriptHooks(scripts);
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
    // The bus the replies to waiting callers go out on.
    void SetBus(const QDBusConnection& bus);
    // The answer to the droplet or script process that waits (1 no
    // connection, 2 failed, 3 done).
    void ReplyToDroplet(uint16_t code);
    NScriptCommands& Commands() { return *iCommands; }

private:
    std::unique_ptr<NScriptCommands> iCommands;
    NScriptBus* iBus = nullptr; // owned by the bus object
};
