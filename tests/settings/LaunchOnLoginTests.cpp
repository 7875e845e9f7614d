#include "core/Logging.h"
#include "CapturingSystemLog.h"
#include "core/CapturedReports.h"
#include "platform/autostart/FakeLoginItemService.h"
#include "platform/autostart/XdgAutostartLoginItem.h"
#include "settings/LaunchOnLogin.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class XdgAutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", savedConfigHome); }

    QString entry() const { return QDir(config.path()).filePath("autostart/sayloft.desktop"); }

    QTemporaryDir config;
    QByteArray savedConfigHome;
};

class LaunchOnLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        LoginItemService::install(&fake);
    }
    void TearDown() override { LoginItemService::install(nullptr); }

    FakeLoginItemService fake;
    CapturingSystemLog log;
};

} // namespace

TEST_F(XdgAutostartTest, RegisterAndUnregisterTheEntryInConfigHome)
{
    XdgAutostartLoginItem item({}, "/opt/say loft/bin/sayloft");
    EXPECT_EQ(item.entryPath(), entry());
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
    EXPECT_EQ(item.unregisterItem(), std::nullopt); // nothing to remove is no failure

    ASSERT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemService::Status::enabled);
    const QString text = readAll(entry());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/say loft/bin/sayloft\"\n"));

    ASSERT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
}

TEST_F(XdgAutostartTest, HiddenEntryCountsAsOffAndRegisteringReplacesIt)
{
    QDir().mkpath(QFileInfo(entry()).absolutePath());
    {
        QFile f(entry());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nExec=sayloft\nHidden = true\n");
    }
    XdgAutostartLoginItem item({}, "/usr/bin/sayloft");
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
    ASSERT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemService::Status::enabled);
    EXPECT_FALSE(readAll(entry()).contains("Hidden"));
}

TEST_F(XdgAutostartTest, RegisterFailsWhenTheFolderCannotBeMade)
{
    QFile blocker(QDir(config.path()).filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
    blocker.close();
    XdgAutostartLoginItem item({}, "/usr/bin/sayloft");
    EXPECT_NE(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
}

TEST(XdgAutostartExec, PathsAreQuotedAndEscaped)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"/usr/bin/sayloft", R"("/usr/bin/sayloft")"},
        {"/opt/a b/sayloft", R"("/opt/a b/sayloft")"},
        {"/opt/$HOME/`x`/\"q\"", R"("/opt/\\$HOME/\\`x\\`/\\"q\\"")"},
        {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
        {"/opt/100%/sayloft", R"("/opt/100%%/sayloft")"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(XdgAutostartLoginItem::execValue(path), expected) << path.toStdString();
}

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
    UserDefaults::shared().setValue(SettingsKey::launchOnLogin, true);
    fake.registerError = QStringLiteral("denied");
    LaunchOnLogin::setEnabled(true);
    ASSERT_EQ(log.errors.size(), 1);
    EXPECT_EQ(log.errors[0], "Failed to enable launch at login: denied");
    EXPECT_EQ(reports.errors(), QStringList{"denied"});
    EXPECT_TRUE(UserDefaults::shared().boolValue(SettingsKey::launchOnLogin));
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
    UserDefaults::shared().setValue(SettingsKey::launchOnLogin, false);
    LaunchOnLogin::applyStoredSetting(); // launch never unregisters
    EXPECT_EQ(fake.registerCalls + fake.unregisterCalls, 0);

    fake.status_ = LoginItemService::Status::notRegistered; // removed by the user
    UserDefaults::shared().setValue(SettingsKey::launchOnLogin, true);
    LaunchOnLogin::applyStoredSetting();
    EXPECT_EQ(fake.registerCalls, 1);
    EXPECT_TRUE(LaunchOnLogin::isEnabled());
}

TEST_F(LaunchOnLoginTest, TurningTheSettingOffUnregisters)
{
    QObject context;
    LaunchOnLogin::followStoredSetting(&context);
    UserDefaults::shared().setValue(SettingsKey::launchOnLogin, true);
    EXPECT_TRUE(LaunchOnLogin::isEnabled());
    UserDefaults::shared().setValue(SettingsKey::launchOnLogin, false);
    EXPECT_FALSE(LaunchOnLogin::isEnabled());
    EXPECT_EQ(fake.registerCalls, 1);
    EXPECT_EQ(fake.unregisterCalls, 1);
}

TEST_F(XdgAutostartTest, SettingSwitchDrivesTheRealEntry)
{
    testsupport::resetUserDefaults();
    QObject context;
    LaunchOnLogin::followStoredSetting(&context);
    UserDefaults::shared().setValue(SettingsKey::launchOnLogin, true);
    EXPECT_TRUE(QFileInfo::exists(entry()));
    UserDefaults::shared().setValue(SettingsKey::launchOnLogin, false);
    EXPECT_FALSE(QFileInfo::exists(entry()));
}
