#pragma once
// The main thread's work in a test that stands in for the program's run
// loop: the blocks posted to the headless dispatcher, then Qt's events and
// timers.
//
//   foundation::HeadlessDispatcher dispatcher;
//   ... start something that posts to the main thread ...
//   ASSERT_TRUE(PumpUntil(dispatcher, [&] { return finished; }, 20000));
#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <thread>

#include "HeadlessDispatcher.h"

namespace tarvo::test {

inline void PumpOnce(foundation::HeadlessDispatcher& dispatcher)
{
    dispatcher.RunPending();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Pumps until done answers true (then once more), or false after timeoutMs.
inline bool PumpUntil(foundation::HeadlessDispatcher& dispatcher, const std::function<bool()>& done,
                      int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        const int ran = dispatcher.RunPending();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (ran == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    PumpOnce(dispatcher);
    return true;
}

} // namespace tarvo::test
