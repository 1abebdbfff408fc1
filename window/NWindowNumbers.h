#pragma once
// NWindowNumbers: the numbers of the open connection windows, under which
// each window keeps its layout in the user defaults. A new window takes the
// lowest number from 1 up to the number of windows stored at the last quit
// ("OpenedWindows") that no open window holds, and 0 beyond: so a new window
// never takes the layout of a window that is still open.
#include <cstdint>
#include <set>

class NWindowNumbers {
public:
    static NWindowNumbers& Shared();

    // Takes a number for a new window (0 when none is free).
    uint32_t WhatsMyNumber();
    // Gives a closing window's number back.
    void WindowWillClose(uint32_t number);
    int NumberOfMainWindows() const { return iOpenWindows; }
    // The number of windows stored at the last quit.
    static uint32_t StoredWindowCount();

private:
    std::set<uint32_t> iTaken;
    int iOpenWindows = 0;
};
