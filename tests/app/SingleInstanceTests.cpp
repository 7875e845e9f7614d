#include "app/SingleInstance.h"
#include "support/FakeSystemLog.h"
#include "support/AbstractNameSquatter.h"
#include "support/OtherUserPeer.h"
#include "support/TestSupport.h"

#include <QDataStream>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <fcntl.h>
#include <poll.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using sayloft::app::SingleInstance;
using Claim = SingleInstance::Claim;
using namespace std::chrono_literals;

namespace {

// A later start, on a thread of its own so that the owner here can answer it.
std::future<std::pair<Claim, QString>> startLater(const QString& folder, const QStringList& arguments,
                                                  std::chrono::milliseconds timeout)
{
    return std::async(std::launch::async, [=] {
        SingleInstance later(QStringLiteral("sayloft-test"), folder);
        const Claim claim = later.claim(arguments, timeout);
        return std::pair{claim, later.errorString()};
    });
}

std::pair<Claim, QString> waitOn(std::future<std::pair<Claim, QString>>& result)
{
    testsupport::waitFor([&] { return result.wait_for(0ms) == std::future_status::ready; }, 10s);
    return result.get();
}

} // namespace

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheOwner)
{
    QTemporaryDir folder;
    SingleInstance owner(QStringLiteral("sayloft-test"), folder.path());
    ASSERT_EQ(owner.claim({}), Claim::owner);
    QSignalSpy received(&owner, &SingleInstance::argumentsReceived);
    auto later = startLater(folder.path(), {"sayloft://settings", "/tmp/a.wav"}, 3s);
    EXPECT_EQ(waitOn(later).first, Claim::forwarded);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().first().toStringList(), (QStringList{"sayloft://settings", "/tmp/a.wav"}));
}

TEST(SingleInstance, ASocketLeftByADeadOwnerIsTakenOver)
{
    QTemporaryDir folder;
    {
        SingleInstance first(QStringLiteral("sayloft-test"), folder.path());
        ASSERT_EQ(first.claim({}), Claim::owner);
    }
    QFile stale(folder.filePath("sayloft-test")); // as a killed owner leaves it
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance next(QStringLiteral("sayloft-test"), folder.path());
    EXPECT_EQ(next.claim({}, 1s), Claim::owner);
    auto later = startLater(folder.path(), {"x"}, 3s);
    EXPECT_EQ(waitOn(later).first, Claim::forwarded) << "the new owner listens";
}

// Whatever a clean-up removed of the owner's files, a later start reaches the owner and
// never becomes a second one; the owner makes the files again, with the sticky bit.
TEST(SingleInstance, WhateverWasRemovedALaterStartReachesTheOwner)
{
    struct Case {
        const char* name;
        bool socket, lock;
    };
    for (const Case& c :
         {Case{"socket", true, false}, Case{"lock", false, true}, Case{"socket and lock", true, true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        SingleInstance owner(QStringLiteral("sayloft-test"), folder.path());
        ASSERT_EQ(owner.claim({}), Claim::owner);
        for (const QString& path : {owner.socketPath(), owner.lockPath()}) {
            struct stat info { };
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
            EXPECT_TRUE(info.st_mode & S_ISVTX) << path.toStdString() << " has no sticky bit";
        }
        if (c.socket) {
            ASSERT_TRUE(QFile::remove(owner.socketPath()));
        }
        if (c.lock) {
            ASSERT_TRUE(QFile::remove(owner.lockPath()));
        }
        QSignalSpy received(&owner, &SingleInstance::argumentsReceived);
        {
            // Before the owner could notice (its thread is busy here): still no second owner.
            SingleInstance busy(QStringLiteral("sayloft-test"), folder.path());
            EXPECT_EQ(busy.claim({"busy"}, 200ms), Claim::unreachable) << "a second owner";
        }
        auto later = startLater(folder.path(), {"/tmp/a.wav"}, 3s);
        const auto [claim, error] = waitOn(later);
        EXPECT_EQ(claim, Claim::forwarded) << error.toStdString();
        ASSERT_FALSE(received.isEmpty());
        EXPECT_EQ(received.last().first().toStringList(), QStringList{"/tmp/a.wav"});
        // Made again: a start that uses only the files (as an older one does) reaches the owner.
        EXPECT_TRUE(testsupport::waitFor([&] {
            struct stat info { };
            return ::stat(QFile::encodeName(owner.socketPath()).constData(), &info) == 0 && S_ISSOCK(info.st_mode)
                && (info.st_mode & S_ISVTX) && ::stat(QFile::encodeName(owner.lockPath()).constData(), &info) == 0
                && (info.st_mode & S_ISVTX);
        })) << "the owner did not make its files again";
        const int fd = ::open(QFile::encodeName(owner.lockPath()).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(testsupport::waitFor([&] { return ::flock(fd, LOCK_EX | LOCK_NB) != 0; }))
            << "the new lock file is not held by the owner";
        ::close(fd);
        QLocalSocket plain;
        plain.connectToServer(owner.socketPath());
        EXPECT_TRUE(plain.waitForConnected(3000)) << plain.errorString().toStdString();
    }
}

// A clean-up that removes the socket file the moment the owner makes it: the owner makes
// it again, however soon after its start the removal came.
TEST(SingleInstance, ASocketFileRemovedAsSoonAsItIsMadeIsMadeAgain)
{
    QTemporaryDir folder;
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder.path()).constData(), IN_CREATE | IN_MOVED_TO), 0);
    const QByteArray socketName("sayloft-test");
    const QByteArray socketPath = QFile::encodeName(folder.filePath(socketName));
    // Removes the socket file on the first sight of it (made in place or moved there), while
    // the owner is still starting.
    auto removed = std::async(std::launch::async, [&] {
        alignas(inotify_event) char buffer[4096];
        pollfd ready{watch, POLLIN, 0};
        while (::poll(&ready, 1, 10000) == 1) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && socketName == event->name)
                    return ::unlink(socketPath.constData()) == 0;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    });
    SingleInstance owner(QStringLiteral("sayloft-test"), folder.path());
    ASSERT_EQ(owner.claim({}), Claim::owner);
    testsupport::waitFor([&] { return removed.wait_for(0ms) == std::future_status::ready; }, 20s);
    const bool wasRemoved = removed.get();
    ::close(watch);
    ASSERT_TRUE(wasRemoved) << "the socket file was not removed";
    EXPECT_TRUE(testsupport::waitFor([&] {
        QLocalSocket plain;
        plain.connectToServer(owner.socketPath());
        return plain.waitForConnected(1000);
    })) << "the owner did not make its socket file again";
}

