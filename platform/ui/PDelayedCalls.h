#pragma once
// Calls performed after a delay on the main thread, each filed under a target
// and a selector name so that it can be cancelled before it runs:
//
//   PDelayedCalls::Perform(this, "Initialize", 0, [this] { Initialize(); });
//   PDelayedCalls::Perform(this, "Preview", 0.5, [=] { Preview(row); }, row);
//   PDelayedCalls::Cancel(this, "Preview");   // every pending "Preview" of this
//   PDelayedCalls::Cancel(this);              // everything aimed at this
//
// A QObject target cancels its pending calls when it is destroyed. Any other
// target must call Cancel(this) before it goes away. Targets are identified
// by their complete object, so a base-class pointer of the same object names
// the same target. Main thread only; a delay of 0 runs on the next pass of
// the event loop.
#include <QObject>

#include <functional>
#include <string>
#include <type_traits>

class PDelayedCalls {
public:
    using Call = std::function<void()>;

    // Files call under (target, selector, object) and runs it once after
    // seconds. object only tells requests apart for CancelWithObject.
    template <class T>
    static void Perform(T* target, const std::string& selector, double seconds, Call call,
                        const void* object = nullptr)
    {
        QObject* watched = nullptr;
        if constexpr (std::is_base_of_v<QObject, T>) watched = static_cast<QObject*>(target);
        PerformFor(Key(target), watched, selector, seconds, std::move(call), object);
    }

    // Cancels every pending call of the target; of the target and selector;
    // of the target, selector and object.
    template <class T> static void Cancel(const T* target)
    {
        CancelFor(Key(target), nullptr, nullptr, false);
    }
    template <class T> static void Cancel(const T* target, const std::string& selector)
    {
        CancelFor(Key(target), &selector, nullptr, false);
    }
    template <class T>
    static void CancelWithObject(const T* target, const std::string& selector, const void* object)
    {
        CancelFor(Key(target), &selector, object, true);
    }

    // Pending calls of the target (with the selector, when not empty).
    template <class T> static int PendingCount(const T* target, const std::string& selector = {})
    {
        return CountFor(Key(target), selector);
    }

private:
    template <class T> static const void* Key(const T* target)
    {
        if constexpr (std::is_polymorphic_v<T>)
            return target ? dynamic_cast<const void*>(target) : nullptr;
        else
            return static_cast<const void*>(target);
    }

    static void PerformFor(const void* key, QObject* watched, const std::string& selector, double seconds,
                           Call call, const void* object);
    static void CancelFor(const void* key, const std::string* selector, const void* object, bool matchObject);
    static int CountFor(const void* key, const std::string& selector);
};
