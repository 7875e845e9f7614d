/*
 * Tests how modes are read from and written to JSON, first on plain text and then in a real folder
 * through the mode manager. The text tests set the lenient reading of files against the strict
 * reading that wants every field. The folder tests mix good, broken and misnamed files and compare
 * their content before and after listing, migrating and saving, so that a file the user wrote is
 * not lost.
 */
#include "ModesTestSupport.h"

#include "core/FileUtilities.h"

#include <unistd.h>

TEST(ModeFileReading, LenientFieldRules)
{
    // A field of the wrong type does not reject the file but falls back to its default: diarize 1
    // is no boolean and gives false, version "2" is no number and gives 1, language 7 gives "en",
    // and a plain string for activationSites gives an empty list.
    const auto m = Mode::fromFileText(R"({"key":"k","name":"Only a name","diarize":1,"version":"2",
        "realtimeOutput":true,"language":7,"promptExamples":[{"input":"in"},{"input":3,"output":false},5],
        "activationApps":["Mail",2,true,null],"activationSites":"example.com"})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->key, QStringLiteral("k"));
    EXPECT_EQ(m->name, QStringLiteral("Only a name"));
    EXPECT_FALSE(m->diarize);
    EXPECT_EQ(m->version, 1);
    EXPECT_TRUE(m->realtimeOutput);
    EXPECT_EQ(m->language, QStringLiteral("en"));
    EXPECT_EQ(m->voiceModelID, QStringLiteral("small"));
    EXPECT_EQ(m->languageModelID, QStringLiteral("mistral-7b-instruct-v0.1"));
    EXPECT_EQ(m->contextTemplate, defaultContextTemplate);
    // Pins the length of the default text, so an accidental edit of the constant shows up here.
    EXPECT_EQ(m->contextTemplate.size(), 68);
    // The bare 5 still counts as an example, so the list keeps its length.
    ASSERT_EQ(m->promptExamples.size(), 3);
    EXPECT_EQ(m->promptExamples[0].output, QString());
    // Inside lists, numbers and booleans turn into their text and null into an empty string,
    // unlike the fields above, which take a default.
    EXPECT_EQ(m->promptExamples[1].input, QStringLiteral("3"));
    EXPECT_EQ(m->promptExamples[1].output, QStringLiteral("false"));
    EXPECT_EQ(m->activationApps, (QStringList{"Mail", "2", "true", ""}));
    EXPECT_TRUE(m->activationSites.isEmpty());

    const auto again = Mode::fromFileText(R"({"key":"k","promptExamples":[{"input":"in"}]})");
    const auto third = Mode::fromFileText(R"({"key":"k","promptExamples":[{"input":"in"}]})");
    // An example stored without an id gets a new one at each reading, so two readings of the same
    // text differ.
    EXPECT_NE(again->promptExamples[0].id, third->promptExamples[0].id);

    EXPECT_EQ(Mode::fromFileText(R"({"key":"k","version":true})")->version, 1);
    // A boolean version counts as a number. The false case proves it, because the default would be
    // 1 here.
    EXPECT_EQ(Mode::fromFileText(R"({"key":"k","version":false})")->version, 0);
    EXPECT_EQ(Mode::fromFileText(R"({"key":"k","version":2})")->version, 2);
}

TEST(ModeFileReading, OnlyObjectsWithAStringKeyAreModes)
{
    // The key is the one field without a fallback: missing, null or a number, it makes the whole
    // text no mode. The same goes for valid JSON that is not an object.
    for (const char* text :
         {"not json {", "[]", "\"default\"", R"({"name":"No key"})", R"({"key":3})", R"({"key":null})", ""})
        EXPECT_FALSE(Mode::fromFileText(text).has_value()) << text;
}

