// The settings window's view models without QML: tabs and sidebar, delay choices, the
// vocabulary and replacement editors over a settings file in a temporary folder, the
// audio pane over a fake device list, shortcut keys and the switches' side effects.
#include "SettingsFixture.h"

#include "core/BundleInfo.h"
#include "core/Notifications.h"
#include "settings/LaunchOnLogin.h"
#include "ui/kit/ShortcutText.h"
#include "ui/kit/UrlOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>

using settingstest::Fixture;

namespace {

// Two tabs with one id and different names are unequal but hash alike, which a hash allows. The
// set therefore keeps both: equal hashes only make it compare them, and the comparison tells
// "Audio" from "Sound".
TEST(SettingsViewTab, EqualityOverAllFieldsHashOverTheId)
{
    const SettingsViewTab a{QStringLiteral("audio"), QStringLiteral("Audio"), QStringLiteral("speaker.wave.2.fill")};
    const SettingsViewTab b{QStringLiteral("audio"), QStringLiteral("Sound"), QStringLiteral("speaker.wave.2.fill")};
    EXPECT_NE(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(a, SettingsViewTab::audio());
    EXPECT_EQ(QSet<SettingsViewTab>({a, b}).size(), 2);
    EXPECT_EQ(SettingsViewTab::configuration().icon, "gear");
    EXPECT_EQ(SettingsViewTab::history().name, "Recording History");
    EXPECT_EQ(SettingsViewTab::modes().color, QColor(Qt::black));
    QStringList ids;
    for (const auto& tab : SettingsViewTab::tabs())
        ids << tab.id;
    EXPECT_EQ(ids, (QStringList{"modes", "models", "replacements", "vocabulary", "configuration", "audio", "about"}));
    // An unknown id gives the first tab instead of an empty one, so a stale selection still has a
    // pane to show.
    EXPECT_EQ(SettingsViewTab::selectedTab(QStringLiteral("nothing")).name, "Modes");
}

TEST(SettingsSidebar, SelectionTitleGapsAndTheHistoryRow)
{
    int openings = 0;
    SettingsSidebar sidebar([&] { ++openings; });
    EXPECT_EQ(sidebar.selectedTabID(), "modes");
    EXPECT_EQ(sidebar.title(), "Modes");
    // Ten rows are the seven tabs, two gaps and the History row. Rows 0 to 3 run from Modes to
    // Vocabulary, 4 is a gap, 5 and 6 are Configuration and Audio, 7 is a gap, 8 is History and 9
    // is About.
    ASSERT_EQ(sidebar.rowCount(), 10);
    auto kind = [&](int row) { return sidebar.data(sidebar.index(row), SettingsSidebar::KindRole).toInt(); };
    EXPECT_EQ(kind(4), SettingsSidebar::Gap);
    EXPECT_EQ(kind(7), SettingsSidebar::Gap);
    EXPECT_EQ(kind(8), SettingsSidebar::WindowRow);
    EXPECT_TRUE(sidebar.data(sidebar.index(8), SettingsSidebar::OpensWindowRole).toBool());

    struct Move {
        int from;
        int step;
        int to;
    };
    // A step passes over rows that are no tab: from 3 down it skips the gap at 4 and lands on 5,
    // and from 6 it skips both the gap at 7 and History at 8 to reach 9. At either end the row
    // stays as it is, without wrapping round.
    for (const Move& m : {Move{3, 1, 5}, Move{5, -1, 3}, Move{6, 1, 9}, Move{9, -1, 6}, Move{0, -1, 0}, Move{9, 1, 9}})
        EXPECT_EQ(sidebar.nextTabRow(m.from, m.step), m.to) << m.from << " " << m.step;

    sidebar.activate(6);
    EXPECT_EQ(sidebar.selectedTabID(), "audio");
    sidebar.activate(8); // opens the History window, keeps the selection
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(sidebar.selectedTabID(), "audio");
    EXPECT_EQ(sidebar.title(), "Audio");
    sidebar.activate(4); // a gap
    EXPECT_EQ(sidebar.selectedTabID(), "audio");
    // The sidebar takes an id that no tab has, and both the title and the selected row then answer
    // as for Modes.
    sidebar.setSelectedTabID(QStringLiteral("gone"));
    EXPECT_EQ(sidebar.title(), "Modes");
    EXPECT_EQ(sidebar.selectedRow(), 0);
}

TEST(DelayChoices, ShownEntryAndWhatStaysStored)
{
    Fixture f;
    ConfigurationPane* pane = f.window->configuration();
    // The two indexes are positions in the pickers for the same stored seconds. For restoreShown,
    // 8 is the place after the eight fixed entries, so it also tells that the list has grown to
    // nine.
    struct Case {
        double stored;
        int voiceShown;
        int restoreShown;
    };
    // A restore delay that is no entry is shown as it is, as an entry of its own after
    // the eight.
    const Case cases[] = {
        {60, 2, 8}, // "1 minute"; no clipboard entry: "60 seconds"
        {45, 2, 8},   {0.3, 2, 0}, // earlier versions stored 0.3 for "250 milliseconds"
        {0.25, 2, 0}, {0.7, 2, 8},
    };
    const std::map<double, QString> ownLabels{{60, "60 seconds"}, {45, "45 seconds"}, {0.7, "0.7 seconds"}};
    // Both settings get the same number, yet the pickers treat it differently. With 0.7 the voice
    // picker shows index 2, "1 minute", while the restore picker adds "0.7 seconds" at index 8.
    for (const Case& c : cases) {
        UserDefaults::current().setValue(SettingsKey::voiceModelActiveDelay, c.stored);
        UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, c.stored);
        EXPECT_EQ(pane->voiceDelayIndex(), c.voiceShown) << c.stored;
        EXPECT_EQ(pane->restoreDelayIndex(), c.restoreShown) << c.stored;
        const QStringList restoreLabels = pane->restoreDelayLabels();
        // The labels depend on the stored value at the time of the call: nine while it matches no
        // fixed entry, eight for 0.25 and 0.3.
        EXPECT_EQ(restoreLabels.size(), c.restoreShown == 8 ? 9 : 8) << c.stored;
        if (c.restoreShown == 8) {
            EXPECT_EQ(restoreLabels.value(8), ownLabels.at(c.stored));
            pane->chooseRestoreDelay(8); // the value's own entry: nothing written
        }
        // Showing a choice writes nothing.
        EXPECT_EQ(UserDefaults::current().doubleValue(SettingsKey::voiceModelActiveDelay), c.stored);
        // Read after chooseRestoreDelay(8) as well, so the check also covers that choosing the
        // added entry leaves 45 or 0.7 exactly as it was.
        EXPECT_EQ(UserDefaults::current().doubleValue(SettingsKey::restoreClipboardTimeDelay), c.stored);
    }
    // The loop leaves 0.7 stored. Index 0 writes 0.25, so 0.3 is recognised when shown but is not
    // what a new choice stores.
    pane->chooseRestoreDelay(0);
    EXPECT_EQ(UserDefaults::current().doubleValue(SettingsKey::restoreClipboardTimeDelay), 0.25);
    // Index 7 is the last voice entry, 3600 seconds. The voice picker has no added entry, which is
    // why index 8 means something in the restore picker and nothing here.
    pane->chooseVoiceDelay(7);
    EXPECT_EQ(UserDefaults::current().doubleValue(SettingsKey::voiceModelActiveDelay), 3600);
    pane->chooseVoiceDelay(8); // out of range: nothing
    EXPECT_EQ(UserDefaults::current().doubleValue(SettingsKey::voiceModelActiveDelay), 3600);
    EXPECT_EQ(pane->restoreDelayLabels().at(3), "1 second");
    EXPECT_EQ(pane->voiceDelayLabels().at(2), "1 minute");
}

TEST(VocabularyPane, AddAndRemove)
{
    Fixture f;
    VocabularyPane* pane = f.window->vocabulary();
    auto stored = [&] { return f.settings.activeSettings().vocabulary; };
    // A settings folder that starts empty loads with this one word, so the counts below begin at
    // one.
    EXPECT_EQ(stored(), QStringList{"sayloft"});
    EXPECT_FALSE(pane->canAdd());
    EXPECT_FALSE(pane->addWord()); // empty: nothing
    EXPECT_EQ(stored(), QStringList{"sayloft"});
    // Words are kept exactly as typed: the spaces round "Ana" stay, three spaces count as a word,
    // and duplicates are allowed. Only a wholly empty field is refused. Each success clears the
    // field, so the word is set anew in every round.
    for (const QString& word : {QStringLiteral(" Ana "), QStringLiteral("   "), QStringLiteral("Kubernetes"),
                                QStringLiteral("Kubernetes"), QStringLiteral("kubernetes")}) {
        pane->setNewWord(word);
        EXPECT_TRUE(pane->addWord());
        EXPECT_EQ(pane->newWord(), "");
    }
    EXPECT_EQ(stored(), (QStringList{"sayloft", " Ana ", "   ", "Kubernetes", "Kubernetes", "kubernetes"}));
    // Six rows are the word present at the start and the five added, duplicates included.
    EXPECT_EQ(pane->rowCount(), 6);
    EXPECT_TRUE(pane->removeWord(QStringLiteral("Kubernetes"))); // every copy, case-sensitive
    EXPECT_EQ(stored(), (QStringList{"sayloft", " Ana ", "   ", "kubernetes"}));
    // A second manager knows only what is on disk, so the comparison shows that the words were
    // written and not merely held in memory.
    SettingsManager reread;
    reread.load();
    EXPECT_EQ(reread.activeSettings().vocabulary, stored()) << "saved at once";
}

// A settings folder where settings.json cannot be written (a folder of that name).
void blockSettingsFile(Fixture& f)
{
    // A plain file cannot become a folder, so the settings file has to be removed before mkpath
    // builds a folder under its name. This blocks writing for every user, whereas permission bits
    // would not stop a test run as root.
    const QString file = QDir(f.appFolder()).filePath(QStringLiteral("settings/settings.json"));
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(QDir(file).filePath(QStringLiteral("blocker"))));
}

