// The view models of the modes tab over a real mode manager and model manager in private
// folders: the editor's rules, the prompt page, the activation block, the Loft Mode
// editor, creating a mode from a template, and the download view.
#include "FakeDownloads.h"
#include "ModesTestSupport.h"
#include "ui/modes/LoftModeEditViewModel.h"
#include "ui/modes/ModeEditViewModel.h"
#include "ui/modes/ModelDownloadViewModel.h"
#include "ui/modes/ModesListViewModel.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

const QString nova2 = QStringLiteral("qz-deepgram-nova-2");

// Fixture for the mode editor: a ModeEditViewModel over the managers from ModesFixture. writes
// counts the saved signals, which lets a test check how often a change reached the file and not
// just what ended up in it.
class Editor : public ModesFixture {
protected:
    void SetUp() override
    {
        ModesFixture::SetUp();
        vm = std::make_unique<ModeEditViewModel>();
        vm->setModeManager(manager.get());
        vm->setModelManager(models.get());
        // A short delay, so the test that waits for the saved mark to hide itself finishes
        // quickly.
        vm->setSavedIndicatorDelay(60);
        QObject::connect(vm.get(), &ModeEditViewModel::saved, vm.get(), [this] { ++writes; });
    }
    void TearDown() override
    {
        // The view model was given raw pointers to the managers, so it goes before the base
        // fixture is torn down.
        vm.reset();
        ModesFixture::TearDown();
    }
    // Stores mode, then opens the editor on it as listed.
    void openOn(const Mode& mode)
    {
        // A failed ASSERT here leaves openOn but not the calling test, which then runs on with
        // whatever the editor holds.
        ASSERT_TRUE(manager->saveMode(mode).ok());
        ASSERT_TRUE(vm->open(mode.key));
        // Reset after opening, so that the counts in the tests cover just the changes they make
        // themselves.
        writes = 0;
    }
    // Reads the mode back through the manager, past the view model. A mode that cannot be read
    // comes back as a default Mode, so the comparison fails instead of throwing.
    Mode stored(const QString& key) { return manager->readMode(key).value_or(Mode()); }

    std::unique_ptr<ModeEditViewModel> vm;
    int writes = 0;
};

// The starting mode of most editor tests. Its key is fixed, so it is stored as work.json, the file
// that several tests remove or replace.
Mode start(const char* voice, const char* language, bool realtime = false, bool translate = false)
{
    Mode m;
    m.key = "work";
    m.name = "Work";
    m.version = 2;
    m.voiceModelID = voice;
    m.language = language;
    m.realtimeOutput = realtime;
    m.translateToEnglish = translate;
    return m;
}

} // namespace

