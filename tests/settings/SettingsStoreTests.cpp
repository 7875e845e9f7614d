/*
 * Runs SettingsManager against a real settings.json in a temporary folder and checks the lists in
 * memory, the exact bytes on disk and the number of update notifications. The fixture prepares
 * fresh defaults, the folder, a log capture and the counter, which tests set back to zero once
 * their preparatory saves are done. Several tests load the file again through a second manager, so
 * that the result must have passed through the disk. The last two tests work as a pair: one starts
 * this same executable as a child that saves in a loop, kills it, and loads what it left.
 */
#include "core/Logging.h"
#include "CapturingSystemLog.h"
#include "core/Notifications.h"
#include "settings/SettingsManager.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using testsupport::TempFolder;

namespace {

// A file that is missing or cannot be opened gives the same empty array as an empty file, so a
// comparison with expected non-empty content fails in both cases.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is flushed and closed when f goes out of scope, so a manager created afterwards sees
// the whole content. A failed open ends this helper but not the calling test, because ASSERT_TRUE
// just returns from the function it stands in.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        folder = std::make_unique<TempFolder>(true);
        context = std::make_unique<QObject>();
        // The lambda holds a pointer to the fixture. Giving context as the receiver ends the
        // connection with the fixture, so a later notification cannot count into a destroyed
        // object.
        QObject::connect(&Notifications::hub(), &Notifications::settingsUpdated, context.get(), [this] { ++updates; });
    }

    QString settingsPath() const { return QDir(folder->path()).filePath("sayloft/settings/settings.json"); }

    std::unique_ptr<TempFolder> folder;
    std::unique_ptr<QObject> context;
    CapturingSystemLog log;
    int updates = 0;
};

} // namespace

// With no file present, load() itself writes the built-in settings and sends one notification.
// With a file present it does neither, which the table test below checks.
TEST_F(SettingsStoreTest, FirstLaunchWritesBuiltInSettings)
{
    SettingsManager manager;
    manager.load();
    EXPECT_EQ(manager.activeSettings(), Settings::builtIn());
    EXPECT_EQ(readAll(settingsPath()),
              "{\n"
              "  \"replacements\" : [],\n"
              "  \"vocabulary\" : [\n"
              "    \"sayloft\"\n"
              "  ]\n"
              "}");
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(manager.hasUnsavedChanges());
}

// One row: the bytes of the file, the two lists load() must make of them, and whether a copy of
// the file is expected.
struct LenientCase {
    const char* name;
    QByteArray file;
    QStringList vocabulary;
    QList<Replacement> replacements;
    // True for content that is not a JSON object at the top level. Wrong types inside an object
    // are read leniently and cause neither a copy nor a logged error.
    bool backedUp;
};

TEST_F(SettingsStoreTest, LenientReadingTable)
{
    // Elements keep their positions, so the eight mixed words give eight strings: 5, true and 1.5
    // become text, while null, the list and the object become empty. Replacement fields are
    // stricter and are not converted: id 1 and original true become empty, and only "w" survives
    // from that entry. The element "bare" becomes a replacement with three empty fields instead of
    // being dropped.
    const std::vector<LenientCase> cases = {
        {"empty object", "{}", {}, {}, false},
        {"invalid JSON", "vocabulary: sayloft", {}, {}, true},
        {"top-level array", "[\"sayloft\"]", {}, {}, true},
        {"wrong kinds of lists", R"({"vocabulary":"a","replacements":{"id":"x"}})", {}, {}, false},
        {"mixed words",
         R"({"vocabulary":["a",5,true,null,1.5,[1],{"a":1},""]})",
         {"a", "5", "true", "", "1.5", "", "", ""},
         {},
         false},
        {"replacements kept in place",
         R"({"replacements":[{"id":"X","original":"a"},"bare",{"id":1,"original":true,"with":"w"},)"
         R"({"id":"Y","original":"a","with":"b","extra":1}],"other":2})",
         {},
         {{"X", "a", ""}, {"", "", ""}, {"", "", "w"}, {"Y", "a", "b"}},
         false},
    };
    for (const LenientCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder, so the copy left by an earlier row has to go, or the
        // existence check would pass or fail on old data.
        QFile::remove(settingsPath());
        QFile::remove(settingsPath() + ".bak");
        log.errors.clear();
        updates = 0;
        writeAll(settingsPath(), c.file);

        SettingsManager manager;
        manager.load();
        EXPECT_EQ(manager.activeSettings().vocabulary, c.vocabulary);
        EXPECT_EQ(manager.activeSettings().replacements, c.replacements);
        EXPECT_EQ(readAll(settingsPath()), c.file); // loading never rewrites
        EXPECT_EQ(updates, 0);
        EXPECT_EQ(QFileInfo::exists(settingsPath() + ".bak"), c.backedUp);
        if (c.backedUp) {
            EXPECT_EQ(readAll(settingsPath() + ".bak"), c.file);
            // Stops the test unless there is exactly one error, because the next line reads the
            // first entry.
            ASSERT_EQ(log.errors.size(), 1);
            EXPECT_TRUE(log.errors[0].contains("settings.json.bak"));
            // The next save replaces the file, the copy stays.
            manager.save({"new"}, {});
            EXPECT_EQ(readAll(settingsPath() + ".bak"), c.file);
        } else {
            EXPECT_TRUE(log.errors.isEmpty());
        }
    }
}

