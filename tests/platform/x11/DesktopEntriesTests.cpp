// Desktop entries read as the desktop reads them, from the fixture folders under
// desktop-entries/ given as a private $XDG_DATA_DIRS ("first" before "second"). CTest runs
// this on the desktops "GNOME:Openbox" (GLib reads $XDG_CURRENT_DESKTOP once a process).
#include "platform/x11/DesktopEntries.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

namespace {

// Sets an environment variable for its lifetime.
class ScopedEnv {
public:
    // The members are set in the order of their declaration, so the old value is saved before the
    // body overwrites it. The name is kept as a pointer and must outlive the object, as a string
    // literal does.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    // had_ tells a variable that was unset from one that was empty; without it, an unset one would
    // come back as set.
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

const QString fixtures = QStringLiteral(SAYLOFT_SOURCE_DIR "/tests/platform/x11/desktop-entries");

class DesktopEntriesTest : public ::testing::Test {
protected:
    // Reads the entries anew at each call, so a changed environment can take effect. The map sorts
    // by id, which the comparison of keys() relies on, and of two entries with the same id it
    // would keep the later one.
    QMap<QString, DesktopEntry> byId() const
    {
        QMap<QString, DesktopEntry> out;
        for (const DesktopEntry& e : DesktopEntries::all())
            out.insert(e.id, e);
        return out;
    }