TEST(VocabularyPane, AFailedSaveKeepsTheWordAndShowsWhy)
{
    Fixture f;
    // Blocked after the fixture has loaded its settings, so that loading succeeds and only the
    // save fails.
    blockSettingsFile(f);
    VocabularyPane* pane = f.window->vocabulary();
    pane->setNewWord(QStringLiteral("Ana"));
    EXPECT_FALSE(pane->addWord());
    EXPECT_EQ(pane->newWord(), "Ana");
    EXPECT_TRUE(pane->saveError().startsWith("Could not save settings to file")) << pane->saveError().toStdString();
    EXPECT_EQ(f.settings.activeSettings().vocabulary, QStringList{"sayloft"}) << "the list shows what is saved";
    // The refused word reaches neither the manager nor the rows, so the list does not run ahead of
    // the file.
    EXPECT_EQ(pane->rowCount(), 1);
}

// The pane pointer is taken from the fixture's window, so f has to stay declared before it. Each
// test gets a new fixture and so starts with no replacements. stored() asks the manager on every
// call, which lets a test compare before and after a step.
struct ReplacementsTest : ::testing::Test {
    Fixture f;
    ReplacementsPane* pane = f.window->replacements();
    QList<Replacement> stored() { return f.settings.activeSettings().replacements; }
    // Sets both fields each time, so passing an empty string clears what an earlier call left
    // there.
    void fill(const QString& original, const QString& with)
    {
        pane->setDraftOriginal(original);
        pane->setDraftWith(with);
    }
};