// The file is built from the two lists alone, so the unknown key "extra" disappears with the first
// save. Keys are sorted on both levels, slashes are escaped and é is written as its two UTF-8
// bytes. Duplicate words and a replacement with empty texts are kept in their order.
TEST_F(SettingsStoreTest, SaveWritesSortedKeysAndDropsUnknownOnes)
{
    writeAll(settingsPath(), R"({"extra":true,"vocabulary":["x"]})");
    SettingsManager manager;
    manager.load();
    ASSERT_TRUE(manager.save({"a/b", "é", "a/b"}, {{"ID-1", "and/or", "or"}, {"ID-2", "", ""}}));
    EXPECT_EQ(readAll(settingsPath()),
              "{\n"
              "  \"replacements\" : [\n"
              "    {\n"
              "      \"id\" : \"ID-1\",\n"
              "      \"original\" : \"and\\/or\",\n"
              "      \"with\" : \"or\"\n"
              "    },\n"
              "    {\n"
              "      \"id\" : \"ID-2\",\n"
              "      \"original\" : \"\",\n"
              "      \"with\" : \"\"\n"
              "    }\n"
              "  ],\n"
              "  \"vocabulary\" : [\n"
              "    \"a\\/b\",\n"
              "    \"\xc3\xa9\",\n"
              "    \"a\\/b\"\n"
              "  ]\n"
              "}");
    SettingsManager again;
    again.load();
    EXPECT_EQ(again.activeSettings(), manager.activeSettings());
    // The one notification comes from save(): both loads found an existing file.
    EXPECT_EQ(updates, 1);
}

TEST_F(SettingsStoreTest, RemoveVocabularyWordRemovesEveryCopyCaseSensitively)
{
    SettingsManager manager;
    manager.load();
    // Kept in a variable because a second call with the same texts would give another id.
    const Replacement r = Replacement::make("a", "b");
    ASSERT_TRUE(manager.save({"sayloft", "x", "sayloft", "y"}, {r}));
    // The first launch and the save above have already been counted.
    updates = 0;
    manager.removeVocabularyWord("Sayloft");
    EXPECT_EQ(manager.activeSettings().vocabulary, (QStringList{"sayloft", "x", "sayloft", "y"}));
    EXPECT_EQ(updates, 1); // saved even though nothing was removed
    manager.removeVocabularyWord("sayloft");
    EXPECT_EQ(manager.activeSettings().vocabulary, (QStringList{"x", "y"}));
    EXPECT_EQ(manager.activeSettings().replacements, QList<Replacement>{r});
    // A second manager shows that the removal reached the file and not just the first manager's
    // memory.
    SettingsManager reread;
    reread.load();
    EXPECT_EQ(reread.activeSettings().vocabulary, (QStringList{"x", "y"}));
}

TEST(ReplacementTest, NewIdentifierIsUpperCaseUUID)
{
    const Replacement a = Replacement::make("x", "y");
    // 32 hexadecimal digits and 4 hyphens make 36 characters; the form with braces that QUuid
    // gives by default would have 38.
    EXPECT_EQ(a.id.size(), 36);
    EXPECT_EQ(a.id, a.id.toUpper());
    EXPECT_EQ(a.id.count('-'), 4);
    EXPECT_NE(a.id, Replacement::make("x", "y").id);
}

// After a failed write, save() still takes over the new lists and marks them as unsaved, so that
// the user can try again. No update notification is sent until a write succeeds.
TEST_F(SettingsStoreTest, FailedSaveIsReportedAndNotPresentedAsSaved)
{
    SettingsManager manager;
    manager.load();
    int unsavedSignals = 0;
    QObject::connect(&manager, &SettingsManager::hasUnsavedChangesChanged, [&] { ++unsavedSignals; });
    // The built-in settings from the first launch, compared at the end to show that the retry
    // really replaced the content.
    const QByteArray before = readAll(settingsPath());
    // A folder where the file should be: the rename onto it fails, also for root.
    ASSERT_TRUE(QFile::remove(settingsPath()));
    ASSERT_TRUE(QDir().mkpath(settingsPath()));
    updates = 0;

    EXPECT_FALSE(manager.save({"kept"}, {}));
    EXPECT_TRUE(manager.hasUnsavedChanges());
    EXPECT_EQ(manager.activeSettings().vocabulary, QStringList{"kept"}); // the edit is not lost
    EXPECT_EQ(updates, 0);

    ASSERT_TRUE(QDir(settingsPath()).removeRecursively());
    EXPECT_TRUE(manager.save({"kept"}, {}));
    EXPECT_FALSE(manager.hasUnsavedChanges());
    EXPECT_EQ(updates, 1);
    // One signal when the failed save sets the flag and one when the successful save clears it.
    EXPECT_EQ(unsavedSignals, 2);
    EXPECT_NE(readAll(settingsPath()), before);
}

