/*
 * Checks how UserDefaults answers from its table of defaults, from a stored value and through the
 * property map that QML uses, and how it tells observers about changes. The store beneath it is
 * exchanged along the way: one in memory, an INI file, and a file on a full disk. The fixture
 * resets the shared instance before each test. Tests that install a store or an instance of their
 * own undo this before their local objects are destroyed.
 */
#include "platform/alerts/FakeAlertPresenter.h"
#include "platform/defaults/DefaultsStore.h"
#include "settings/UserDefaults.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    // This key has no default, so reading it while nothing is stored gives an invalid variant
    // instead of a zero that could pass for a real coordinate.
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
    // No event loop runs between the write and this check, so the observer has to be called from
    // within setValue().
    EXPECT_EQ(seen, QVariant(false));
    EXPECT_EQ(others, 0);
    EXPECT_FALSE(d.boolValue(SettingsKey::useAudioEngine));
    EXPECT_EQ(d.qmlPropertyMap()->value(SettingsKey::useAudioEngine), QVariant(false));
}

TEST_F(UserDefaultsTest, IniStringsReadBackAsTheirTypes)
{
    QTemporaryDir dir;
    auto store = std::make_unique<QSettingsDefaultsStore>(dir.filePath("s.conf"));
    // Both values are stored as text, the way an INI file holds them. The typed readers convert:
    // "true" becomes true and "0.5" becomes 0.5.
    store->set(SettingsKey::pushToTalkEnabled, "true");
    store->set(SettingsKey::soundEffectVolume, "0.5");
    UserDefaults::installStore(std::move(store));
    EXPECT_TRUE(UserDefaults::current().boolValue(SettingsKey::pushToTalkEnabled));
    EXPECT_DOUBLE_EQ(UserDefaults::current().doubleValue(SettingsKey::soundEffectVolume), 0.5);
    // Must run while dir still exists, since the installed store works on a file in that folder.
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
    // Takes a plain pointer, so own stays the property of this test and has to be uninstalled
    // before it goes out of scope.
    UserDefaults::install(&own);
    EXPECT_EQ(&UserDefaults::current(), &own);
    EXPECT_TRUE(UserDefaults::current().boolValue(SettingsKey::pushToTalkEnabled));
    UserDefaults::installStore(std::make_unique<MemoryDefaultsStore>());
    // The new store is empty, so the value true from the first store is gone and the default,
    // false, shows again.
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
    // Makes sure that the stored value found later comes from the QML write and was not there
    // before.
    ASSERT_FALSE(d.contains(SettingsKey::pushToTalkEnabled));

    // A view writes through the map as a QML assignment does.
    QQmlEngine engine;
    // The QML text below finds the map under this name.
    engine.rootContext()->setContextProperty("defaults", d.qmlPropertyMap());
    QQmlComponent component(&engine);
    // The assignment sits in a function, so creating the object changes nothing; the write happens
    // when write() is invoked.
    component.setData("import QtQml\nQtObject { function write() { defaults.pushToTalkEnabled = true } }", QUrl());
    // Declared after the engine and therefore destroyed before it. A mistake in the QML text gives
    // a null pointer here, and the component then holds the reason.
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    QMetaObject::invokeMethod(view.get(), "write");

    EXPECT_TRUE(d.contains(SettingsKey::pushToTalkEnabled));
    EXPECT_TRUE(d.boolValue(SettingsKey::pushToTalkEnabled));
    EXPECT_EQ(seen, QVariant(true));
    EXPECT_EQ(d.qmlPropertyMap()->value(SettingsKey::pushToTalkEnabled), QVariant(true));
}

namespace {

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The settings folder on a full file system (a small tmpfs): a change that cannot be written
// is told once, naming the folder and the cause, holds meanwhile, and reaches the file with
// the next change once there is room; a later failure is told again.
TEST_F(UserDefaultsTest, ASettingThatCannotBeWrittenIsToldOnceAndWrittenOnceThereIsRoom)
{
    testsupport::SmallDisk disk(64 * 1024);
    // Where mounting is not possible the test is skipped; where it should be possible, a failed
    // mount counts as a failure.
    if (!disk.mayMount())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.error().toStdString();
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    const QString folder = disk.filePath(QStringLiteral("sayloft"));
    const QString conf = QDir(folder).filePath(QStringLiteral("sayloft.conf"));
    // A separate instance that is not installed, so the shared settings never touch the full disk.
    UserDefaults defaults(std::make_unique<QSettingsDefaultsStore>(conf));
    FakeAlertPresenter alerts;
    testsupport::LogCapture log(QtInfoMsg);

    defaults.setValue(SettingsKey::activeModeKey, QStringLiteral("mail"));
    // Puts a known value on the disk while there is room. It must still be there after the failed
    // writes.
    ASSERT_TRUE(fileText(conf).contains("activeModeKey=mail"));
    ASSERT_TRUE(disk.fill(0));
    // Four changes in a row fail, a removal among them, and together they may raise one alert. The
    // last value, "chat", is the one that has to hold.
    defaults.setValue(SettingsKey::activeModeKey, QStringLiteral("notes"));
    defaults.setValue(SettingsKey::pushToTalkEnabled, true);
    defaults.remove(SettingsKey::activeModeKey);
    defaults.setValue(SettingsKey::activeModeKey, QStringLiteral("chat"));
    // The alert is not expected at once: it may arrive through the event loop, so the test waits
    // for it.
    ASSERT_TRUE(testsupport::waitFor([&] { return !alerts.shown.isEmpty(); }));
    QCoreApplication::processEvents(); // any alert queued with the first has arrived
    ASSERT_EQ(alerts.shown.size(), 1) << "told once, not once per write";
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Could not save the settings"));
    const QString message = alerts.shown[0].informative;
    EXPECT_TRUE(message.contains(folder)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))) << message.toStdString();
    EXPECT_EQ(log.lines.filter(QStringLiteral("Could not write the settings")).size(), 1)
        << log.lines.join('\n').toStdString();
    // The changes hold while they cannot be written.
    EXPECT_EQ(defaults.stringValue(SettingsKey::activeModeKey), QStringLiteral("chat"));
    EXPECT_TRUE(defaults.boolValue(SettingsKey::pushToTalkEnabled));
    // A failed write leaves the last good content in place instead of a truncated file.
    EXPECT_TRUE(fileText(conf).contains("activeModeKey=mail"));

    disk.freeSpace();
    // Changes a key not touched so far. The file must then also contain the two changes that were
    // held back, so a write brings out everything pending and not just its own key.
    defaults.setValue(SettingsKey::soundEffectVolume, 0.5);
    const QByteArray written = fileText(conf);
    EXPECT_TRUE(written.contains("activeModeKey=chat")) << written.toStdString();
    EXPECT_TRUE(written.contains("pushToTalkEnabled=true")) << written.toStdString();
    EXPECT_TRUE(written.contains("soundEffectVolume=0.5")) << written.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("The settings are written to %1 again").arg(folder)));
    // Hidden files are listed too, so a leftover whose name starts with a dot would be found.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("check")).isEmpty())
        << "the check of the cause leaves nothing behind";

    // A new failure after one that worked is told again.
    ASSERT_TRUE(disk.fill(0));
    defaults.setValue(SettingsKey::activeModeKey, QStringLiteral("later"));
    // The successful write in between ended the first failure, so this one brings the count of
    // alerts to two.
    ASSERT_TRUE(testsupport::waitFor([&] { return alerts.shown.size() == 2; }));
    EXPECT_TRUE(alerts.shown[1].informative.contains(QStringLiteral("No space left on device")));
}