TEST_F(ReplacementsTest, DraftingCreatesAtTheTopAndStaysOpen)
{
    EXPECT_FALSE(pane->showSheet());
    pane->createReplacement();
    EXPECT_TRUE(pane->showSheet());
    EXPECT_FALSE(pane->isEditing());
    const QString firstId = pane->draftId();
    // 36 characters are a UUID without braces: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(firstId.size(), 36);
    fill(QStringLiteral("brb"), QString());
    EXPECT_FALSE(pane->canSubmit());
    // The panel and its draft survive a refused submit, so the next fill only has to complete
    // them.
    EXPECT_FALSE(pane->submit()); // one field empty: nothing
    fill(QStringLiteral("brb"), QStringLiteral("be right back"));
    EXPECT_TRUE(pane->submit());
    EXPECT_TRUE(pane->showSheet()) << "drafting stays open";
    EXPECT_EQ(pane->draftOriginal(), "");
    // The submitted replacement keeps the draft's id, so the next draft needs a fresh one or the
    // two stored entries would share it.
    EXPECT_NE(pane->draftId(), firstId);
    fill(QStringLiteral("brb"), QStringLiteral("second"));
    EXPECT_TRUE(pane->submit());
    ASSERT_EQ(stored().size(), 2);
    EXPECT_EQ(stored()[0].with, "second") << "new ones go to the top";
    // The first replacement has moved down to index 1 with its id intact, which shows that adding
    // leaves the stored ones alone.
    EXPECT_EQ(stored()[1].id, firstId);
    pane->createReplacement(); // already open: nothing changes
    EXPECT_TRUE(pane->showSheet());
    pane->cancel();
    EXPECT_FALSE(pane->showSheet());
}