// Unlike save(), trySave() takes over the new lists only if the write succeeds. After a failure
// the old lists stay active, nothing counts as unsaved, and lastSaveError() holds the reason until
// a later success clears it.
TEST_F(SettingsStoreTest, TrySaveThatFailsKeepsTheActiveListsAndSaysWhy)
{
    SettingsManager manager;
    manager.load();
    ASSERT_TRUE(manager.save({"saved"}, {}));
    ASSERT_TRUE(QFile::remove(settingsPath()));
    ASSERT_TRUE(QDir().mkpath(settingsPath()));
    updates = 0;
    EXPECT_FALSE(manager.trySave({"saved", "new"}, {Replacement::make("a", "b")}));
    EXPECT_EQ(manager.activeSettings().vocabulary, QStringList{"saved"});
    EXPECT_TRUE(manager.activeSettings().replacements.isEmpty());
    EXPECT_FALSE(manager.hasUnsavedChanges()) << "memory still matches the last write";
    EXPECT_TRUE(manager.lastSaveError().startsWith("Could not save settings to file"))
        << manager.lastSaveError().toStdString();
    EXPECT_EQ(updates, 0);
    ASSERT_TRUE(QDir(settingsPath()).removeRecursively());
    EXPECT_TRUE(manager.trySave({"saved", "new"}, {}));
    EXPECT_EQ(manager.activeSettings().vocabulary, (QStringList{"saved", "new"}));
    EXPECT_TRUE(manager.lastSaveError().isEmpty());
    EXPECT_EQ(updates, 1);
}

// Run as a child by the test below: saves two different contents alternately until killed.
TEST(SettingsSaveChild, SavesUntilKilled)
{
    // In a normal run of the suite the variable is not set and the test is skipped, so the endless
    // loop below is never entered.
    const QByteArray location = qgetenv("SAYLOFT_SAVE_LOOP_LOCATION");
    if (location.isEmpty())
        GTEST_SKIP() << "only run as a child process";
    // The child has defaults of its own, so it must be pointed at the parent's folder before the
    // manager saves anything.
    UserDefaults::current().setValue(SettingsKey::appFolderDirectory, QString::fromLocal8Bit(location));
    QStringList a, b;
    // Long lists make each write take longer, which raises the chance that the kill lands in the
    // middle of one. Both have the same length and differ in one letter, so a mixture of the two
    // can be recognised.
    for (int i = 0; i < 40000; ++i) {
        a.append(QStringLiteral("word-a-%1").arg(i));
        b.append(QStringLiteral("word-b-%1").arg(i));
    }
    SettingsManager manager;
    for (int round = 0;; ++round)
        manager.save(round % 2 ? b : a, {});
}

TEST_F(SettingsStoreTest, KilledDuringSaveLeavesOldOrNewFile)
{
    const QString appFolder = QDir(folder->path()).filePath("sayloft");
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE(attempt);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SAYLOFT_SAVE_LOOP_LOCATION", folder->path());
        child.setProcessEnvironment(env);
        // Without the filter the child would run the whole suite, including this test, and start
        // children of its own.
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SettingsSaveChild.SavesUntilKilled"});
        ASSERT_TRUE(child.waitForStarted());
        // A file must exist before the kill, otherwise load() would write the built-in settings
        // and the word count would be wrong. From the second attempt on, the file of the previous
        // child is already there.
        ASSERT_TRUE(testsupport::waitFor([&] { return QFileInfo(settingsPath()).size() > 0; }));
        // Waits 7, 20, 33, 46, 59 and 72 ms, so that the kills fall at different points of the
        // save loop.
        QThread::msleep(7 + 13 * attempt);
        child.kill();
        child.waitForFinished();

        SettingsManager manager;
        manager.load();
        const QStringList words = manager.activeSettings().vocabulary;
        ASSERT_EQ(words.size(), 40000);
        EXPECT_TRUE(words.first() == "word-a-0" || words.first() == "word-b-0");
        // Ties the last word to the first: "word-a-0" without its last character plus "39999"
        // gives "word-a-39999", so both ends come from the same save.
        EXPECT_EQ(words.last(), words.first().chopped(1) + "39999");
        // A copy would mean that load() found something other than a JSON object, such as a
        // half-written file.
        EXPECT_FALSE(QFileInfo::exists(settingsPath() + ".bak"));
    }
}