// The owner took the connection but does not answer (its event loop is busy): the start
// reports it, then goes on waiting on the same connection, so the arguments arrive once.
TEST(SingleInstance, AStartTheOwnerDoesNotAnswerKeepsHandingOver)
{
    QTemporaryDir folder;
    SingleInstance owner(QStringLiteral("sayloft-test"), folder.path());
    ASSERT_EQ(owner.claim({}), Claim::owner);
    QSignalSpy received(&owner, &SingleInstance::argumentsReceived);
    SingleInstance later(QStringLiteral("sayloft-test"), folder.path());
    // On this thread the owner cannot answer while the claim waits.
    ASSERT_EQ(later.claim({"/tmp/a.wav"}, 300ms), Claim::unreachable);
    EXPECT_TRUE(later.errorString().contains("already running")) << later.errorString().toStdString();
    QSignalSpy handedOver(&later, &SingleInstance::handedOver);
    later.keepHandingOver({"/tmp/a.wav"});
    EXPECT_TRUE(testsupport::waitFor([&] { return handedOver.size() == 1; }));
    // A start after it is served next: the first arguments arrived exactly once before it.
    auto next = startLater(folder.path(), {"next"}, 3s);
    EXPECT_EQ(waitOn(next).first, Claim::forwarded);
    ASSERT_EQ(received.size(), 2) << "the arguments were sent twice";
    EXPECT_EQ(received.at(0).first().toStringList(), QStringList{"/tmp/a.wav"});
    EXPECT_EQ(received.at(1).first().toStringList(), QStringList{"next"});
}

// The owner goes away while a start waits: the start becomes the instance itself.
TEST(SingleInstance, AStartWhoseOwnerQuitsWhileItWaitsBecomesTheOwner)
{
    QTemporaryDir folder;
    auto owner = std::make_unique<SingleInstance>(QStringLiteral("sayloft-test"), folder.path());
    ASSERT_EQ(owner->claim({}), Claim::owner);
    SingleInstance later(QStringLiteral("sayloft-test"), folder.path());
    ASSERT_EQ(later.claim({"/tmp/a.wav"}, 300ms), Claim::unreachable);
    QSignalSpy becameOwner(&later, &SingleInstance::becameOwner);
    later.keepHandingOver({"/tmp/a.wav"});
    owner.reset();
    EXPECT_TRUE(testsupport::waitFor([&] { return becameOwner.size() == 1; }));
    QSignalSpy received(&later, &SingleInstance::argumentsReceived);
    auto next = startLater(folder.path(), {"x"}, 3s);
    EXPECT_EQ(waitOn(next).first, Claim::forwarded) << "the new owner listens";
}