TEST_F(ReplacementsTest, EditingSavesInPlaceUnderANewIdOrDeletes)
{
    // The fields are id, original and replacement text. The short ids let the checks below tell a
    // kept entry from one saved again.
    f.settings.save({}, {Replacement{"A", "one", "1"}, Replacement{"B", "two", "2"}, Replacement{"C", "three", "3"}});
    pane->editRow(1);
    EXPECT_TRUE(pane->showSheet());
    EXPECT_TRUE(pane->isEditing());
    EXPECT_EQ(pane->draftId(), "B");
    EXPECT_EQ(pane->draftWith(), "2");
    fill(QStringLiteral("two"), QStringLiteral("2\nlines"));
    // The edit is made on a draft, so cancelling leaves the stored "2" untouched, and editRow has
    // to load the row again before the next attempt.
    pane->cancel(); // nothing saved
    EXPECT_EQ(stored()[1].with, "2");
    pane->editRow(1);
    fill(QStringLiteral("two"), QStringLiteral("2\nlines"));
    EXPECT_TRUE(pane->submit());
    EXPECT_FALSE(pane->showSheet());
    ASSERT_EQ(stored().size(), 3);
    EXPECT_EQ(stored()[1].with, "2\nlines");
    // A saved edit stays at its index but gets a new id, so an id held from before the save no
    // longer finds the entry. Rows that were not edited keep theirs.
    EXPECT_NE(stored()[1].id, "B");
    EXPECT_EQ(stored()[0].id, "A");
    pane->editRow(0);
    EXPECT_TRUE(pane->deleteDraft());
    EXPECT_FALSE(pane->showSheet());
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(pane->draftOriginal(), "") << "the draft is reset";
    // After row 0 is deleted the list is the edited "two" and then "three", so index 1 now means
    // "three", and "two" is the one left.
    EXPECT_TRUE(pane->deleteRow(1)); // the row's context menu
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].original, "two");
}

// The steps form one sequence on one pane, each starting from the state and the list the previous
// one left. Inserting or moving a step therefore changes the rows and counts of those after it.
TEST_F(ReplacementsTest, TransitionTable)
{
    f.settings.save({}, {Replacement{"A", "one", "1"}});
    enum State { closed, drafting, editing };
    // isEditing is asked only while the sheet is open, so a closed panel counts as closed whatever
    // it says.
    auto state = [&] { return !pane->showSheet() ? closed : (pane->isEditing() ? editing : drafting); };
    struct Step {
        // The event is only a label for failure messages. The count is the total stored after the
        // step, not the change it makes.
        const char* event;
        std::function<void()> run;
        State to;
        int storedCount;
    };
    const std::vector<Step> steps{
        {"create", [&] { pane->createReplacement(); }, drafting, 1},
        {"cancel", [&] { pane->cancel(); }, closed, 1},
        {"row click", [&] { pane->editRow(0); }, editing, 1},
        {"escape", [&] { pane->cancel(); }, closed, 1},
        {"create again", [&] { pane->createReplacement(); }, drafting, 1},
        {"submit draft",
         [&] {
             // The new pair goes to the top, so "one" moves from row 0 to row 1. That is why the
             // next row click opens row 1.
             fill("x", "y");
             pane->submit();
         },
         drafting, 2},
        {"dimmed click", [&] { pane->cancel(); }, closed, 2},
        {"row click", [&] { pane->editRow(1); }, editing, 2},
        {"submit edit",
         [&] {
             // Overwrites "one" where it stands, so the count stays at 2, unlike the submit of a
             // draft, which raised it from 1.
             fill("one", "uno");
             pane->submit();
         },
         closed, 2},
        {"row click", [&] { pane->editRow(0); }, editing, 2},
        {"trash", [&] { pane->deleteDraft(); }, closed, 1},
        {"context delete", [&] { pane->deleteRow(0); }, closed, 0},
    };
    // The checks do not stop the loop, so one wrong step can make later ones fail too; the first
    // event reported is the one to look at.
    for (const Step& s : steps) {
        s.run();
        EXPECT_EQ(state(), s.to) << s.event;
        EXPECT_EQ(stored().size(), s.storedCount) << s.event;
    }
}