TEST(ModeFileWriting, EveryFieldSortedAndReadBack)
{
    Mode m;
    m.key = "mail";
    m.name = "Mail";
    m.promptExamples = {PromptExample::make("a", "b")};
    m.activationSites = {"mail.example.com"};
    const std::string text = encodePrettyJSON(m.toJSON());
    const nlohmann::json json = nlohmann::json::parse(text);
    std::vector<std::string> keys;
    // The parsed object iterates in key order whatever the order in the text, so the comparison
    // pins the set of names. A field added to Mode has to be added to this list.
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"activationApps",
                                        "activationSites",
                                        "adjustOutputVolume",
                                        "contextFromActiveApplication",
                                        "contextFromClipboard",
                                        "contextFromSelection",
                                        "contextTemplate",
                                        "description",
                                        "diarize",
                                        "key",
                                        "language",
                                        "languageModelEnabled",
                                        "languageModelID",
                                        "literalPunctuation",
                                        "name",
                                        "prompt",
                                        "promptExamples",
                                        "realtimeOutput",
                                        "translateToEnglish",
                                        "useSystemAudio",
                                        "version",
                                        "voiceModelID"}));
    const std::string id = json["promptExamples"][0]["id"];
    EXPECT_EQ(QString::fromStdString(id), m.promptExamples[0].idText());
    // Ids are written in upper case, with 32 hex digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(QString::fromStdString(id), QString::fromStdString(id).toUpper());
    EXPECT_EQ(id.size(), 36u);

    const auto strict = Mode::fromJSONStrict(json);
    ASSERT_TRUE(strict);
    EXPECT_EQ(*strict, m);
    nlohmann::json missing = json;
    // One missing field is enough for the strict reader to refuse, where fromFileText() would fill
    // in a default.
    missing.erase("diarize");
    EXPECT_FALSE(Mode::fromJSONStrict(missing));
}

// The folder a user may really have: broken, key-less, misnamed, old and hostile files.
TEST_F(ModesFixture, HostileFolderNeverOverwritesDefaultAndListsBoundedly)
{
    const QByteArray userDefault = "{ this is the user's own default, not JSON";
    writeFile("default.json", userDefault);
    writeFile("broken.json", "not json {");
    writeFile("nokey.json", R"({"name":"No key","version":1})");
    // The key inside the file counts and not the file name, so this one is listed as "default"
    // beside the unreadable default.json.
    writeFile("x.json", R"({"key":"default","name":"Impostor","version":1})");
    // The stored false differs from the user setting below, which shows that the upgrade from
    // version 1 takes the setting's value.
    writeFile("old.json", R"({"key":"old","name":"Old","version":1,"adjustOutputVolume":false})");
    writeFile("evil.json", R"({"key":"../x","name":"Evil","version":1})");
    writeFile("UPPER.JSON", R"({"key":"upper"})");
    writeFile("a.json.bak", R"({"key":"bak"})");
    UserDefaults::current().setValue(SettingsKey::adjustOutputVolume, true);

    // Whoever rebuilds a menu on every change may ask for the list again.
    QObject::connect(&Notifications::hub(), &Notifications::modeStateUpdated, manager.get(),
                     [this] { manager->modes(); });
    const QList<Mode> listed = manager->modes();
    // Left out are files that do not parse, lack a key, have a key with a path in it, or do not
    // end in lower-case ".json".
    EXPECT_EQ(keys(listed), (QStringList{"default", "old"}));
    // Upgrading files while listing sends no update. If it did, the slot above would call modes()
    // again from inside the listing.
    EXPECT_EQ(stateUpdates, 0);
    EXPECT_EQ(manager->diskListingCount(), 1);
    EXPECT_EQ(readFile("default.json"), userDefault);

    // Version 1 files were brought up to date in the file they came from.
    const auto impostor = Mode::fromFileText(readFile("x.json"));
    ASSERT_TRUE(impostor);
    EXPECT_EQ(impostor->version, 2);
    EXPECT_EQ(impostor->name, QStringLiteral("Impostor"));
    const auto old = Mode::fromFileText(readFile("old.json"));
    EXPECT_EQ(old->version, 2);
    EXPECT_TRUE(old->adjustOutputVolume);
    // A version 1 file without a key is no mode, so the upgrade leaves its bytes alone.
    EXPECT_EQ(readFile("nokey.json"), QByteArray(R"({"name":"No key","version":1})"));
    EXPECT_EQ(readFile("broken.json"), QByteArray("not json {"));

    // Listing again rewrites nothing more; migrating creates nothing.
    manager->migrateModes();
    EXPECT_EQ(readFile("default.json"), userDefault);
    // The eight files written above: nothing was added and nothing removed.
    EXPECT_EQ(QDir(modesFolder).entryList(QDir::Files).size(), 8);

    // The unreadable default.json stands in as the default mode, in memory only.
    EXPECT_EQ(manager->activeMode(), Mode::defaultMode());

    // Traversal: refused everywhere.
    EXPECT_FALSE(manager->readMode("../x"));
    EXPECT_FALSE(manager->saveMode(named("../x")).ok());
    EXPECT_FALSE(manager->modeFilePath("../x"));
    manager->deleteMode("../evil");
    EXPECT_TRUE(QFile::exists(modePath("evil.json")));
    EXPECT_FALSE(QFile::exists(QDir(modesFolder).filePath("../x.json")));
}