TEST_F(Editor, VoiceModelLanguageAndRealtimeRules)
{
    // One row: the mode to open, one user change, then the expected state of the view model.
    // writes is the number of saved signals that single change may cause, including those for
    // settings it drags along.
    struct Case {
        const char* name;
        Mode mode;
        std::function<void(ModeEditViewModel&)> change;
        const char* voice;
        const char* language;
        bool realtime;
        bool translate;
        int writes;
    };
    // One choice can force others. Choosing "en" on "small" with "de" and translation on must end
    // at "small.en", "en" and translation off, in two writes. Leaving Nova 2 with "multi" for
    // "small" ends at "small.en" and "en" in three writes, while "nl-BE" to "large" keeps the
    // chosen model and takes two.
    const QList<Case> cases{
        {"English picks the English variant", start("small", "de", false, true),
         [](auto& v) { v.languageChanged("en"); }, "small.en", "en", false, false, 2},
        {"German goes back to the multilingual model", start("small.en", "en"),
         [](auto& v) { v.languageChanged("de"); }, "small", "de", false, false, 2},
        {"large stays for English", start("large", "de"), [](auto& v) { v.languageChanged("en"); }, "large", "en",
         false, false, 1},
        {"large-distil stays for English", start("large-distil", "fr"), [](auto& v) { v.languageChanged("en"); },
         "large-distil", "en", false, false, 1},
        {"an English-only model sets English and turns translation off", start("small", "de", false, true),
         [](auto& v) { v.voiceModelChanged("small.en"); }, "small.en", "en", false, false, 2},
        {"Nova 2 with a language it lacks sets English", start("small", "auto"),
         [](auto& v) { v.voiceModelChanged(nova2); }, "qz-deepgram-nova-2", "en", false, false, 2},
        {"Nova 2 keeps a realtime language", start("small", "de"), [](auto& v) { v.voiceModelChanged(nova2); },
         "qz-deepgram-nova-2", "de", false, false, 1},
        {"leaving Nova 2 turns realtime off", start("qz-deepgram-nova-2", "de", true),
         [](auto& v) { v.voiceModelChanged("medium"); }, "medium", "de", false, false, 1},
        {"leaving Nova 2 with a live-only language sets English", start("qz-deepgram-nova-2", "multi"),
         [](auto& v) { v.voiceModelChanged("small"); }, "small.en", "en", false, false, 3},
        {"leaving Nova 2 with a regional live code sets English", start("qz-deepgram-nova-2", "nl-BE"),
         [](auto& v) { v.voiceModelChanged("large"); }, "large", "en", false, false, 2},
        {"realtime cannot be switched on for a local model", start("small", "de"),
         [](auto& v) { v.realtimeChanged(true); }, "small", "de", false, false, 1},
        {"realtime can be switched on for Nova 2", start("qz-deepgram-nova-2", "de"),
         [](auto& v) { v.realtimeChanged(true); }, "qz-deepgram-nova-2", "de", true, false, 1},
        {"an unknown voice model is kept and not written", start("small", "de"),
         [](auto& v) { v.voiceModelChanged("no-such-model"); }, "no-such-model", "de", false, false, 0},
        {"a language for an unknown voice model is written", start("no-such-model", "de"),
         [](auto& v) { v.languageChanged("fr"); }, "no-such-model", "fr", false, false, 1},
    };
    for (const Case& c : cases) {
        // The cases share the key "work", so the file of the previous case is removed before the
        // next mode is stored.
        QFile::remove(modePath("work.json"));
        openOn(c.mode);
        // Created after openOn, so messages logged while opening are left out. The last row opens
        // a mode with an unknown model and expects no message from the language change.
        testsupport::LogCapture log(QtCriticalMsg);
        c.change(*vm);
        EXPECT_EQ(vm->voiceModelID(), c.voice) << c.name;
        EXPECT_EQ(vm->language(), c.language) << c.name;
        EXPECT_EQ(vm->realtimeOutput(), c.realtime) << c.name;
        EXPECT_EQ(vm->translateToEnglish(), c.translate) << c.name;
        EXPECT_EQ(writes, c.writes) << c.name;
        EXPECT_EQ(vm->showSavedIndicator(), c.writes > 0) << c.name;
        // The message belongs to choosing an unknown model, the row with no writes. The last row
        // has the same model id but one write, hence the second half of the condition.
        EXPECT_EQ(log.contains("Voice model was not found. Something is really wrong!"),
                  QString(c.voice) == "no-such-model" && c.writes == 0)
            << c.name;
        // After a write the file must match the view model in full. Without one it must still hold
        // the starting mode, although the view model already shows the unknown id.
        if (c.writes > 0)
            EXPECT_EQ(stored("work"), vm->mode()) << c.name;
        else
            EXPECT_EQ(stored("work"), c.mode) << c.name;
    }
}

TEST_F(Editor, LanguageChoicesFollowTheVoiceModel)
{
    openOn(start("small", "de"));
    // The length of the list for "small" serves as the yardstick, so the test does not depend on
    // an exact number of languages.
    const int all = vm->languages()->count();
    vm->voiceModelChanged(nova2);
    EXPECT_LT(vm->languages()->count(), all);
    EXPECT_TRUE(vm->languages()->containsID("nl-BE"));
    // Fails if translation is disabled while the language is not English. Nova 2 keeps "de" here,
    // so in effect translation has to be enabled until the next step picks "en".
    EXPECT_FALSE(vm->translateEnabled() == false && vm->language() != "en");
    vm->languageChanged("en");
    EXPECT_FALSE(vm->translateEnabled());
}

TEST_F(Editor, NameIsWrittenFromTheSecondCharacter)
{
    openOn(start("small", "en"));
    // Neither the empty name nor the single character reaches the file, which keeps "Work" while
    // the user is still typing.
    vm->nameChanged("");
    vm->nameChanged("W");
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(vm->showSavedIndicator());
    EXPECT_EQ(stored("work").name, "Work");
    vm->nameChanged("Wr");
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(stored("work").name, "Wr");
}

