#pragma once
// The one way for other threads to reach the main thread. The application
// installs a dispatcher bound to its event loop; headless tests install a
// HeadlessDispatcher and pump it themselves.
#include <functional>

namespace tarvo::foundation {

class MainDispatcher {
public:
    using Call = std::function<void()>;
    // Asked while a caller waits; true makes the caller stop waiting.
    using GiveUp = std::function<bool()>;

    virtual ~MainDispatcher() = default;

    // Queues call to run on the main thread and returns at once. Calls posted
    // from one thread run in the order they were posted.
    virtual void Post(Call call) = 0;
    // Queues call to run on the main thread after the given delay.
    virtual void PostDelayed(double seconds, Call call) = 0;
    // True on the main thread.
    virtual bool IsMainThread() const = 0;

    // Runs call on the main thread and waits until it has returned; on the
    // main thread itself the call runs at once. While waiting, giveUp (when
    // given) is asked at least every 100 ms; once it answers true the caller
    // stops waiting: a call that has not started yet then never runs, a call
    // already running goes on without the caller. True when the call ran to
    // its end while the caller waited.
    virtual bool RunAndWait(Call call, const GiveUp& giveUp = {});

    // The dispatcher installed for the process, or null.
    static MainDispatcher* Installed();
    // Installs a dispatcher (null removes it). It must stay alive while it is
    // installed.
    static void Install(MainDispatcher* dispatcher);
};

} // namespace tarvo::foundation
