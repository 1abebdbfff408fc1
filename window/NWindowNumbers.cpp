/*
 * Hands out window numbers from one shared set. The stored count is read at each request: with a
 * count of 3 and numbers 1 and 3 held, the next window gets 2, and the one after it 0.
 */
#include "window/NWindowNumbers.h"

#include "platform/foundation/UserDefaults.h"

NWindowNumbers& NWindowNumbers::Shared()
{
    static NWindowNumbers numbers;
    return numbers;
}

uint32_t NWindowNumbers::StoredWindowCount()
{
    const int64_t count = tarvo::foundation::UserDefaults::Standard().Integer("OpenedWindows", 0);
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

uint32_t NWindowNumbers::WhatsMyNumber()
{
    ++iOpenWindows;
    const uint32_t limit = StoredWindowCount();
    for (uint32_t n = 1; n <= limit; ++n) {
        if (!iTaken.count(n)) {
            iTaken.insert(n);
            return n;
        }
    }
    return 0;
}

void NWindowNumbers::WindowWillClose(uint32_t number)
{
    if (iOpenWindows > 0) --iOpenWindows;
    // Number 0 is never in the set, so erasing it changes nothing.
    iTaken.erase(number);
}
