#pragma once
// The services the application controller takes (app/NMain): each slot holds
// a subsystem's service. The program's own are made in app/ProgramWiring.cpp.
#include "ServiceInterfaces.h"

struct NMainServices {
    std::unique_ptr<ITransferManager> transferManager;
    std::unique_ptr<IAddressBook> addressBook;
    std::unique_ptr<IHistoryLog> historyLog;
    std::unique_ptr<IStatusIcon> statusIcon;
    std::unique_ptr<ISideBar> sideBar;
    std::unique_ptr<IUpdateChecker> updateChecker;
    std::unique_ptr<IDroplets> droplets;

    // Fills every empty slot: the transfer manager, its tray icon, the side
    // bar and the update check with the program's own; the address book,
    // the history log and the droplets with stand-ins that do nothing (a
    // test's controller runs without their windows).
    void FillEmptySlots();
};
