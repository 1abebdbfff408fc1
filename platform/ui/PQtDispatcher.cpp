#include "PQtDispatcher.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

PQtDispatcher::PQtDispatcher() = default;

PQtDispatcher::~PQtDispatcher()
{
    if (Installed() == this) Install(nullptr);
}

void PQtDispatcher::Post(Call call)
{
    // Queued events posted from one thread are delivered in posting order.
    QMetaObject::invokeMethod(
        this, [call = std::move(call)] { call(); }, Qt::QueuedConnection);
}

void PQtDispatcher::PostDelayed(double seconds, Call call)
{
    // The delay counts from now, not from when the main thread gets to it.
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(seconds <= 0 ? 0 : std::lround(seconds * 1000.0));
    auto arm = [this, due, call = std::move(call)]() mutable {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        QTimer::singleShot(std::max<int>(0, static_cast<int>(left.count())), this,
                           [call = std::move(call)] { call(); });
    };
    if (IsMainThread())
        arm();
    else
        Post(std::move(arm));
}

bool PQtDispatcher::IsMainThread() const
{
    return QThread::currentThread() == thread();
}