TEST_F(ReplacementsTest, AFailedSaveKeepsThePanelOpenWithItsDraft)
{
    blockSettingsFile(f);
    pane->createReplacement();
    fill(QStringLiteral("brb"), QStringLiteral("be right back"));
    // Submitting a draft normally empties the fields for the next one. Here they have to stay
    // filled, or the user would lose the text along with the save.
    EXPECT_FALSE(pane->submit());
    EXPECT_TRUE(pane->showSheet());
    EXPECT_EQ(pane->draftOriginal(), "brb");
    EXPECT_EQ(pane->draftWith(), "be right back");
    EXPECT_FALSE(pane->saveError().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
}

TEST(AudioPane, TheManagersListIsBoundAndAChoiceGoesToBothPlaces)
{
    Fixture f;
    AudioPane* pane = f.window->audio();
    // The pane has to hand out the very list the device source owns. A copy would pass the row
    // count here but miss the later rebuilds.
    ASSERT_EQ(pane->devices(), &f.devices.list) << "the pane keeps a list of its own";
    QAbstractItemModel& list = *pane->devices();
    ASSERT_EQ(list.rowCount(), 2);
    // The role is looked up by name, as a QML delegate does, so the test does not depend on the
    // role's number.
    const int uniqueID = list.roleNames().key("uniqueID");
    EXPECT_EQ(list.index(1, 0).data(uniqueID).toString(), "usb-2");
    // The same devices read again leave the picker's rows alone; a new one adds its row.
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    // The spies are attached after the fixture's first load, so they count only the rebuilds
    // below. A model reset would make the picker drop its rows and build them again, even for an
    // unchanged list.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    const QList<AudioDevice> two = f.devices.control.sources;
    f.devices.rebuild(two);
    EXPECT_EQ(inserted.count(), 0);
    // The first two devices are repeated in the same order, so exactly one row is inserted and the
    // list grows from two to three.
    f.devices.rebuild(two + QList<AudioDevice>{{3, QStringLiteral("dock-3"), QStringLiteral("Dock"), 1, 48000}});
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    // The choice is stored for the next start and also passed to the device source, which gets the
    // unique id and not a row number.
    pane->chooseDevice(QStringLiteral("dock-3"));
    EXPECT_EQ(UserDefaults::current().stringValue(SettingsKey::selectedDeviceID), "dock-3");
    EXPECT_EQ(f.devices.managerChoices, QStringList{"dock-3"});
    pane->refreshDevices();
    EXPECT_EQ(f.devices.refreshes, 1);
    // The volume is held to a top of 1.0 before it is stored, so 1.7 is not kept as given.
    pane->setSoundEffectVolume(1.7);
    EXPECT_EQ(UserDefaults::current().doubleValue(SettingsKey::soundEffectVolume), 1.0);
}

TEST(AboutPane, VersionAndRows)
{
    Fixture f;
    AboutPane* about = f.window->about();
    EXPECT_EQ(about->versionText(), "v2.0");
    // The members not named here are left empty: no callbacks and no version. The pane then takes
    // the version from BundleInfo, where the fixture's window shows the one it was given.
    SettingsWindow unversioned(SettingsWindow::Services{&f.settings, &f.shortcuts, &f.devices});
    EXPECT_EQ(unversioned.about()->versionText(), QStringLiteral("v") + BundleInfo::appVersion())
        << "the project's version";
    EXPECT_FALSE(about->companyName().isEmpty());
    QList<QUrl> opened;
    // The opener records links instead of starting a browser. It holds a reference to the local
    // list, so it is taken out again before the list goes.
    UrlOpener::setOpener([&](const QUrl& url) { opened << url; });
    EXPECT_TRUE(about->openLink(about->roadmapURL()));
    // A file link is refused before it reaches the opener, so the list holds only the roadmap
    // link.
    EXPECT_FALSE(about->openLink(QStringLiteral("file:///etc/passwd")));
    UrlOpener::setOpener(nullptr);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(about->roadmapURL())});
}

