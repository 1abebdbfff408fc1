#pragma once
// The services the application controller takes (app/NMain): each slot holds
// a subsystem's service or, when empty, its stand-in. Each subsystem replaces
// its stand-in with the real service when it lands.
#include "ServiceInterfaces.h"

class MyDocument;

struct NMainServices {
    std::unique_ptr<ITransferManager> transferManager;
    std::unique_ptr<IAddressBook> addressBook;
    std::unique_ptr<IHistoryLog> historyLog;
    std::unique_ptr<IStatusIcon> statusIcon;
    std::unique_ptr<ISideBar> sideBar;
    std::unique_ptr<IUpdateChecker> updateChecker;
    std::unique_ptr<IDroplets> droplets;

    // Fills every empty slot with its stand-in (the transfer slot with the
    // real transfer manager).
    void FillWithStandIns();
};

// The connection window stand-in: a connection document whose window is the
// plain frame of a connection window (menus, two empty panes, a status
// line). The connection window's subsystem replaces it by its own document
// through MyDocumentController::SetUntitledDocumentMaker.
MyDocument* MakeStandInConnectionDocument();