TEST_F(Editor, SavedShowsOnlyAfterASuccessfulWrite)
{
    openOn(start("small", "en"));
    vm->toggleChanged("diarize", true);
    EXPECT_TRUE(vm->showSavedIndicator());
    EXPECT_TRUE(vm->saveError().isEmpty());
    EXPECT_TRUE(testsupport::waitFor([&] { return !vm->showSavedIndicator(); }, 2s)); // the mark hides itself

    // The file's place is taken by a folder: the write fails.
    QFile::remove(modePath("work.json"));
    QDir().mkpath(modePath("work.json"));
    vm->toggleChanged("useSystemAudio", true);
    EXPECT_FALSE(vm->showSavedIndicator());
    EXPECT_FALSE(vm->saveError().isEmpty());
    // Still the one write from "diarize": a failed write emits no saved signal.
    EXPECT_EQ(writes, 1);
    vm->promptChanged("x");
    EXPECT_FALSE(vm->showSavedIndicator());

    // rmdir removes empty folders only, which is enough because the failed writes put nothing
    // inside.
    QDir().rmdir(modePath("work.json"));
    vm->promptChanged("xy");
    EXPECT_TRUE(vm->showSavedIndicator());
    EXPECT_TRUE(vm->saveError().isEmpty());
    // This toggle was set while writing failed. The view model kept it, and the next successful
    // write stored it along with the prompt.
    EXPECT_TRUE(stored("work").useSystemAudio);
}

TEST_F(Editor, LanguageModelCheckWaitsForTheScan)
{
    // A local language model whose file arrived after the model manager's last scan.
    Mode mode = start("small", "en");
    mode.languageModelEnabled = true;
    mode.languageModelID = Model::phi2().id;
    touchModel(Model::phi2().fileName());
    std::function<void()> finishScan;
    // Stands in for the scan and merely keeps the callback, so the test decides when the scan
    // ends. Until finishScan() runs, the editor is in the state of a scan still under way.
    vm->setDownloadScan([&](QObject*, std::function<void()> done) {
        finishScan = [this, done] {
            // The manager has to know the new file before done() lets the editor go on. In the
            // other order the check could take the model for missing and replace it.
            models->refreshDownloadState();
            done();
        };
    });
    openOn(mode);
    ASSERT_FALSE(vm->scanFinished());
    // Asked for during the scan, the check must not act yet: the manager does not know the file,
    // and replacing the id now would lose the user's choice.
    vm->validateLanguageModel(); // the model row came into view
    EXPECT_EQ(vm->languageModelID(), Model::phi2().id);
    EXPECT_EQ(writes, 0);
    finishScan();
    EXPECT_TRUE(vm->scanFinished());
    EXPECT_EQ(vm->languageModelID(), Model::phi2().id); // on disk: kept
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(vm->languageModels()->containsID(Model::phi2().id));

    // A stored id that is offered by nobody is replaced by the first offered model.
    QFile::remove(modePath("work.json"));
    mode.key = "other";
    mode.languageModelID = "gone-model";
    // An empty function takes the held scan away, so the check below acts at once instead of
    // waiting for another finishScan().
    vm->setDownloadScan({});
    openOn(mode);
    vm->validateLanguageModel();
    EXPECT_EQ(vm->languageModelID(), models->availableLanguageModels(true).first().id);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(stored("other").languageModelID, vm->languageModelID());
}

TEST_F(Editor, LanguageModelSwitchAndModelsTab)
{
    openOn(start("small", "en"));
    vm->languageModelEnabledChanged(true); // cloud models are always offered
    EXPECT_FALSE(vm->showDownloadModelsAlert());
    EXPECT_TRUE(stored("work").languageModelEnabled);
    QSignalSpy requested(vm.get(), &ModeEditViewModel::modelsTabRequested);
    vm->showModelsTab(false);
    vm->showModelsTab(true);
    // ASSERT and not EXPECT, because the next lines index into the spy's list. Each entry holds
    // the arguments of one emission, here the flag passed to showModelsTab.
    ASSERT_EQ(requested.size(), 2);
    EXPECT_FALSE(requested[0][0].toBool());
    EXPECT_TRUE(requested[1][0].toBool());
}

