/*
 * Shows that observers of the shared notification hub run on the thread of their context object,
 * and only for as long as that object lives.
 */
#include "core/Notifications.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

TEST(Notifications, ASignalFromAWorkerReachesTheObserverOnItsOwnThread)
{
    auto context = std::make_unique<QObject>();
    QThread* seenOn = nullptr;
    int seen = 0;
    // The context belongs to the test's thread and the signal is emitted on another, so Qt's
    // automatic connection queues the call.
    QObject::connect(&Notifications::hub(), &Notifications::activeTranscribeProgressUpdate, context.get(),
                     [&](int percent) {
                         seenOn = QThread::currentThread();
                         seen = percent;
                     });
    std::unique_ptr<QThread> worker(
        QThread::create([] { emit Notifications::hub().activeTranscribeProgressUpdate(42); }));
    worker->start();
    // wait() blocks without running this thread's event loop, so the queued call is still pending
    // afterwards.
    worker->wait();
    EXPECT_EQ(seen, 0); // queued: nothing ran on the worker
    QCoreApplication::processEvents();
    EXPECT_EQ(seenOn, QThread::currentThread());
    EXPECT_EQ(seen, 42);
}

TEST(Notifications, OnlyTheNamedObserverRunsAndContextEndsIt)
{
    int started = 0, saved = 0;
    auto context = std::make_unique<QObject>();
    QObject::connect(&Notifications::hub(), &Notifications::recordingStarted, context.get(), [&] { ++started; });
    QObject::connect(&Notifications::hub(), &Notifications::recordingSaved, context.get(), [&] { ++saved; });
    emit Notifications::hub().recordingStarted();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(saved, 0);
    // Destroying the context disconnects both lambdas, so the next signal leaves the count at 1.
    context.reset();
    emit Notifications::hub().recordingStarted();
    EXPECT_EQ(started, 1);
}
