#pragma once
// What a connection window asks of the application: the menu bar and the
// address book. The program installs them while its controller lives
// (app/ProgramWiring.cpp); each does nothing when empty.
#include <functional>

class QMainWindow;

struct NWindowHooks {
    std::function<void(QMainWindow*)> installMenuBar;
    std::function<void()> showAddressBook;
    // The preferences window on a panel.
    std::function<void(int)> showPreferences;

    static NWindowHooks& Shared();
};
