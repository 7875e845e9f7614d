// Mode files that must survive a save, the cached active mode after a listing, the
// modes list model and the desktop entries of the application picker.
#include "ModesTestSupport.h"
#include "modes/DesktopApplications.h"
#include "modes/ModeListModel.h"

using namespace std::chrono_literals;

TEST_F(ModesFixture, SaveKeepsAFileThatDoesNotHoldTheModeAsBackup)
{
    // Each row puts some bytes into work.json and tells whether the save has to keep them. The
    // mode is written to work.json, so content that does not parse or that carries another key is
    // copied to work.json.bak first, while a file that already holds key work is replaced without
    // a copy.
    const struct {
        const char* name;
        QByteArray existing; // in work.json before the save
        bool backedUp;
    } cases[] = {
        {"unparsable", "{ not json", true},
        {"another mode's key", R"({"key": "other", "name": "Other", "version": 2})", true},
        {"this mode's own file", R"({"key": "work", "name": "Old"})", false},
    };
    for (const auto& c : cases) {
        // The rows share one modes folder. A backup left by an earlier row would make the last
        // row, which expects none, fail.
        QFile::remove(modePath("work.json"));
        QFile::remove(modePath("work.json.bak"));
        writeFile("work.json", c.existing);
        // Listed from a misnamed file that carries the key.
        writeFile("misnamed.json", R"({"key": "work", "name": "Work", "version": 2})");
        // In the first two rows work.json does not supply the key, so the listing has to take it
        // from inside misnamed.json and not from a file name.
        ASSERT_TRUE(keys(manager->modes()).contains("work")) << c.name;
        Mode m = named("work");
        m.prompt = "new";
        ASSERT_TRUE(manager->saveMode(m).ok()) << c.name;
        EXPECT_EQ(QFile::exists(modePath("work.json.bak")), c.backedUp) << c.name;
        if (c.backedUp)
            EXPECT_EQ(readFile("work.json.bak"), c.existing) << c.name;
        // misnamed.json was written with the same key and no prompt, so reading back "new" shows
        // that the saved version is the one found.
        EXPECT_EQ(manager->readMode("work")->prompt, QStringLiteral("new")) << c.name;
    }
}

TEST_F(ModesFixture, SaveRefusesWhenTheUnreadableFileCannotBeKept)
{
    writeFile("work.json", "garbage");
    QDir().mkpath(modePath("work.json.bak")); // the copy cannot be written
    // With the backup name taken by a directory, the save has to stop before it touches work.json:
    // it reports an error text and the old bytes stay as they were.
    const ModeSaveResult result = manager->saveMode(named("work"));
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(readFile("work.json"), "garbage");
}

TEST_F(ModesFixture, VersionOneRewriteRefreshesTheCachedActiveMode)
{
    // The setting is the opposite of the value in the file below, so the last check can tell which
    // of the two the rewrite used.
    UserDefaults::current().setValue(SettingsKey::adjustOutputVolume, true);
    writeFile("work.json", R"({"key": "work", "name": "Work", "version": 1, "adjustOutputVolume": false})");
    manager->setActiveMode("work", false);
    // This read puts the version 1 mode into the cache. Without it the later checks could pass on
    // a first read of the rewritten file and would prove nothing about refreshing.
    ASSERT_EQ(manager->activeMode().version, 1); // cached as read
    EXPECT_EQ(keys(manager->modes()), QStringList{"work"}); // the listing rewrites the file
    EXPECT_EQ(manager->readModeFile(modePath("work.json"))->version, 2);
    EXPECT_EQ(manager->activeMode().version, 2);
    // The file said false and the setting says true, so the rewrite to version 2 took the value
    // from the setting.
    EXPECT_TRUE(manager->activeMode().adjustOutputVolume);
}

