#include "app/core/Notifications.h"

#include <QThread>
#include <gtest/gtest.h>
#include <memory>

TEST(Notifications, DeliveredSynchronouslyOnThePostingThread)
{
    auto context = std::make_unique<QObject>();
    QThread* seenOn = nullptr;
    QVariant seenObject;
    NotificationCenter::defaultCenter().observe(NotificationName::activeTranscribeProgressUpdate, context.get(),
                                                [&](const QVariant& object) {
                                                    seenOn = QThread::currentThread();
                                                    seenObject = object;
                                                });
    std::unique_ptr<QThread> worker(QThread::create(
        [] { postNotification(NotificationName::activeTranscribeProgressUpdate, QVariant(42)); }));
    worker->start();
    worker->wait();
    EXPECT_EQ(seenOn, worker.get()); // ran on the poster's thread, before post returned
    EXPECT_EQ(seenObject.toInt(), 42);
}

TEST(Notifications, OnlyTheNamedObserverRunsAndContextEndsIt)
{
    int started = 0, saved = 0;
    auto context = std::make_unique<QObject>();
    NotificationCenter::defaultCenter().observe(NotificationName::recordingStarted, context.get(), [&](const QVariant&) { ++started; });
    NotificationCenter::defaultCenter().observe(NotificationName::recordingSaved, context.get(), [&](const QVariant&) { ++saved; });
    postNotification(NotificationName::recordingStarted);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(saved, 0);
    context.reset();
    postNotification(NotificationName::recordingStarted);
    EXPECT_EQ(started, 1);
}