TEST_F(Editor, BackLeavesThePromptPageFirstAndDeleteRemovesTheMode)
{
    // A second mode makes deletion possible, and it is the one that has to become active once the
    // active mode "work" is deleted.
    ASSERT_TRUE(manager->saveMode(named("other")).ok());
    openOn(start("small", "en"));
    manager->setActiveMode("work", false);
    EXPECT_TRUE(vm->canDelete());
    QSignalSpy back(vm.get(), &ModeEditViewModel::navigateBack);
    QSignalSpy deleted(vm.get(), &ModeEditViewModel::deleted);
    vm->setShowPromptEditView(true);
    // The first back() only closes the prompt page and emits nothing. The second finds no page
    // open and leaves the editor.
    vm->back();
    EXPECT_FALSE(vm->showPromptEditView());
    EXPECT_EQ(back.count(), 0);
    vm->back();
    EXPECT_EQ(back.count(), 1);
    vm->deleteConfirmed();
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_FALSE(QFile::exists(modePath("work.json")));
    EXPECT_EQ(manager->activeModeKey(), "other");
}

TEST_F(Editor, OneModeCannotBeDeleted)
{
    // "work" is the sole stored mode here, unlike in the test above, where "other" stands beside
    // it.
    openOn(start("small", "en"));
    EXPECT_FALSE(vm->canDelete());
}

TEST_F(Editor, PromptPageExamples)
{
    openOn(start("small", "en"));
    // New examples live in the view model until some other change is written. The input change
    // below is that write, and it takes both examples to the file, the still empty one included.
    vm->addExample();
    vm->addExample();
    EXPECT_EQ(writes, 0); // added, not written
    ASSERT_EQ(vm->mode().promptExamples.size(), 2);
    const QUuid first = vm->mode().promptExamples[0].id, second = vm->mode().promptExamples[1].id;
    EXPECT_NE(first, second);
    vm->exampleInputChanged(second.toString(), "lower");
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(stored("work").promptExamples.size(), 2);

    // The copy goes to the front with an id of its own, giving the order copy, first, second. Like
    // adding, duplicating writes nothing, so the count stays at one.
    vm->duplicateExample(second.toString());
    const QList<PromptExample> after = vm->mode().promptExamples;
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0].input, "lower");
    EXPECT_NE(after[0].id, second);
    EXPECT_EQ(after[2].id, second);
    EXPECT_EQ(writes, 1);

    vm->deleteExample(after[0].idText());
    EXPECT_EQ(writes, 2);
    // The copy is gone, the copied card stays where it was (the file reader gives fresh ids).
    ASSERT_EQ(vm->mode().promptExamples.size(), 2);
    EXPECT_EQ(vm->mode().promptExamples[0].id, first);
    EXPECT_EQ(vm->mode().promptExamples[1].id, second);
    const QList<PromptExample> left = stored("work").promptExamples;
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].input, "");
    EXPECT_EQ(left[1].input, "lower");

    // Three keystrokes, three writes.
    vm->promptChanged("a");
    vm->promptChanged("ab");
    vm->promptChanged("abc");
    // One write for the input, one for the deletion and three for the prompt.
    EXPECT_EQ(writes, 5);
    EXPECT_EQ(stored("work").prompt, "abc");
}

TEST(PromptExamplePreview, CutsAtFiftyGraphemes)
{
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA"); // one grapheme, four UTF-16 units
    const QString e = QString::fromUtf8("e\u0301"); // e and a combining accent
    // The cut is plain: no ellipsis is added to the fifty characters.
    EXPECT_EQ(PromptExampleListModel::preview(QString(60, 'a')), QString(50, 'a'));
    // Counting UTF-16 units would fail here: fifty units are twelve and a half flags, so the cut
    // would fall inside the thirteenth. By graphemes, 204 units become 200.
    EXPECT_EQ(PromptExampleListModel::preview(flag.repeated(51)), flag.repeated(50));
    // Fifty accented letters take 100 units and "x" is the 51st grapheme. It is dropped, and the
    // last letter keeps its accent.
    EXPECT_EQ(PromptExampleListModel::preview(e.repeated(50) + "x"), e.repeated(50));
    EXPECT_EQ(PromptExampleListModel::preview("short"), "short");
    EXPECT_EQ(PromptExampleListModel::preview(""), "");
}

