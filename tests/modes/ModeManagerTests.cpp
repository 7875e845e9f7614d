/*
 * Tests the mode manager through its public calls on a temporary modes folder: active mode and
 * cache, listing, migration, templates, key making and automatic activation. The tests write files
 * or save modes, call the manager, and then look at the returned modes, the files on disk and the
 * counters for the two kinds of update. Those counters matter as much as the results, since a
 * change should be announced once and a silent one not at all. Where files are changed behind the
 * manager's back, the test shows what is cached and what is read again.
 */
#include "ModesTestSupport.h"
#include "support/CapturedReports.h"
#include "modes/ModeTemplates.h"

#include <QRegularExpression>

TEST_F(ModesFixture, EmptyFolderGivesTheDefaultModeUntilMigrationCreatesIt)
{
    // The default mode exists in memory only at this point: it is active although the list is
    // empty. Migration is the step that writes it to disk.
    EXPECT_EQ(manager->activeMode(), Mode::defaultMode());
    EXPECT_TRUE(manager->modes().isEmpty());
    manager->migrateModes();
    EXPECT_EQ(manager->activeModeKey(), QStringLiteral("default"));
    EXPECT_TRUE(QFile::exists(modePath("default.json")));
    EXPECT_EQ(manager->activeMode().name, QStringLiteral("Default"));
    EXPECT_EQ(activeUpdates, 1);
    EXPECT_EQ(stateUpdates, 1);
}