TEST(ShortcutKeys, QtKeysToCombinationsAndLinuxWords)
{
    // key and modifiers are what Qt reports, and the other fields are what has to come out. A
    // letter gives its lower-case key symbol even when Shift is held, with Shift kept as a
    // modifier: Shift+Alt+K expects 'k'.
    struct Case {
        int key;
        int modifiers;
        uint32_t keysym;
        uint32_t mods;
        const char* shown;
    };
    const Case cases[] = {
        {Qt::Key_Space, Qt::AltModifier, 0x20, KeyCombo::Alt, "Alt+Space"},
        {Qt::Key_K, Qt::ShiftModifier | Qt::AltModifier, 'k', KeyCombo::Shift | KeyCombo::Alt, "Shift+Alt+K"},
        {Qt::Key_Escape, 0, 0xff1b, 0, "Esc"},
        {Qt::Key_F5, Qt::ControlModifier | Qt::MetaModifier, 0xffc2, KeyCombo::Control | KeyCombo::Super,
         "Ctrl+Super+F5"},
        {Qt::Key_1, Qt::ControlModifier, '1', KeyCombo::Control, "Ctrl+1"},
    };
    for (const Case& c : cases) {
        const auto combo = ShortcutText::keyCombo(c.key, c.modifiers);
        ASSERT_TRUE(combo) << c.shown;
        EXPECT_EQ(combo->keysym, c.keysym) << c.shown;
        EXPECT_EQ(combo->modifiers, c.mods) << c.shown;
        EXPECT_EQ(combo->description(), QString::fromLatin1(c.shown));
    }
    // A key without a counterpart gives no combination at all, so a caller has to test the result
    // before using it.
    EXPECT_FALSE(ShortcutText::keyCombo(Qt::Key_VolumeUp, 0));

    // The stored form of a recorded key reads back as the same combination.
    const QList<std::tuple<int, int, QString>> stored{
        {Qt::Key_Space, Qt::AltModifier, "Alt+space"},
        {Qt::Key_K, Qt::AltModifier | Qt::ShiftModifier, "Alt+Shift+k"},
        {Qt::Key_F5, 0, "F5"},
        {Qt::Key_7, Qt::MetaModifier | Qt::ControlModifier, "Ctrl+Super+7"},
        {Qt::Key_Return, Qt::ControlModifier, "Ctrl+Return"},
    };
    for (const auto& [key, modifiers, text] : stored) {
        const auto combo = ShortcutText::keyCombo(key, modifiers);
        ASSERT_TRUE(combo) << text.toStdString();
        EXPECT_EQ(combo->toStorageString(), text);
        // Reading the text back has to give the same key and modifiers, or a recorded shortcut
        // would change after a restart.
        EXPECT_EQ(KeyCombo::fromStorageString(text), combo) << text.toStdString();
    }
}

