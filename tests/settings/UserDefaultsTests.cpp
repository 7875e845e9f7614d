#include "platform/defaults/DefaultsStore.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetUserDefaults(); }
};

TEST_F(UserDefaultsTest, DefaultsComeFromTheOneTable)
{
    auto& d = UserDefaults::current();
    // Keys whose readers disagree in places resolve to the settings pane's value.
    EXPECT_TRUE(d.boolValue(SettingsKey::useAudioEngine));
    EXPECT_TRUE(d.boolValue(SettingsKey::enableSoundEffects));
    EXPECT_TRUE(d.boolValue(SettingsKey::autoPasteEnabled));
    EXPECT_DOUBLE_EQ(d.doubleValue(SettingsKey::restoreClipboardTimeDelay), 0.75);
    EXPECT_DOUBLE_EQ(d.doubleValue(SettingsKey::voiceModelActiveDelay), 60);
    EXPECT_EQ(d.stringValue(SettingsKey::activeModeKey), "default");
    EXPECT_FALSE(d.value(SettingsKey::recordingViewCoordinateX).isValid());
    EXPECT_FALSE(d.contains(SettingsKey::useAudioEngine)); // nothing written at start
}

TEST_F(UserDefaultsTest, StoredValueWinsAndChangeIsSignalledPerKey)
{
    auto& d = UserDefaults::current();
    QObject context;
    QVariant seen;
    int others = 0;
    d.observe(SettingsKey::useAudioEngine, &context, [&](const QVariant& v) { seen = v; });
    d.observe(SettingsKey::pushToTalkEnabled, &context, [&](const QVariant&) { ++others; });
    d.setValue(SettingsKey::useAudioEngine, false);
    EXPECT_EQ(seen, QVariant(false));
    EXPECT_EQ(others, 0);
    EXPECT_FALSE(d.boolValue(SettingsKey::useAudioEngine));
    EXPECT_EQ(d.qmlPropertyMap()->value(SettingsKey::useAudioEngine), QVariant(false));
}

TEST_F(UserDefaultsTest, IniStringsReadBackAsTheirTypes)
{
    QTemporaryDir dir;
    auto store = std::make_unique<QSettingsDefaultsStore>(dir.filePath("s.conf"));
    store->set(SettingsKey::pushToTalkEnabled, "true");
    store->set(SettingsKey::soundEffectVolume, "0.5");
    UserDefaults::installStore(std::move(store));
    EXPECT_TRUE(UserDefaults::current().boolValue(SettingsKey::pushToTalkEnabled));
    EXPECT_DOUBLE_EQ(UserDefaults::current().doubleValue(SettingsKey::soundEffectVolume), 0.5);
    testsupport::resetUserDefaults();
}

// A test's own settings object serves every reader while it is installed; the store
// replacement goes to it, and removing it brings the standard settings back untouched.
TEST_F(UserDefaultsTest, AnInstalledInstanceServesEveryReaderUntilRemoved)
{
    UserDefaults& standard = UserDefaults::current();
    auto store = std::make_unique<MemoryDefaultsStore>();
    store->set(SettingsKey::pushToTalkEnabled, true);
    UserDefaults own(std::move(store));
    UserDefaults::install(&own);
    EXPECT_EQ(&UserDefaults::current(), &own);
    EXPECT_TRUE(UserDefaults::current().boolValue(SettingsKey::pushToTalkEnabled));
    UserDefaults::installStore(std::make_unique<MemoryDefaultsStore>());
    EXPECT_FALSE(own.boolValue(SettingsKey::pushToTalkEnabled));
    UserDefaults::install(nullptr);
    EXPECT_EQ(&UserDefaults::current(), &standard);
    EXPECT_FALSE(standard.contains(SettingsKey::pushToTalkEnabled));
}

TEST_F(UserDefaultsTest, QmlWriteGoesToTheStore)
{
    auto& d = UserDefaults::current();
    QObject context;
    QVariant seen;
    d.observe(SettingsKey::pushToTalkEnabled, &context, [&](const QVariant& v) { seen = v; });
    ASSERT_FALSE(d.contains(SettingsKey::pushToTalkEnabled));

    // A view writes through the map as a QML assignment does.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("defaults", d.qmlPropertyMap());
    QQmlComponent component(&engine);
    component.setData("import QtQml\nQtObject { function write() { defaults.pushToTalkEnabled = true } }", QUrl());
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    QMetaObject::invokeMethod(view.get(), "write");

    EXPECT_TRUE(d.contains(SettingsKey::pushToTalkEnabled));
    EXPECT_TRUE(d.boolValue(SettingsKey::pushToTalkEnabled));
    EXPECT_EQ(seen, QVariant(true));
    EXPECT_EQ(d.qmlPropertyMap()->value(SettingsKey::pushToTalkEnabled), QVariant(true));
}