TEST_F(ModesFixture, ModeListRowsMarkTheActiveAndTheLoftMode)
{
    UserDefaults::current().setValue(SettingsKey::loftModeEnabled, true);
    Mode a = named("a");
    a.voiceModelID = "small.en";
    Mode b = named("b");
    b.voiceModelID = "no-such-model";
    b.language = "de";
    ASSERT_TRUE(manager->saveMode(a).ok());
    ASSERT_TRUE(manager->saveMode(b).ok());
    ASSERT_TRUE(manager->saveMode(named("c")).ok());
    manager->setActiveMode("b", false);
    ModeListModel* list = manager->modeList();
    list->refresh();
    // Three saved modes plus the Loft Mode, which is listed because its setting is on.
    ASSERT_EQ(list->rowCount(), 4);
    int active = 0, loft = 0;
    for (int row = 0; row < 4; ++row) {
        const QModelIndex i = list->index(row);
        // A bool adds 0 or 1, so the sums count the marked rows, and a total of 1 rules out both a
        // missing and a doubled mark.
        active += i.data(ModeListModel::IsActiveRole).toBool();
        loft += i.data(ModeListModel::IsLoftRole).toBool();
    }
    EXPECT_EQ(active, 1);
    EXPECT_EQ(loft, 1);
    EXPECT_TRUE(list->index(list->indexOfKey("b")).data(ModeListModel::IsActiveRole).toBool());
    // The detail text is the voice model's display name, " - " and the language name. Mode b names
    // an unknown model, so its first part is empty and " - German" remains.
    EXPECT_EQ(list->index(list->indexOfKey("a")).data(ModeListModel::DetailRole).toString(),
              Model::smallEn().displayName() + " - English");
    EXPECT_EQ(list->index(list->indexOfKey("b")).data(ModeListModel::DetailRole).toString(), " - German");

    // A save elsewhere and a change of the active key reach the list.
    ASSERT_TRUE(manager->saveMode(named("d")).ok());
    // No refresh() here: the model has to pick up the change by itself, which may take a turn of
    // the event loop, hence the wait.
    EXPECT_TRUE(testsupport::waitFor([&] { return list->rowCount() == 5; }, 2s));
    // No saved mode has this key, so the mark must leave b and land on no other row.
    manager->setActiveMode("zzz", true);
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            for (int row = 0; row < list->rowCount(); ++row)
                if (list->index(row).data(ModeListModel::IsActiveRole).toBool())
                    return false;
            return true;
        },
        2s));
}

TEST_F(ModesFixture, TemplateListCarriesTheIcons)
{
    ModeTemplateListModel* list = manager->templateList();
    ASSERT_EQ(list->rowCount(), 6);
    EXPECT_EQ(list->index(0).data(ModeTemplateListModel::KeyRole).toString(), "messages");
    EXPECT_EQ(list->index(5).data(ModeTemplateListModel::IconRole).toString(), "sparkles");
    // A name without a template of its own gets "sparkle", which differs by one letter from the
    // "sparkles" of the last row.
    EXPECT_EQ(ModeTemplateListModel::templateIcon("Something else"), "sparkle");
}

namespace {

void writeEntry(const QString& folder, const QString& relative, const QByteArray& text)
{
    const QString path = QDir(folder).filePath(relative);
    // The relative path may name a subfolder, as in kde/mail.desktop, and opening a file for
    // writing does not create folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray entry(const char* name, const char* extra = "")
{
    // The extra lines come last so that they still belong to the [Desktop Entry] group. The German
    // name is there to show that Name is used and not a translation.
    return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nName[de]=Lokal\nExec=x\n" + extra;
}

} // namespace

TEST(DesktopApplications, FolderOfEntriesGivesSortedNames)
{
    testsupport::TempFolder home, system;
    writeEntry(home.path(), "editor.desktop", entry("Text Editor"));
    writeEntry(home.path(), "zed.desktop", entry("Zed"));
    // A hidden entry still claims its ID, so the system folder's hidden.desktop below cannot bring
    // the application back.
    writeEntry(home.path(), "hidden.desktop", entry("Hidden One", "Hidden=true\n"));
    writeEntry(system.path(), "editor.desktop", entry("System Editor")); // same ID: the first folder wins
    writeEntry(system.path(), "hidden.desktop", entry("Hidden Too")); // hidden by the user's entry
    writeEntry(system.path(), "kde/mail.desktop", entry("Mail"));
    writeEntry(system.path(), "lower.desktop", entry("abc tool"));
    writeEntry(system.path(), "nodisplay.desktop", entry("Helper", "NoDisplay=true\n"));
    writeEntry(system.path(), "link.desktop", "[Desktop Entry]\nType=Link\nName=Web Link\nURL=https://example.com\n");
    // NoDisplay and the second Name stand in an action's group. They must not affect the
    // application, which is listed as Player.
    writeEntry(system.path(), "actions.desktop",
               "[Desktop Entry]\nType=Application\nName=Player\n[Desktop Action Hidden]\nName=Other\nNoDisplay=true\n");
    writeEntry(system.path(), "notes.txt", "Name=Not an entry\n");
    // The order is case-sensitive, so "abc tool" comes after "Zed". A folder that does not exist
    // adds nothing and is no error.
    EXPECT_EQ(desktopapps::applicationNames({home.path(), system.path(), "/no/such/folder"}),
              (QStringList{"Mail", "Player", "Text Editor", "Zed", "abc tool"}));
    EXPECT_TRUE(desktopapps::applicationNames({}).isEmpty());
}
