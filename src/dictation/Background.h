#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>

// Runs work on the thread pool and hands its result to then on the receiver's thread;
// nothing runs when the receiver is gone.
template <typename Result>
void runInBackground(QObject* receiver, std::function<Result()> work, std::function<void(Result)> then)
{
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), then = std::move(then)]() mutable {
        Result result = work();
        if (!guard)
            return;
        QMetaObject::invokeMethod(
            guard.data(), [then = std::move(then), result = std::move(result)]() mutable { then(std::move(result)); },
            Qt::QueuedConnection);
    });
}