    // Declared before home, which takes its path, and destroyed after it, so the variable is
    // restored before the folder object goes.
    testsupport::TempFolder emptyHome;
    ScopedEnv home{"XDG_DATA_HOME", emptyHome.path().toUtf8()};
    ScopedEnv dirs{"XDG_DATA_DIRS", (fixtures + "/first:" + fixtures + "/second").toUtf8()};
    // Keeps the names untranslated whatever the language of the session that runs the tests.
    ScopedEnv language{"LANGUAGE", "C"};
};

} // namespace

TEST_F(DesktopEntriesTest, ApplicationsThatAreNotRemovedAreRead)
{
    const auto entries = byId();
    // removed: Hidden=true in the first folder hides the second folder's entry too; link: not an
    // application. missing-program is read though its program is not installed here.
    EXPECT_EQ(entries.keys(),
              (QStringList{"gnome-only", "listed-elsewhere", "localized", "missing-program", "no-display", "not-here",
                           "openbox-not-gnome", "other", "vendor-tool"}));
    EXPECT_EQ(entries.value("localized").name, "Text Editor"); // the first folder's entry wins
    EXPECT_EQ(entries.value("localized").path, fixtures + "/first/applications/localized.desktop");
}

TEST_F(DesktopEntriesTest, TheDesktopDecidesWhichEntriesItLists)
{
    // The expected values below hold only for these two desktops in this order.
    ASSERT_EQ(qgetenv("XDG_CURRENT_DESKTOP"), "GNOME:Openbox") << "run through ctest, which sets the desktops";
    const auto entries = byId();
    // The first desktop that a rule names decides: for not-here, GNOME matches nothing, so
    // Openbox, which comes second, hides the entry.
    const QMap<QString, bool> noDisplay = {
        {"localized", false}, // no rule
        {"no-display", true}, // NoDisplay=true
        {"listed-elsewhere", true}, // OnlyShowIn=XFCE
        {"gnome-only", false}, // OnlyShowIn=GNOME
        {"not-here", true}, // NotShowIn=Openbox
        {"openbox-not-gnome", true}, // NotShowIn=GNOME decides: GNOME comes first
    };
    for (auto it = noDisplay.begin(); it != noDisplay.end(); ++it) {
        // value() gives a default entry for a missing id, which could pass the next check by
        // accident.
        ASSERT_TRUE(entries.contains(it.key())) << it.key().toStdString();
        EXPECT_EQ(entries.value(it.key()).noDisplay, it.value()) << it.key().toStdString();
    }
}

TEST_F(DesktopEntriesTest, NamesInTheUsersLanguageBesideTheUntranslatedName)
{
    // de_AT falls back to de, and fr_FR.UTF-8 to fr. "it:fr" is a list in order of preference:
    // with no Italian name, the French one is used. With no Japanese name, the untranslated one
    // stays.
    const struct {
        const char* language;
        const char* localized;
    } cases[] = {
        {"C", "Text Editor"},          {"de", "Texteditor"},
        {"de_AT", "Texteditor"},       {"fr_FR.UTF-8", "Éditeur de texte"},
        {"it:fr", "Éditeur de texte"}, {"ja", "Text Editor"},
    };
    for (const auto& c : cases) {
        // Lasts for one pass: its destructor puts back the fixture's "C" before the next case. It
        // has to be set before byId() reads the entries.
        ScopedEnv language("LANGUAGE", c.language);
        const DesktopEntry entry = byId().value("localized");
        EXPECT_EQ(entry.localizedName, QString::fromUtf8(c.localized)) << c.language;
        EXPECT_EQ(entry.name, "Text Editor") << c.language; // what is stored and reported
    }
}

TEST_F(DesktopEntriesTest, FieldsAndTheWindowsThatCarryThem)
{
    const auto entries = byId();
    const DesktopEntry editor = entries.value("localized");
    EXPECT_EQ(editor.icon, "accessories-text-editor");
    EXPECT_EQ(editor.startupWMClass, "TextEd");
    EXPECT_EQ(editor.exec, "sh");
    EXPECT_EQ(editor.categories, (QStringList{"Utility", "TextEditor"}));
    EXPECT_EQ(entries.value("vendor-tool").exec, "sh"); // quoted path, arguments dropped

    // The third argument, "x", fits none of these entries, so the match has to come from the first
    // two.
    EXPECT_EQ(DesktopEntries::forWindow("texted", "TextEd", "x")->id, "localized"); // StartupWMClass
    EXPECT_EQ(DesktopEntries::forWindow("vendor-tool", "Vendor-tool", "x")->id, "vendor-tool"); // the id
    EXPECT_FALSE(DesktopEntries::forWindow("removed", "Removed", "x").has_value());
    EXPECT_EQ(entries.value("missing-program").exec, "sayloft-no-such-program");
    // A file that cannot be found gives no entry instead of an empty one.
    EXPECT_FALSE(DesktopEntries::parse(fixtures + "/no-such.desktop", "n").has_value());
}

TEST_F(DesktopEntriesTest, WindowsFindTheirEntryInTheUsersFolder)
{
    testsupport::TempFolder home;
    // Laid over the fixture's own value, which comes back when the test ends.
    ScopedEnv userFolder("XDG_DATA_HOME", home.path().toUtf8());
    // A folder that does not exist keeps the machine's own entries out. Leaving the variable unset
    // would not: the default system folders would then be searched.
    ScopedEnv noSystemFolders("XDG_DATA_DIRS", "/nonexistent");
    QDir(home.path()).mkpath("applications/sub");
    // The file is closed, and so written out, when f goes out of scope at the end of each call,
    // before any lookup reads it.
    auto write = [&](const QString& rel, const QByteArray& body) {
        QFile f(home.filePath("applications/" + rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    };
    write("org.mozilla.firefox.desktop",
          "[Desktop Entry]\nType=Application\nName=Firefox\nName[de]=Feuerfuchs\nIcon=firefox\nExec=firefox %u\n");
    write("sub/editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Editor\nStartupWMClass=EdWin\nExec=/usr/bin/ed\n");
    write("hidden.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");

    // This entry has no StartupWMClass and its whole id is not "firefox", so a looser match has to
    // find it.
    auto firefox = DesktopEntries::forWindow("Navigator", "firefox", "firefox-bin");
    ASSERT_TRUE(firefox);
    EXPECT_EQ(firefox->name, "Firefox"); // the untranslated Name=
    EXPECT_EQ(firefox->id, "org.mozilla.firefox");
    auto editor = DesktopEntries::forWindow("edwin", "EdWin", "ed");
    ASSERT_TRUE(editor);
    // The id is the path below applications/ with the slash turned into a dash: sub/editor.desktop
    // gives sub-editor.
    EXPECT_EQ(editor->id, "sub-editor");
    // "Ed" is neither the StartupWMClass EdWin nor the id, but Exec=/usr/bin/ed without its folder
    // is "ed", the third argument.
    EXPECT_EQ(DesktopEntries::forWindow("ed", "Ed", "ed")->name, "Editor"); // by the program
    // Hidden=true keeps the entry from being found, by its id as well.
    EXPECT_FALSE(DesktopEntries::forWindow("gone", "Gone", "gone").has_value());
}
