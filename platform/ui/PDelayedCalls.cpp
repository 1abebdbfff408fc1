/*
 * Keeps every pending call in one registry under a running id, with a single-shot timer for each.
 * A timer knows only its id, and Fire looks the call up, removes it and runs it. Cancelling
 * removes the matching entries with their timers.
 */
#include "PDelayedCalls.h"

#include <QTimer>

#include <cmath>
#include <map>
#include <set>

namespace {

struct SDelayed {
    const void* key;
    std::string selector;
    const void* object;
    QTimer* timer;
    PDelayedCalls::Call call;
};

// The registry lives for the whole process; its timers are its children.
class DelayedRegistry : public QObject {
public:
    static DelayedRegistry& Shared()
    {
        static DelayedRegistry* registry = new DelayedRegistry;
        return *registry;
    }

    std::map<uint64_t, SDelayed> iCalls;
    std::set<const void*> iWatched;
    uint64_t iNextId = 1;

    void Fire(uint64_t id)
    {
        auto found = iCalls.find(id);
        if (found == iCalls.end()) return;
        // The call is moved out and its entry erased before it runs, so it may schedule or cancel
        // calls of the same target. The timer is still emitting its signal, hence deleteLater.
        PDelayedCalls::Call call = std::move(found->second.call);
        found->second.timer->deleteLater();
        iCalls.erase(found);
        call();
    }

    void Drop(std::map<uint64_t, SDelayed>::iterator it)
    {
        it->second.timer->stop();
        it->second.timer->deleteLater();
        iCalls.erase(it);
    }
};

} // namespace

void PDelayedCalls::PerformFor(const void* key, QObject* watched, const std::string& selector, double seconds,
                               Call call, const void* object)
{
    if (!call) return;
    DelayedRegistry& registry = DelayedRegistry::Shared();
    const uint64_t id = registry.iNextId++;
    auto* timer = new QTimer(&registry);
    timer->setSingleShot(true);
    // Rounded to whole milliseconds: 0.5 gives 500, while 0.0004 and negative delays give 0.
    timer->setInterval(seconds <= 0 ? 0 : static_cast<int>(std::lround(seconds * 1000.0)));
    QObject::connect(timer, &QTimer::timeout, &registry, [id] { DelayedRegistry::Shared().Fire(id); });
    registry.iCalls.emplace(id, SDelayed{key, selector, object, timer, std::move(call)});
    // One connection per target, however many calls it files. The key is forgotten on destruction,
    // so a later object at the same address is watched again.
    if (watched && registry.iWatched.insert(key).second) {
        QObject::connect(watched, &QObject::destroyed, &registry, [key] {
            DelayedRegistry::Shared().iWatched.erase(key);
            CancelFor(key, nullptr, nullptr, false);
        });
    }
    timer->start();
}

void PDelayedCalls::CancelFor(const void* key, const std::string* selector, const void* object,
                              bool matchObject)
{
    DelayedRegistry& registry = DelayedRegistry::Shared();
    for (auto it = registry.iCalls.begin(); it != registry.iCalls.end();) {
        const SDelayed& d = it->second;
        // A null selector matches every selector. The object has its own flag because null is
        // itself a value to match.
        const bool match =
            d.key == key && (!selector || d.selector == *selector) && (!matchObject || d.object == object);
        // The iterator moves on before Drop erases the entry it pointed to.
        if (match)
            registry.Drop(it++);
        else
            ++it;
    }
}

int PDelayedCalls::CountFor(const void* key, const std::string& selector)
{
    // A call that is already running is not counted, as Fire has removed it.
    int n = 0;
    for (const auto& [id, d] : DelayedRegistry::Shared().iCalls)
        if (d.key == key && (selector.empty() || d.selector == selector)) ++n;
    return n;
}