TEST_F(ModesFixture, NoReadableModeCreatesADefaultBesideTheUnreadableFile)
{
    const QByteArray userDefault = "[\"not a mode\"]";
    writeFile("default.json", userDefault);
    manager->migrateModes();
    EXPECT_EQ(readFile("default.json"), userDefault);
    const QList<Mode> listed = manager->modes();
    ASSERT_EQ(listed.size(), 1);
    // The plain key would lead to default.json, which is taken by the unreadable file, so the new
    // mode gets a suffix and becomes the active one.
    EXPECT_TRUE(listed.first().key.startsWith("default-")) << listed.first().key.toStdString();
    EXPECT_EQ(listed.first().name, QStringLiteral("Default"));
    EXPECT_EQ(manager->activeModeKey(), listed.first().key);
    EXPECT_EQ(activeUpdates, 1);
}

TEST_F(ModesFixture, FailedWritesAreReportedAndChangeNothing)
{
    // A folder in place of the file makes the write fail, for root as well.
    QDir().mkpath(modePath("blocked.json"));
    const ModeSaveResult result = manager->saveMode(named("blocked"));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(stateUpdates, 0);

    // Permission bits do not stop root from writing, so this half runs for other users only.
    if (geteuid() != 0) {
        writeFile("old.json", R"({"key":"old","version":1})");
        ASSERT_TRUE(QFile::setPermissions(modesFolder, QFile::ReadOwner | QFile::ExeOwner));
        // The folder can be read but not written. The upgrade of old.json fails, yet the mode is
        // still listed and its file stays at version 1.
        EXPECT_EQ(keys(manager->modes()), QStringList{"old"});
        EXPECT_FALSE(manager->saveMode(named("fresh")).ok());
        EXPECT_EQ(Mode::fromFileText(readFile("old.json"))->version, 1);
    }
}

TEST_F(ModesFixture, SavingAMisnamedModeWritesItsOwnFile)
{
    writeFile("x.json", R"({"key":"y","name":"Y","version":2})");
    // Read from x.json but holding the key "y". Saving goes by the key, so y.json is created and
    // x.json stays.
    Mode y = *manager->readModeFile(modePath("x.json"));
    y.name = "Y edited";
    ASSERT_TRUE(manager->saveMode(y).ok());
    EXPECT_TRUE(QFile::exists(modePath("y.json")));
    EXPECT_TRUE(QFile::exists(modePath("x.json")));
    const QList<Mode> listed = manager->modes();
    // Both files now hold the key "y". It is listed once, and the file named after the key wins.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().name, QStringLiteral("Y edited"));
}
