#include "app/SingleInstance.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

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

// The owner lives but its socket was removed: a later start never becomes an owner and
// never removes anything of the owner's; it says so.
TEST(SingleInstance, AnOwnerThatCannotBeReachedIsReportedNotReplaced)
{
    QTemporaryDir folder;
    SingleInstance owner(QStringLiteral("sayloft-test"), folder.path());
    ASSERT_EQ(owner.claim({}), Claim::owner);
    ASSERT_TRUE(QFile::remove(owner.socketPath()));
    auto later = startLater(folder.path(), {"x"}, 500ms);
    const auto [claim, error] = waitOn(later);
    EXPECT_EQ(claim, Claim::unreachable);
    EXPECT_TRUE(error.contains("already running")) << error.toStdString();
    EXPECT_TRUE(QFile::exists(owner.lockPath()));
}