// A connection from a process of another user (a child that changed its uid) hands no work
// over, on either socket, and learns nothing.
TEST(SingleInstance, AnotherUsersProcessCannotHandWorkOver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a process's user needs root";
    QTemporaryDir folder(QStringLiteral("/tmp/sayloft-instance-XXXXXX")); // other users may reach it
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    SingleInstance owner(QStringLiteral("sayloft-test"), folder.path());
    ASSERT_EQ(owner.claim({}), Claim::owner);
    // As if the folder's permissions no longer guarded the socket file.
    ASSERT_EQ(::chmod(QFile::encodeName(owner.socketPath()).constData(), 01777), 0);
    QSignalSpy received(&owner, &SingleInstance::argumentsReceived);
    FakeSystemLog systemLog;
    for (int round = 0; round < 3; ++round)
        for (const bool abstract : {true, false}) {
            SCOPED_TRACE(abstract ? "abstract socket" : "socket file");
            const int answered = testsupport::connectAsUser(65534, abstract ? owner.abstractName() : owner.socketPath(),
                                                            abstract, testsupport::encodeArguments({"/tmp/a.wav"}));
            EXPECT_EQ(answered, 0) << (answered < 0 ? "the child could not connect" : "the owner answered");
        }
    // Another user may connect as often as it likes: the system log hears of it once.
    int refusals = 0;
    for (const FakeSystemLog::Line& line : systemLog.lines())
        refusals += line.text.contains("another user") ? 1 : 0;
    EXPECT_EQ(refusals, 1);
    // A start of the owner's user that comes after them is served, and only it.
    auto later = startLater(folder.path(), {"mine"}, 3s);
    EXPECT_EQ(waitOn(later).first, Claim::forwarded);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().first().toStringList(), QStringList{"mine"});
}

// A process of another user holds the abstract name before any instance runs: the first
// start owns the instance through the lock and the socket file, keeps the lock, and every
// later start, one after another or all at once, hands its arguments to it.
TEST(SingleInstance, ANameTakenByAnotherUserLeavesTheLockAndTheSocketFileInCharge)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a process's user needs root";
    QTemporaryDir folder;
    SingleInstance owner(QStringLiteral("sayloft-test"), folder.path());
    testsupport::AbstractNameSquatter squatter(65534, owner.abstractName());
    ASSERT_TRUE(squatter.isBound());
    ASSERT_EQ(owner.claim({}), Claim::owner);
    const auto lockIsHeld = [&] {
        const int fd = ::open(QFile::encodeName(owner.lockPath()).constData(), O_RDWR | O_CLOEXEC);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0)
            ::close(fd);
        return held;
    };
    EXPECT_TRUE(lockIsHeld()) << "the owner gave its lock up";
    QSignalSpy received(&owner, &SingleInstance::argumentsReceived);
    for (int i = 0; i < 3; ++i) {
        auto later = startLater(folder.path(), {QStringLiteral("one after another %1").arg(i)}, 3s);
        const auto [claim, error] = waitOn(later);
        EXPECT_EQ(claim, Claim::forwarded) << error.toStdString();
    }
    std::vector<std::future<std::pair<Claim, QString>>> together;
    for (int i = 0; i < 5; ++i)
        together.push_back(startLater(folder.path(), {QStringLiteral("together %1").arg(i)}, 5s));
    for (auto& later : together) {
        const auto [claim, error] = waitOn(later);
        EXPECT_EQ(claim, Claim::forwarded) << error.toStdString();
    }
    EXPECT_EQ(received.size(), 8);
    EXPECT_TRUE(lockIsHeld()) << "the owner gave its lock up";
}

// The owner is busy and the start stops waiting: the owner, once it runs again, takes
// nothing from it, since the start sends its arguments only when the owner has answered.
TEST(SingleInstance, AStartThatStopsWaitingHandsNothingOver)
{
    QTemporaryDir folder;
    SingleInstance owner(QStringLiteral("sayloft-test"), folder.path());
    ASSERT_EQ(owner.claim({}), Claim::owner);
    QSignalSpy received(&owner, &SingleInstance::argumentsReceived);
    {
        SingleInstance later(QStringLiteral("sayloft-test"), folder.path());
        // On this thread the owner cannot answer while the claim waits.
        ASSERT_EQ(later.claim({"/tmp/a.wav"}, 300ms), Claim::unreachable);
        later.keepHandingOver({"/tmp/a.wav"});
        EXPECT_TRUE(later.stopHandingOver()) << "it says something was handed over";
    }
    // Connections are served in order: once the next start is served, the first was too.
    auto next = startLater(folder.path(), {"next"}, 3s);
    EXPECT_EQ(waitOn(next).first, Claim::forwarded);
    ASSERT_EQ(received.size(), 1) << "the start that stopped waiting handed its arguments over";
    EXPECT_EQ(received.first().first().toStringList(), QStringList{"next"});
}

// A start of an earlier version sends its arguments as soon as it is connected and takes
// the first answer: it is still served.
TEST(SingleInstance, AStartThatSendsAtOnceIsServed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the peer runs in a child process that needs root to keep its user";
    QTemporaryDir folder;
    SingleInstance owner(QStringLiteral("sayloft-test"), folder.path());
    ASSERT_EQ(owner.claim({}), Claim::owner);
    QSignalSpy received(&owner, &SingleInstance::argumentsReceived);
    EXPECT_EQ(testsupport::connectAsUser(::geteuid(), owner.socketPath(), false,
                                         testsupport::encodeArguments({"/tmp/early.wav"})),
              1);
    ASSERT_TRUE(testsupport::waitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received.first().first().toStringList(), QStringList{"/tmp/early.wav"});
}