TEST_F(Editor, ActivationEntries)
{
    openOn(start("small", "en"));
    // Sites are trimmed and put in lower case before they are stored. That is also why
    // "EXAMPLE.com" below counts as a duplicate and is refused.
    EXPECT_TRUE(vm->addSite("  Example.COM "));
    EXPECT_EQ(stored("work").activationSites, QStringList{"example.com"});
    EXPECT_FALSE(vm->addSite(""));
    EXPECT_FALSE(vm->addSite("   "));
    EXPECT_FALSE(vm->addSite("EXAMPLE.com"));
    EXPECT_FALSE(vm->activationMessage().isEmpty());
    EXPECT_EQ(writes, 1);
    // An accepted site clears the message left by the refused one. This is the second write; the
    // three refusals caused none.
    EXPECT_TRUE(vm->addSite("mail"));
    EXPECT_TRUE(vm->activationMessage().isEmpty());

    // Of these three calls only the first writes, bringing the count to three: the empty name and
    // the repeated one are ignored.
    vm->addApp("mail");
    vm->addApp("");
    vm->addApp("mail");
    EXPECT_EQ(stored("work").activationApps, QStringList{"mail"}) << "an application is listed once";
    EXPECT_EQ(writes, 3);
    // "mail" is listed both as a site and as an application. One call removes it from both lists,
    // in a single write.
    vm->removeEntry("mail");
    EXPECT_EQ(writes, 4);
    const Mode m = stored("work");
    EXPECT_TRUE(m.activationApps.isEmpty());
    EXPECT_EQ(m.activationSites, QStringList{"example.com"});
}