TEST(ConfigurationPane, ShortcutsRecordResetAndTheDesktopsRefusal)
{
    Fixture f;
    ConfigurationPane* pane = f.window->configuration();
    // These are the two defaults that setupShortcuts has put in place, and the ones a reset
    // returns to.
    EXPECT_EQ(pane->shortcutDescriptions().value("toggleRecording").toString(), "Alt+Space");
    EXPECT_EQ(pane->shortcutDescriptions().value("changeMode").toString(), "Shift+Alt+K");
    QSignalSpy changed(pane, &ConfigurationPane::shortcutsChanged);
    // Another program holds Ctrl+Alt+D.
    const KeyCombo held{'d', KeyCombo::Control | KeyCombo::Alt};
    // Added before the recording, because the desktop is asked for the key when it is recorded.
    f.desktop.refused << held;
    pane->recordShortcut(QStringLiteral("toggleRecording"), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    // A refused key is kept as the user's choice but is not active. The settings pane shows the
    // choice with its problem, while the menu text follows only what is in force.
    EXPECT_EQ(f.registrar.shortcut(KeyboardManager::toggleRecording), held) << "stored";
    EXPECT_EQ(pane->shortcutDescriptions().value("toggleRecording").toString(), "Ctrl+Alt+D");
    EXPECT_TRUE(f.keyboard.toggleShortcutDescription().isEmpty()) << "menus show no key that is not in force";
    EXPECT_TRUE(pane->shortcutProblems().value("toggleRecording").toString().contains("Ctrl+Alt+D"));
    EXPECT_FALSE(f.registrar.isActive(KeyboardManager::toggleRecording));
    // Another one that can be grabbed takes effect at once.
    pane->recordShortcut(QStringLiteral("toggleRecording"), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(pane->shortcutProblems().value("toggleRecording").toString().isEmpty());
    EXPECT_TRUE(f.registrar.isActive(KeyboardManager::toggleRecording));
    EXPECT_TRUE(f.desktop.isGrabbed(KeyCombo{'r', KeyCombo::Control | KeyCombo::Alt}));
    // At least one signal for each of the two recordings; a recording may send more.
    EXPECT_GE(changed.count(), 2);
    // Reset sets only that row's shortcut.
    pane->resetShortcut(QStringLiteral("changeMode"));
    EXPECT_EQ(pane->shortcutDescriptions().value("toggleRecording").toString(), "Ctrl+Alt+R");
    pane->resetShortcut(QStringLiteral("toggleRecording"));
    EXPECT_EQ(pane->shortcutDescriptions().value("toggleRecording").toString(), "Alt+Space");
    // Clearing is not a reset: the shortcut stays empty and the default Shift+Alt+K does not come
    // back.
    pane->clearShortcut(QStringLiteral("changeMode"));
    EXPECT_FALSE(f.registrar.shortcut(KeyboardManager::changeMode));
    EXPECT_EQ(pane->shortcutDescriptions().value("changeMode").toString(), "");
}

TEST(ConfigurationPane, SwitchesAndTheirSideEffects)
{
    Fixture f;
    ConfigurationPane* pane = f.window->configuration();
    // Lies below the temporary folder that the fixture set as XDG_CONFIG_HOME, so no real login
    // item is touched.
    const QString entry = QDir(f.config.path()).filePath(QStringLiteral("autostart/sayloft.desktop"));
    pane->setBool(QStringLiteral("launchOnLogin"), true);
    EXPECT_TRUE(QFileInfo::exists(entry));
    EXPECT_TRUE(LaunchOnLogin::isEnabled());
    pane->setBool(QStringLiteral("launchOnLogin"), false);
    EXPECT_FALSE(LaunchOnLogin::isEnabled()) << "switching off removes the login item";
    EXPECT_FALSE(UserDefaults::current().boolValue(SettingsKey::launchOnLogin));

    QSignalSpy tracking(&Notifications::hub(), &Notifications::toggleErrorTracking);
    // Records what the setting holds at the moment the notification arrives. If it were posted
    // before storing, each entry would be the old value instead of the new one.
    QList<bool> seen;
    // Ends the connection when it goes out of scope. It is declared after the list, so it is
    // destroyed first and no later notification can reach the list.
    QObject context;
    QObject::connect(&Notifications::hub(), &Notifications::toggleErrorTracking, &context,
                     [&] { seen << UserDefaults::current().boolValue(SettingsKey::errorLoggingEnabled); });
    pane->setBool(QStringLiteral("errorLoggingEnabled"), true);
    pane->setBool(QStringLiteral("errorLoggingEnabled"), false);
    EXPECT_EQ(tracking.count(), 2);
    EXPECT_EQ(seen, (QList<bool>{true, false})) << "stored before it is posted";

    QSignalSpy menubar(&Notifications::hub(), &Notifications::menubarConfigurationChange);
    pane->setBool(QStringLiteral("menubarClickStartsRecording"), true);
    pane->setBool(QStringLiteral("menubarClickStartsRecording"), false);
    EXPECT_EQ(menubar.count(), 2);

    // This switch changes which modes apply, so it asks for one reload through the window's
    // callback.
    pane->setBool(QStringLiteral("loftModeEnabled"), true);
    EXPECT_EQ(f.modeReloads, 1);

    // The closing switch depends on the recording view, so the view has to be off first for the
    // attempt to be ignored.
    pane->setBool(QStringLiteral("recordingViewEnabled"), false);
    pane->setBool(QStringLiteral("closeRecordingViewEnabled"), true);
    EXPECT_FALSE(UserDefaults::current().boolValue(SettingsKey::closeRecordingViewEnabled)) << "not changeable";
    // An unknown name is dropped without adding a key to the stored defaults.
    pane->setBool(QStringLiteral("noSuchKey"), true);
    EXPECT_FALSE(UserDefaults::current().contains(QStringLiteral("noSuchKey")));
}

TEST(ConfigurationPane, MovingIntoAFolderThatHoldsOneReadsItsSettingsFirst)
{
    Fixture f;
    ConfigurationPane* pane = f.window->configuration();
    // Gives the present folder a word of its own, so the vocabulary after the move shows which
    // file was read.
    f.settings.save({QStringLiteral("current")}, {});
    testsupport::TempFolder other;
    // The user picks the parent folder, and the application's own folder is the "sayloft" below
    // it.
    const QString otherSettings = QDir(other.path()).filePath(QStringLiteral("sayloft/settings/settings.json"));
    QDir().mkpath(QFileInfo(otherSettings).path());
    QFile file(otherSettings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"replacements": [], "vocabulary": ["theirs"]})");
    file.close();

    EXPECT_TRUE(pane->holdsAppFolder(other.path()));
    EXPECT_TRUE(pane->moveConfirmationMessage(other.path()).contains("already holds a sayloft folder"));
    // A folder that does not exist holds nothing, so the message leaves out the sentence about an
    // existing folder.
    EXPECT_FALSE(pane->moveConfirmationMessage(f.appLocation->path() + "/none").contains("already"));
    QSignalSpy folderChanged(pane, &ConfigurationPane::appFolderChanged);
    ASSERT_TRUE(pane->moveAppFolder(other.path()));
    EXPECT_EQ(pane->appFolderPath(), QDir(other.path()).filePath("sayloft"));
    EXPECT_EQ(f.settings.activeSettings().vocabulary, QStringList{"theirs"}) << "read from the new folder";
    // The new folder brings its own modes and settings, so one move asks for one mode reload and
    // one folder switch.
    EXPECT_EQ(f.modeReloads, 1);
    EXPECT_EQ(f.folderSwitches, 1);
    EXPECT_GE(folderChanged.count(), 1);
    // Nothing was written over the folder's own settings, and the old folder stays whole.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Had the current settings been saved before the new ones were read, "current" would stand
    // here in place of "theirs".
    EXPECT_TRUE(file.readAll().contains("theirs"));
    EXPECT_TRUE(QFileInfo::exists(QDir(f.appFolder()).filePath("settings/settings.json")));
}

TEST(ConfigurationPane, AFailedMoveKeepsEverythingAndSaysWhy)
{
    Fixture f;
    ConfigurationPane* pane = f.window->configuration();
    testsupport::TempFolder other;
    // A folder cannot be made below a plain file, whatever rights the user has, so the move fails
    // on every machine.
    const QString notAFolder = other.filePath(QStringLiteral("plain-file"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString before = pane->appFolderPath();
    EXPECT_FALSE(pane->moveAppFolder(notAFolder + QStringLiteral("/inside")));
    EXPECT_FALSE(pane->folderMoveError().isEmpty());
    EXPECT_EQ(pane->appFolderPath(), before);
    EXPECT_EQ(f.folderSwitches, 0);
    // The error remains until it is cleared, so the pane can show it for as long as the alert is
    // open.
    pane->clearFolderMoveError();
    EXPECT_TRUE(pane->folderMoveError().isEmpty());
}

} // namespace
