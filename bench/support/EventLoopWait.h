#pragma once

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace bench {

// Runs the event loop until done() holds or the time-out passes; done()'s last answer.
inline bool runUntil(const std::function<bool()>& done, std::chrono::seconds timeout)
{
    using Clock = std::chrono::steady_clock;
    QEventLoop loop;
    QTimer poll;
    const Clock::time_point deadline = Clock::now() + timeout;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || Clock::now() > deadline)
            loop.quit();
    });
    poll.start(1);
    if (!done())
        loop.exec();
    return done();
}

} // namespace bench