TEST_F(Editor, ApplicationPickerListsTheDesktopEntries)
{
    testsupport::TempFolder folder;
    for (const char* name : {"Zed", "Mail", "abc"}) {
        // The file is closed when it goes out of scope at the end of each round, so its text is on
        // disk before the applications are loaded.
        QFile file(folder.filePath(QString(name).toLower() + "app.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\n");
    }
    openOn(start("small", "en"));
    vm->setApplicationFolders({folder.path()});
    vm->loadApplications();
    QStringList names;
    for (const Choice& c : vm->applications()->choices())
        names << c.name;
    // The order is neither that of creation nor alphabetical without regard to case: capitals sort
    // before small letters, so "abc" comes after "Zed".
    EXPECT_EQ(names, (QStringList{"Mail", "Zed", "abc"}));
    EXPECT_EQ(writes, 0); // listing adds nothing

    testsupport::TempFolder empty;
    vm->setApplicationFolders({empty.path()});
    // Loading again replaces the list, so the three earlier entries must be gone.
    vm->loadApplications();
    EXPECT_EQ(vm->applications()->count(), 0);
    EXPECT_EQ(writes, 0);
}

// --- the Loft Mode editor

class LoftEditor : public ModesFixture {
protected:
    void SetUp() override
    {
        ModesFixture::SetUp();
        // Set before the view model is created, so it finds Loft Mode switched on from the start.
        UserDefaults::current().setValue(SettingsKey::loftModeEnabled, true);
        vm = std::make_unique<LoftModeEditViewModel>();
        vm->setModeManager(manager.get());
        vm->setModelManager(models.get());
    }
    void TearDown() override
    {
        vm.reset();
        ModesFixture::TearDown();
    }
    // The Loft Mode choices are kept in the user defaults and not in a mode file, so these tests
    // read their results from there.
    QString setting(const char* key) { return UserDefaults::current().stringValue(key); }
    std::unique_ptr<LoftModeEditViewModel> vm;
};

TEST_F(LoftEditor, LanguageRuleUsesTheLoftModesOwnVoiceModel)
{
    // The active mode is another one with a multilingual model.
    Mode other = named("other");
    other.voiceModelID = "small";
    ASSERT_TRUE(manager->saveMode(other).ok());
    manager->setActiveMode("other", false);
    // The first two rows tell the right rule from the wrong one. With "small.en" for Loft Mode and
    // "small" active, "de" must become "en"; a rule reading the active mode would keep "de". The
    // second row swaps the models, and "de" must stay.
    const struct {
        const char* loftVoice;
        const char* activeVoice;
        const char* chosen;
        const char* stored;
    } cases[] = {
        {"small.en", "small", "de", "en"},
        {"small", "small.en", "de", "de"},
        {"small.en", "small.en", "en", "en"},
        {"qz-deepgram-nova-2", "small", "nl-BE", "nl-BE"},
    };
    for (const auto& c : cases) {
        other.voiceModelID = c.activeVoice;
        ASSERT_TRUE(manager->saveMode(other).ok());
        UserDefaults::current().setValue(SettingsKey::loftModeVoiceModelID, QString(c.loftVoice));
        // Reset after the active mode is saved, so that only the language change counts. Even
        // where "de" is corrected to "en", one update is expected.
        activeUpdates = 0;
        vm->languageChanged(c.chosen);
        EXPECT_EQ(setting(SettingsKey::loftModeLanguage), c.stored) << c.loftVoice << " " << c.chosen;
        EXPECT_EQ(activeUpdates, 1) << "reloaded once";
    }
}

TEST_F(LoftEditor, VoiceModelChoiceNarrowsLanguagesAndReloads)
{
    UserDefaults::current().setValue(SettingsKey::loftModeLanguage, QString("fr"));
    const int all = vm->languages()->count();
    activeUpdates = 0;
    vm->voiceModelChanged(nova2);
    EXPECT_EQ(setting(SettingsKey::loftModeVoiceModelID), nova2);
    EXPECT_LT(vm->languages()->count(), all);
    // The voice model change alone leaves the stored language as it was, although the list of
    // languages got shorter.
    EXPECT_EQ(setting(SettingsKey::loftModeLanguage), "fr"); // unchanged
    EXPECT_EQ(activeUpdates, 1);
}

TEST_F(LoftEditor, StoredModelsAreReplacedOnlyAfterTheScan)
{
    UserDefaults::current().setValue(SettingsKey::loftModeVoiceModelID, QString("medium"));
    UserDefaults::current().setValue(SettingsKey::loftModeLanguageModelID, Model::phi2().id);
    touchModel(Model::medium().fileName()); // on disk, not scanned yet
    touchModel(Model::phi2().fileName());
    std::function<void()> finishScan;
    // The same held scan as in the editor test: the manager is refreshed first, then the view
    // model is told.
    vm->setDownloadScan([&](QObject*, std::function<void()> done) {
        finishScan = [this, done] {
            models->refreshDownloadState();
            done();
        };
    });
    vm->open();
    // Both checks come while the scan is pending and must leave the stored ids alone, since the
    // manager has not seen either file yet.
    vm->validateVoiceModel();
    vm->validateLanguageModel();
    EXPECT_EQ(setting(SettingsKey::loftModeVoiceModelID), "medium");
    finishScan();
    EXPECT_EQ(setting(SettingsKey::loftModeVoiceModelID), "medium");
    EXPECT_EQ(setting(SettingsKey::loftModeLanguageModelID), Model::phi2().id);

    // Gone from disk and from every list: the first offered model.
    UserDefaults::current().setValue(SettingsKey::loftModeVoiceModelID, QString("gone"));
    UserDefaults::current().setValue(SettingsKey::loftModeLanguageModelID, QString("gone-too"));
    // Without a scan to wait for, the two checks below replace the missing ids right away.
    vm->setDownloadScan({});
    vm->open();
    vm->validateVoiceModel();
    vm->validateLanguageModel();
    EXPECT_EQ(setting(SettingsKey::loftModeVoiceModelID), models->availableVoiceModels(true).first().id);
    EXPECT_EQ(setting(SettingsKey::loftModeLanguageModelID), models->availableLanguageModels(true).first().id);
}

// --- creating a mode from a template

TEST_F(ModesFixture, CreateFromTemplateOpensTheNewModeWithoutActivatingIt)
{
    ASSERT_TRUE(manager->saveMode(named("a")).ok());
    manager->setActiveMode("a", false);
    ModesListViewModel list;
    list.setModeManager(manager.get());
    list.setModelManager(models.get());
    EXPECT_EQ(list.title(), "Modes");
    list.setShowCreateModeSheet(true);
    // An unknown template is refused and the sheet stays open, so the user can pick another.
    EXPECT_FALSE(list.submitTemplate("no-such-template"));
    EXPECT_TRUE(list.showCreateModeSheet());

    ASSERT_TRUE(list.submitTemplate("messages"));
    EXPECT_FALSE(list.showCreateModeSheet());
    EXPECT_EQ(list.selectedModeKey(), "messages");
    EXPECT_EQ(list.title(), "Messages");
    EXPECT_FALSE(list.selectedIsLoft());
    const Mode created = manager->readMode("messages").value();
    EXPECT_TRUE(created.languageModelEnabled);
    // The template asks for a language model, and the new mode gets the first one on offer.
    EXPECT_EQ(created.languageModelID, models->availableLanguageModels(true).first().id);
    EXPECT_EQ(manager->activeModeKey(), "a");

    // A second one gets a key of its own.
    ASSERT_TRUE(list.submitTemplate("messages"));
    EXPECT_NE(list.selectedModeKey(), "messages");
    EXPECT_TRUE(list.selectedModeKey().startsWith("messages-"));

    list.clearSelection();
    list.select(ModeManager::loftModeKey());
    EXPECT_TRUE(list.selectedIsLoft());
}

TEST_F(ModesFixture, CreateFromTemplateWithAFailingStoreOpensNoEditor)
{
    ModesListViewModel list;
    list.setModeManager(manager.get());
    list.setModelManager(models.get());
    // The modes folder is a file: nothing can be written in it.
    QDir(modesFolder).removeRecursively();
    // A plain file now has the path of the folder, so storing the new mode must fail. The sheet
    // then stays open with an error, and no mode is selected.
    writeFileAt(modesFolder, "not a folder");
    list.setShowCreateModeSheet(true);
    EXPECT_FALSE(list.submitTemplate("messages"));
    EXPECT_TRUE(list.selectedModeKey().isEmpty());
    EXPECT_FALSE(list.createError().isEmpty());
    EXPECT_TRUE(list.showCreateModeSheet());
    // Puts a real folder back in place of the file, so the fixture ends with the layout it set up.
    QFile::remove(modesFolder);
    QDir().mkpath(modesFolder);
}

// --- the download view

TEST(ModelDownloadView, FacesAndTaps)
{
    // Declared before the view model, which holds a pointer to it, and therefore destroyed after
    // it.
    FakeDownloads downloads(Model::small());
    ModelDownloadViewModel vm;
    vm.setSource(&downloads);
    vm.setModelID(Model::small().id);
    EXPECT_EQ(vm.title(), "Download " + Model::small().name + " model");
    EXPECT_TRUE(vm.message().startsWith("Your mode has the " + Model::small().name + " model selected"));
    EXPECT_EQ(vm.modelSize(), Model::small().size);
    QSignalSpy changed(&vm, &ModelDownloadViewModel::progressChanged);
    // Progress decides both the face and what a tap does. 0.999 is still a running download that a
    // tap cancels; at 1.0 a tap makes no call, so the joined list is empty.
    const struct {
        double progress;
        ModelDownloadViewModel::Face face;
        const char* symbol;
        const char* tap;
    } cases[] = {
        {0.0, ModelDownloadViewModel::Face::download, "arrow.down.circle.fill", "download small"},
        {0.5, ModelDownloadViewModel::Face::stop, "stop.circle", "cancel small"},
        {0.999, ModelDownloadViewModel::Face::stop, "stop.circle", "cancel small"},
        {1.0, ModelDownloadViewModel::Face::complete, "checkmark.circle", ""},
    };
    for (const auto& c : cases) {
        downloads.calls.clear();
        downloads.set(c.progress);
        EXPECT_EQ(vm.face(), c.face) << c.progress;
        EXPECT_EQ(vm.symbol(), c.symbol) << c.progress;
        vm.tap();
        EXPECT_EQ(downloads.calls.join(","), c.tap) << c.progress;
    }
    // The fake emits on each set(), even for the first 0.0 that changes nothing, so four rows give
    // at least four signals. More are allowed.
    EXPECT_GE(changed.count(), 4);
}

TEST_F(ModesFixture, DownloadViewOverTheModelManager)
{
    touchModel(Model::tiny().fileName());
    // The manager learns of the new file through this refresh; the face below depends on it.
    models->refreshDownloadState();
    ModelDownloadViewModel vm;
    vm.setModelManager(models.get());
    vm.setModelID(Model::tiny().id);
    EXPECT_EQ(vm.face(), ModelDownloadViewModel::Face::complete);
    // Pointing the same view model at a model with no file must change the face with no further
    // call.
    vm.setModelID(Model::base().id);
    EXPECT_EQ(vm.face(), ModelDownloadViewModel::Face::download);
}
