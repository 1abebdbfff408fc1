#include "PQtDispatcher.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <cmath>

PQtDispatcher::PQtDispatcher() = default;

PQtDispatcher::~PQtDispatcher()
{
    if (Installed() == this)
        Install(nullptr);
}

void PQtDispatcher::Post(Call call)
{
    // Queued events posted from one thread are delivered in posting order.
    QMetaObject::invokeMethod(this, [call = std::move(call)] { call(); }, Qt::QueuedConnection);
}

void PQtDispatcher::PostDelayed(double seconds, Call call)
{
    const int ms = seconds <= 0 ? 0 : static_cast<int>(std::lround(seconds * 1000.0));
    auto arm = [this, ms, call = std::move(call)]() mutable {
        QTimer::singleShot(ms, this, [call = std::move(call)] { call(); });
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