TEST_F(ModesFixture, AMissingModeFileIsNoFailureButAnUnreadableOneIs)
{
    CapturedReports reports;
    testsupport::LogCapture failures(QtCriticalMsg);
    // With no file there, the manager falls back to the built-in mode without a critical log line,
    // because an empty folder is a normal state.
    EXPECT_EQ(manager->activeMode(), Mode::defaultMode());
    EXPECT_FALSE(manager->readMode(QStringLiteral("default")).has_value());
    EXPECT_TRUE(failures.lines.isEmpty()) << failures.lines.join('\n').toStdString();

    QFile broken(modePath("broken.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // An array that is never closed, so the file opens but does not parse.
    broken.write("[1, 2");
    broken.close();
    EXPECT_FALSE(manager->readMode(QStringLiteral("broken")).has_value());
    EXPECT_TRUE(failures.contains(QStringLiteral("Error parsing mode metadata")));
    EXPECT_TRUE(reports.errors().isEmpty()) << "an unreadable mode file is logged, not reported";
}

TEST_F(ModesFixture, AnUnlistableModesFolderIsLoggedAndReportedAndListsNothing)
{
    // A plain file takes the folder's place, so the path exists but cannot be listed.
    ASSERT_TRUE(QDir(modesFolder).removeRecursively());
    writeFileAt(modesFolder, "a file where the folder should be");
    CapturedReports reports;
    testsupport::LogCapture failures(QtCriticalMsg);
    EXPECT_TRUE(manager->modes().isEmpty());
    ASSERT_EQ(failures.lines.size(), 1);
    EXPECT_TRUE(failures.lines[0].startsWith("Error fetching modes: ")) << failures.lines[0].toStdString();
    // The report carries the same text as the log line, once.
    EXPECT_EQ(reports.errors(), failures.lines);
}

TEST_F(ModesFixture, DeletingTheActiveModeRepairsTheKey)
{
    ASSERT_TRUE(manager->saveMode(named("b")).ok());
    ASSERT_TRUE(manager->saveMode(named("a")).ok());
    // The false suppresses the update for this call. The count of 0 below therefore shows that the
    // repair after the deletion is silent too.
    manager->setActiveMode("b", false);
    manager->deleteMode("b");
    EXPECT_EQ(manager->activeModeKey(), QStringLiteral("a"));
    EXPECT_EQ(activeUpdates, 0);
    manager->deleteMode("a");
    // Deleting the last mode creates a new default, so the list does not stay empty. Its key is
    // compared with the active one and not with a fixed name.
    const QList<Mode> left = manager->modes();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().name, QStringLiteral("Default"));
    EXPECT_EQ(manager->activeModeKey(), left.first().key);
}

TEST_F(ModesFixture, ActiveModeIsCachedAndSavesReplaceIt)
{
    Mode m = named("work");
    ASSERT_TRUE(manager->saveMode(m).ok());
    manager->setActiveMode("work", true);
    EXPECT_EQ(activeUpdates, 1);
    EXPECT_EQ(manager->activeMode().key, QStringLiteral("work"));
    // The file goes away without the manager being told, so the next answer can only come from its
    // cache.
    QFile::remove(modePath("work.json"));
    EXPECT_EQ(manager->activeMode().key, QStringLiteral("work")); // cached
    m.prompt = "changed";
    // Saving the mode that is active must also replace the cached copy, or activeMode() would
    // still return the old prompt.
    ASSERT_TRUE(manager->saveMode(m).ok());
    EXPECT_EQ(manager->activeMode().prompt, QStringLiteral("changed"));
    manager->setActiveMode("", false);
    EXPECT_EQ(manager->activeMode(), Mode::defaultMode());
}

TEST_F(ModesFixture, TemplatesBecomeModes)
{
    const QList<Mode>& templates = manager->templateModes();
    // The order matters below, where templates[1] is taken to be the email template.
    EXPECT_EQ(keys(templates), (QStringList{"messages", "email", "note", "meeting", "document", "custom"}));
    for (const Mode& t : templates) {
        EXPECT_FALSE(t.diarize);
        EXPECT_EQ(t.voiceModelID, QStringLiteral("small"));
        EXPECT_EQ(t.version, 1);
        EXPECT_EQ(t.realtimeOutput, t.key == "meeting");
        EXPECT_EQ(t.useSystemAudio, t.key == "meeting");
    }
    EXPECT_EQ(templates[1].prompt, emailPrompt().content);
    EXPECT_EQ(templates[1].promptExamples, emailPrompt().examples);

    // The refresh follows the new file, so that the download state covers it before the template
    // is turned into a mode.
    touchModel("ggml-base.en.bin");
    models->refreshDownloadState();
    const Mode fromTemplate = manager->createModeFromTemplate(templates[1]);
    EXPECT_EQ(fromTemplate.key, QStringLiteral("email"));
    // The template names "small", but the new mode gets the English model that is present on disk.
    EXPECT_EQ(fromTemplate.voiceModelID, QStringLiteral("base.en"));
    EXPECT_EQ(fromTemplate.prompt, templates[1].prompt);
}

TEST_F(ModesFixture, UniqueKeysAreSafeFileNames)
{
    EXPECT_EQ(manager->uniqueModeKey("Email"), QStringLiteral("email"));
    ASSERT_TRUE(manager->saveMode(named("email")).ok());
    // With email.json taken, a hyphen and four random capitals are added; the pattern is checked
    // because the letters vary.
    EXPECT_TRUE(QRegularExpression("^email-[A-Z]{4}$").match(manager->uniqueModeKey("Email")).hasMatch());
    const struct {
        const char* name;
        const char* key;
    } cases[]
        = {{"My Mode", "my mode"}, {"../etc/passwd", "-.-etc-passwd"}, {"..", "-."}, {"a\\b", "a-b"}, {"", "mode"}};
    for (const auto& c : cases) {
        const QString key = manager->uniqueModeKey(c.name);
        EXPECT_EQ(key, QString::fromUtf8(c.key)) << c.name;
        // modeFilePath() gives nothing for a key it refuses, so a value here means the key can be
        // saved.
        EXPECT_TRUE(manager->modeFilePath(key).has_value()) << c.name;
    }
}

TEST_F(ModesFixture, AutomaticActivationByApplicationAndSite)
{
    Mode a = named("a");
    a.activationApps = {"Mail"};
    a.activationSites = {"docs"};
    Mode b = named("b");
    b.activationApps = {"Mail", "Notes"};
    b.activationSites = {"docs.example.com"};
    // Saved in reverse order, so that "a" winning below cannot come from the order of saving.
    ASSERT_TRUE(manager->saveMode(b).ok());
    ASSERT_TRUE(manager->saveMode(a).ok());
    const struct {
        const char* app;
        const char* url;
        const char* appMode;
        const char* urlMode;
    } cases[] = {
        {"Mail", "https://docs.example.com/x", "a", "a"},
        {"Notes", "https://example.com/docs", "b", "a"},
        {"mail", "https://example.com/", "", ""},
        {"Mail ", "https://DOCS.example.com", "", ""},
    };
    for (const auto& c : cases) {
        const auto byApp = manager->modeForApp(c.app);
        const auto byURL = manager->modeForURL(c.url);
        EXPECT_EQ(byApp ? byApp->key : QString(), QString::fromUtf8(c.appMode)) << c.app;
        EXPECT_EQ(byURL ? byURL->key : QString(), QString::fromUtf8(c.urlMode)) << c.url;
    }
}

// An empty or blank site, typed in an older editor or by hand, is contained in every address:
// it never makes its mode win.
TEST_F(ModesFixture, BlankSitesMatchNoAddress)
{
    // Written as a file, the way hand-made blanks arrive. This mode comes first in the list, so a
    // blank that matched would win for each address below.
    writeFile("a.json", R"({"key":"a","name":"A","version":2,"activationSites":["", "  ", "\t"]})");
    Mode b = named("b");
    b.activationSites = {"example.com"};
    Mode c = named("c");
    c.activationSites = {" ", "docs"};
    ASSERT_TRUE(manager->saveMode(b).ok());
    ASSERT_TRUE(manager->saveMode(c).ok());
    // The cases below rely on "a" being asked first, hence an ASSERT.
    ASSERT_EQ(keys(manager->modes()), (QStringList{"a", "b", "c"}));
    const struct {
        const char* url;
        const char* mode;
    } cases[]
        = {{"https://example.com/", "b"}, {"https://other.org/docs", "c"}, {"https://other.org/ x", ""}, {"", ""}};
    for (const auto& c : cases) {
        const auto found = manager->modeForURL(c.url);
        EXPECT_EQ(found ? found->key : QString(), QString::fromUtf8(c.mode)) << c.url;
    }
}

TEST(ModeActivationApps, AnApplicationIsListedOnce)
{
    Mode m;
    EXPECT_TRUE(m.addActivationApp("Mail"));
    EXPECT_FALSE(m.addActivationApp("Mail"));
    // An empty name is refused like a duplicate: false is returned and the list stays as it was.
    EXPECT_FALSE(m.addActivationApp(""));
    EXPECT_TRUE(m.addActivationApp("mail")); // names are exact, as modeForApp compares them
    EXPECT_EQ(m.activationApps, (QStringList{"Mail", "mail"}));
}

TEST_F(ModesFixture, RecommendedVoiceModelByProcessorAndLanguage)
{
    Mode german = named("de");
    german.language = "de";
    ASSERT_TRUE(manager->saveMode(german).ok());
    const struct {
        ModeManager::ProcessorFamily family;
        const char* active;
        const char* expected;
    } cases[] = {
        {ModeManager::ProcessorFamily::x86_64, "default", "base.en"},
        {ModeManager::ProcessorFamily::x86_64, "de", "base"},
        {ModeManager::ProcessorFamily::other, "default", "small.en"},
        {ModeManager::ProcessorFamily::other, "de", "small"},
    };
    for (const auto& c : cases) {
        ModeManager::setProcessorFamilyForTesting(c.family);
        manager->setActiveMode(c.active, false);
        EXPECT_EQ(manager->recommendedVoiceModel().id, QString::fromUtf8(c.expected)) << c.active;
    }
}

TEST_F(ModesFixture, DeeplinksActivateOnlyListedModes)
{
    ASSERT_TRUE(manager->saveMode(named("meeting")).ok());
    EXPECT_TRUE(manager->activateListedMode("meeting"));
    EXPECT_EQ(manager->activeModeKey(), QStringLiteral("meeting"));
    EXPECT_EQ(activeUpdates, 1);
    // An unknown key, a key with a path and an empty key are all refused, and neither the active
    // key nor the update count moves.
    for (const char* key : {"missing", "../meeting", ""})
        EXPECT_FALSE(manager->activateListedMode(key)) << key;
    EXPECT_EQ(manager->activeModeKey(), QStringLiteral("meeting"));
    EXPECT_EQ(activeUpdates, 1);
}

TEST_F(ModesFixture, LoftModeIsBuiltInAndNeverStored)
{
    ASSERT_TRUE(manager->saveMode(named("a")).ok());
    ASSERT_TRUE(manager->saveMode(named("z")).ok());
    EXPECT_EQ(keys(manager->modes()), (QStringList{"a", "z"}));
    UserDefaults::current().setValue(SettingsKey::loftModeEnabled, true);
    UserDefaults::current().setValue(SettingsKey::loftModeVoiceModelID, "tiny");
    // The settings change after the list has been read, so the modes are reloaded before looking
    // again. The built-in mode then takes its place in key order between "a" and "z".
    manager->reloadModes();
    EXPECT_EQ(keys(manager->modes()), (QStringList{"a", "qz-loft-v1", "z"}));
    const auto loft = manager->readMode("qz-loft-v1");
    ASSERT_TRUE(loft);
    EXPECT_EQ(loft->voiceModelID, QStringLiteral("tiny"));
    EXPECT_EQ(loft->languageModelID, QStringLiteral("qz-claude-3-5-sonnet"));
    EXPECT_TRUE(loft->languageModelEnabled && loft->adjustOutputVolume && loft->contextFromSelection
                && loft->contextFromClipboard && loft->contextFromActiveApplication);
    const int before = stateUpdates;
    // Saving the built-in mode reports success and sends an update, so callers need no special
    // case, but no file is written.
    EXPECT_TRUE(manager->saveMode(*loft).ok());
    EXPECT_EQ(stateUpdates, before + 1);
    EXPECT_FALSE(QFile::exists(modePath("qz-loft-v1.json")));
}

TEST_F(ModesFixture, ReloadActivatesAValidKey)
{
    ASSERT_TRUE(manager->saveMode(named("b")).ok());
    ASSERT_TRUE(manager->saveMode(named("c")).ok());
    manager->setActiveMode("gone", false);
    manager->reloadModes();
    // The active key names no mode, so the reload moves to the first one in the list.
    EXPECT_EQ(manager->activeModeKey(), QStringLiteral("b"));
    ASSERT_TRUE(manager->saveMode(named("default")).ok());
    manager->setActiveMode("gone", false);
    manager->reloadModes();
    // "default" is preferred once it exists, although "b" still comes before it in the list.
    EXPECT_EQ(manager->activeModeKey(), QStringLiteral("default"));
    // One update for each reload; the two calls of setActiveMode() were silent.
    EXPECT_EQ(activeUpdates, 2);
}

TEST_F(ModesFixture, MigrationMovesEnglishModesToDownloadedVariants)
{
    touchModel("ggml-small.en.bin");
    models->refreshDownloadState();
    // The file name differs from the key on purpose: the migrated mode must go back into x.json,
    // and no english.json may appear.
    writeFile("x.json", R"({"key":"english","language":"en","voiceModelID":"small","version":2})");
    writeFile("german.json",
              R"({"key":"german","language":"de","voiceModelID":"qz-deepgram-whisper-large","version":2})");
    writeFile("medium.json", R"({"key":"medium","language":"en","voiceModelID":"medium","version":2})");
    writeFile("cloud.json",
              R"({"key":"cloud","language":"en","voiceModelID":"qz-deepgram-whisper-large","version":2})");
    manager->migrateModes();
    // English and small.en on disk: the mode moves to it. The German mode keeps its model, and
    // "medium" stays because no English variant of it is on disk. The cloud model is replaced
    // without any file.
    EXPECT_EQ(Mode::fromFileText(readFile("x.json"))->voiceModelID, QStringLiteral("small.en"));
    EXPECT_FALSE(QFile::exists(modePath("english.json")));
    EXPECT_EQ(Mode::fromFileText(readFile("german.json"))->voiceModelID, QStringLiteral("qz-deepgram-whisper-large"));
    EXPECT_EQ(Mode::fromFileText(readFile("medium.json"))->voiceModelID, QStringLiteral("medium"));
    EXPECT_EQ(Mode::fromFileText(readFile("cloud.json"))->voiceModelID, QStringLiteral("qz-deepgram-nova-2"));
    // Two files were changed but one update is sent. The second run finds nothing to change and
    // sends none.
    EXPECT_EQ(stateUpdates, 1);
    manager->migrateModes(); // nothing left to change
    EXPECT_EQ(stateUpdates, 1);
}

TEST_F(ModesFixture, VoiceModelFallsBackToSmall)
{
    Mode m = named("odd");
    m.voiceModelID = "no-such-model";
    // Saving does not check the model id, so an unknown one can reach the active mode.
    // activeVoiceModel() then returns nothing, and callers that need a model use the variant that
    // falls back to "small".
    ASSERT_TRUE(manager->saveMode(m).ok());
    manager->setActiveMode("odd", false);
    EXPECT_FALSE(manager->activeVoiceModel());
    EXPECT_EQ(manager->activeVoiceModelOrDefault().id, QStringLiteral("small"));
    EXPECT_EQ(manager->activeLanguageModel()->id, QStringLiteral("mistral-7b-instruct-v0.1"));
}
