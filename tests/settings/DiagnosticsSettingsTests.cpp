/*
 * Checks how stored settings drive two process-wide things, the crash reporter and the log level.
 * Values are written to UserDefaults and take effect either at once, through a follower tied to a
 * QObject, or when an apply function is called. Since the reporter, the log level and the
 * environment outlive a test, the fixture stops the reporter on both sides and the log level test
 * restores what it changed.
 */
#include "core/CrashReporter.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "settings/DiagnosticsSettings.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

struct DiagnosticsSettingsTest : ::testing::Test {
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        CrashReporter::current().stop();
    }
    void TearDown() override { CrashReporter::current().stop(); }
};

} // namespace

TEST_F(DiagnosticsSettingsTest, TheReportClientFollowsTheStoredSwitchWhoeverWritesIt)
{
    QObject follower;
    DiagnosticsSettings::followErrorReporting(&follower);
    QList<bool> posted; // the stored switch, as each post finds it
    // Reading the switch inside the slot, not after the write, shows that the value is already
    // stored when the post goes out.
    QObject::connect(&Notifications::hub(), &Notifications::toggleErrorTracking, &follower,
                     [&] { posted << UserDefaults::current().boolValue(SettingsKey::errorLoggingEnabled); });
    struct Case {
        const char* endpoint;
        bool on;
        bool started;
    };
    const Case cases[] = {
        {"http://127.0.0.1:9/report", true, true},
        {"http://127.0.0.1:9/report", false, false},
        {"", true, false}, // no address: nothing to send to
        {"http://127.0.0.1:9/report", true, true},
    };
    for (const Case& c : cases) {
        // The address goes in before the switch, so it is in place when the follower reacts to the
        // switch.
        UserDefaults::current().setValue(SettingsKey::crashReportEndpoint, QString::fromLatin1(c.endpoint));
        UserDefaults::current().setValue(SettingsKey::errorLoggingEnabled, c.on);
        EXPECT_EQ(CrashReporter::current().isStarted(), c.started) << c.endpoint << " " << c.on;
    }
    // Eight writes give four posts, one per case. The last one arrives although the switch was
    // already true from the third case.
    EXPECT_EQ(posted, (QList<bool>{true, false, true, true})) << "each change is posted once stored";
}

TEST_F(DiagnosticsSettingsTest, AtLaunchTheStoredSwitchDecides)
{
    UserDefaults::current().setValue(SettingsKey::crashReportEndpoint, QStringLiteral("https://127.0.0.1:9/report"));
    UserDefaults::current().setValue(SettingsKey::errorLoggingEnabled, true);
    DiagnosticsSettings::applyErrorReporting();
    EXPECT_TRUE(CrashReporter::current().isStarted());
    // The reporter runs on after this write until the next apply call, which can stop it as well
    // as start it.
    UserDefaults::current().setValue(SettingsKey::errorLoggingEnabled, false);
    EXPECT_TRUE(CrashReporter::current().isStarted()) << "nothing follows the switch unless asked to";
    DiagnosticsSettings::applyErrorReporting();
    EXPECT_FALSE(CrashReporter::current().isStarted());
}

TEST_F(DiagnosticsSettingsTest, TheLogLevelIsTheStoredOneUnlessTheEnvironmentChoseOne)
{
    const Logging::LogLevel before = Logging::logLevel();
    const QByteArray environment = qgetenv("SAYLOFT_LOG_LEVEL");
    struct Case {
        const char* stored;
        const char* environment; // nullptr: unset
        Logging::LogLevel expected;
    };
    // The order of the rows matters, as each starts from the level the previous one left. The
    // second row sets none; an unknown name then keeps it, and so does the last row, where the
    // result is neither the stored debug nor the error named in the environment.
    const Case cases[] = {
        {"debug", nullptr, Logging::LogLevel::debug},
        {"none", nullptr, Logging::LogLevel::none},
        {"no such level", nullptr, Logging::LogLevel::none}, // unchanged
        {"debug", "error", Logging::LogLevel::none}, // the environment's choice stands
    };
    for (const Case& c : cases) {
        if (c.environment)
            qputenv("SAYLOFT_LOG_LEVEL", c.environment);
        else
            qunsetenv("SAYLOFT_LOG_LEVEL");
        UserDefaults::current().setValue(SettingsKey::logLevel, QString::fromLatin1(c.stored));
        DiagnosticsSettings::applyLogLevel();
        EXPECT_EQ(Logging::logLevel(), c.expected) << c.stored;
    }
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull restores the right one of the two.
    if (environment.isNull())
        qunsetenv("SAYLOFT_LOG_LEVEL");
    else
        qputenv("SAYLOFT_LOG_LEVEL", environment);
    Logging::setLogLevel(before);
}
