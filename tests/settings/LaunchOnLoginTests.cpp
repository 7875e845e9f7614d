/*
 * Checks that the launch-at-login setting and the registered login item follow each other as
 * intended. Most tests install a fake service whose status and errors they set beforehand and
 * whose call counts they read afterwards, while log lines and reports are captured separately. The
 * last test works without the fake and looks for the desktop entry on disk. Changes to the setting
 * have an effect only once followStoredSetting or applyStoredSetting has been called.
 */
#include "core/Logging.h"
#include "CapturingSystemLog.h"
#include "support/CapturedReports.h"
#include "platform/autostart/FakeLoginItemService.h"
#include "settings/LaunchOnLogin.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class LaunchOnLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        LoginItemService::install(&fake);
    }
    void TearDown() override { LoginItemService::install(nullptr); }

    // As a member, the fake outlives TearDown, so the service is uninstalled before the object
    // behind it goes away.
    FakeLoginItemService fake;
    CapturingSystemLog log;
};

} // namespace

// An item that is already enabled is taken out and put back, hence one call of each kind.
TEST_F(LaunchOnLoginTest, EnablingAnEnabledItemRegistersAnew)
{
    fake.status_ = LoginItemService::Status::enabled;
    LaunchOnLogin::setEnabled(true);
    EXPECT_EQ(fake.unregisterCalls, 1);
    EXPECT_EQ(fake.registerCalls, 1);
    EXPECT_TRUE(LaunchOnLogin::isEnabled());
}

TEST_F(LaunchOnLoginTest, OnlyEnabledCountsAsOn)
{
    for (auto status : {LoginItemService::Status::notRegistered, LoginItemService::Status::requiresApproval,
                        LoginItemService::Status::notFound}) {
        fake.status_ = status;
        EXPECT_FALSE(LaunchOnLogin::isEnabled());
    }
}

TEST_F(LaunchOnLoginTest, RefusedRegistrationIsLoggedAndReportedOnceAndLeavesTheSetting)
{
    CapturedReports reports;
    // Nothing follows the setting in this test, so this write registers nothing by itself.
    UserDefaults::current().setValue(SettingsKey::launchOnLogin, true);
    fake.registerError = QStringLiteral("denied");
    LaunchOnLogin::setEnabled(true);
    ASSERT_EQ(log.errors.size(), 1);
    EXPECT_EQ(log.errors[0], "Failed to enable launch at login: denied");
    // The report carries the bare reason, while the log line puts the failed action in front of
    // it.
    EXPECT_EQ(reports.errors(), QStringList{"denied"});
    // After a refusal the setting and the actual state differ: the wish stays stored as true while
    // isEnabled says false.
    EXPECT_TRUE(UserDefaults::current().boolValue(SettingsKey::launchOnLogin));
    EXPECT_FALSE(LaunchOnLogin::isEnabled());

    fake.unregisterError = QStringLiteral("busy");
    LaunchOnLogin::setEnabled(false);
    ASSERT_EQ(log.errors.size(), 2);
    EXPECT_EQ(log.errors[1], "Failed to disable launch at login: busy");
    EXPECT_EQ(reports.errors(), (QStringList{"denied", "busy"}));
}

TEST_F(LaunchOnLoginTest, LaunchRegistersOnlyWhenTheSettingIsOn)
{
    LaunchOnLogin::applyStoredSetting(); // never stored
    EXPECT_EQ(fake.registerCalls + fake.unregisterCalls, 0);

    fake.status_ = LoginItemService::Status::enabled;
    UserDefaults::current().setValue(SettingsKey::launchOnLogin, false);
    LaunchOnLogin::applyStoredSetting(); // launch never unregisters
    EXPECT_EQ(fake.registerCalls + fake.unregisterCalls, 0);

    // The counters run on through the whole test, so the single registration counted below comes
    // from this last step.
    fake.status_ = LoginItemService::Status::notRegistered; // removed by the user
    UserDefaults::current().setValue(SettingsKey::launchOnLogin, true);
    LaunchOnLogin::applyStoredSetting();
    EXPECT_EQ(fake.registerCalls, 1);
    EXPECT_TRUE(LaunchOnLogin::isEnabled());
}

TEST_F(LaunchOnLoginTest, TurningTheSettingOffUnregisters)
{
    QObject context;
    LaunchOnLogin::followStoredSetting(&context);
    UserDefaults::current().setValue(SettingsKey::launchOnLogin, true);
    EXPECT_TRUE(LaunchOnLogin::isEnabled());
    UserDefaults::current().setValue(SettingsKey::launchOnLogin, false);
    EXPECT_FALSE(LaunchOnLogin::isEnabled());
    EXPECT_EQ(fake.registerCalls, 1);
    // One call in total means that enabling an unregistered item did not unregister it first,
    // unlike enabling one that is already enabled.
    EXPECT_EQ(fake.unregisterCalls, 1);
}

// The setting drives the real entry in a private XDG_CONFIG_HOME.
TEST(LaunchOnLoginEntry, SettingSwitchDrivesTheRealEntry)
{
    QTemporaryDir config;
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    // The private folder has to be set before anything is followed or written, or the entry would
    // land in the user's real autostart folder.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString entry = QDir(config.path()).filePath("autostart/sayloft.desktop");
    testsupport::resetUserDefaults();
    {
        // The inner scope ends the follower before the environment is put back, so no later write
        // to the setting can reach the real configuration through it.
        QObject context;
        LaunchOnLogin::followStoredSetting(&context);
        UserDefaults::current().setValue(SettingsKey::launchOnLogin, true);
        EXPECT_TRUE(QFileInfo::exists(entry));
        UserDefaults::current().setValue(SettingsKey::launchOnLogin, false);
        EXPECT_FALSE(QFileInfo::exists(entry));
    }
    qputenv("XDG_CONFIG_HOME", savedConfigHome);
}
