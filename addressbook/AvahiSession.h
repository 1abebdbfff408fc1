#pragma once
// One connection to avahi-daemon on Avahi's threaded poll. Avahi calls back
// on the poll's own thread with its lock held; calls from other threads into
// Avahi take the lock (Lock) first.
#include <functional>
#include <mutex>
#include <string>

struct AvahiClient;
struct AvahiPoll;
struct AvahiThreadedPoll;

class AvahiSession {
public:
    // Called on the poll thread whenever the client's state changes.
    using StateChanged = std::function<void(AvahiClient*, int state)>;

    explicit AvahiSession(StateChanged changed = {});
    ~AvahiSession(); // stops the poll thread, then frees the client

    AvahiSession(const AvahiSession&) = delete;
    AvahiSession& operator=(const AvahiSession&) = delete;

    // Null when the daemon could not be reached (Error says why).
    AvahiClient* Client() const { return iClient; }
    const std::string& Error() const { return iError; }
    const AvahiPoll* Api() const;

    // Holds the poll's lock; not to be used on the poll thread.
    class Lock {
    public:
        explicit Lock(AvahiSession& s);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        AvahiThreadedPoll* iPoll;
    };

private:
    friend struct AvahiSessionCallbacks;

    AvahiThreadedPoll* iPoll = nullptr;
    AvahiClient* iClient = nullptr;
    StateChanged iChanged;
    std::string iError;
};
