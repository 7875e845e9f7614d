#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <utility>
#include <vector>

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

// Opens once; work handed to then() runs when it opens (at once when it is open). One
// thread.
class Gate {
public:
    void open()
    {
        open_ = true;
        for (std::function<void()>& work : std::exchange(waiting_, {}))
            work();
    }
    void then(std::function<void()> work)
    {
        if (open_)
            work();
        else
            waiting_.push_back(std::move(work));
    }

private:
    bool open_ = false;
    std::vector<std::function<void()>> waiting_;
};
