// The flow's counter and the pages' rules, against the real managers over private folders,
// an in-memory sound server, a fake desktop and a loopback download host.
#include "DownloadServer.h"
#include "OnboardingTestSupport.h"

#include "ui/kit/UrlOpener.h"
#include "ui/onboarding/OnboardingFlow.h"
#include "ui/onboarding/OnboardingPages.h"

#include <QSignalSpy>

using namespace onboardingtest;
using namespace std::chrono_literals;

namespace {

// Checks the flow's counter and the page models without QML, calling the slots a button would
// call. Pages report through a completed signal, which the tests count with spies, and write
// through the mode manager or UserDefaults, which the tests read back. Notifications reach the
// pages over one shared hub, so pages and counters from an earlier step must be gone before the
// next. Timed rules are checked by spinning the event loop short of the limit and then past it.
bool completedOnboarding()
{
    return UserDefaults::current().boolValue(QString::fromLatin1(SettingsKey::completedOnboarding));
}

// Counts the mode writes (saveMode posts modeStateUpdated).
struct ModeWrites {
    ModeWrites()
    {
        // The connection belongs to context, so it ends with the counter and the lambda never runs
        // on a destroyed one.
        QObject::connect(&Notifications::hub(), &Notifications::modeStateUpdated, &context, [this] { ++count; });
    }
    QObject context;
    int count = 0;
};

} // namespace

// --- flow

TEST(OnboardingFlowTest, NextAndBackMoveOnePageAndBackStopsAtZero)
{
    struct Row {
        int start;
        bool forward;
        int expected;
    };
    // Back from 0 stays at 0 and must not announce a change; the other rows move by one and
    // announce it once.
    for (const Row& row :
         {Row{0, false, 0}, Row{1, false, 0}, Row{4, false, 3}, Row{6, false, 5}, Row{0, true, 1}, Row{5, true, 6}}) {
        OnboardingFlow flow;
        flow.setSelectedTab(row.start);
        // Attached after the start page is set, so that change is not counted.
        QSignalSpy changed(&flow, &OnboardingFlow::selectedTabChanged);
        row.forward ? flow.next() : flow.back();
        EXPECT_EQ(flow.selectedTab(), row.expected) << row.start << (row.forward ? " next" : " back");
        EXPECT_EQ(changed.count(), row.start == row.expected ? 0 : 1);
    }
}

TEST(OnboardingFlowTest, FinishStoresCompletionAndClosesTheWindow)
{
    testsupport::resetUserDefaults();
    OnboardingFlow flow;
    FakeCloseAction close;
    flow.setCloseAction(&close);
    flow.setSelectedTab(6);
    ASSERT_FALSE(completedOnboarding());
    // Stores the flag and asks for the close, but leaves the counter at 6, so no other page shows
    // while the window goes.
    flow.finish();
    EXPECT_TRUE(completedOnboarding());
    EXPECT_EQ(close.calls, 1);
    EXPECT_EQ(flow.selectedTab(), 6);
}

TEST(OnboardingFlowTest, FinishWithoutCloseActionStoresCompletionAndStays)
{
    testsupport::resetUserDefaults();
    OnboardingFlow flow;
    flow.setSelectedTab(6);
    QSignalSpy finished(&flow, &OnboardingFlow::finished);
    // Without a close action there is nothing to close the window, yet the flag is still stored
    // and the finished signal still sent.
    flow.finish();
    EXPECT_TRUE(completedOnboarding());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(flow.selectedTab(), 6);
}

// --- language

class LanguagePageTest : public OnboardingFixture { };

TEST_F(LanguagePageTest, DetectsTheFirstPreferredLanguageAndWritesOnlyAChange)
{
    struct Row {
        QStringList preferred;
        QString selected;
        QString stored; // the active mode's language afterwards; it starts as "de"
        int writes;
    };
    // The page starts at en and writes only when detection changes that. So en-GB leaves the mode
    // at "de" with no write, while "de" differs from en and counts one write although the stored
    // text stays the same. A first entry that matches no offered language falls back to en.
    const QList<Row> rows{
        {{"en-GB", "de-DE"}, "en", "de", 0},
        {{"fr-CA"}, "fr", "fr", 1},
        {{"zh-Hans-CN"}, "zh", "zh", 1},
        {{"pt-BR"}, "pt", "pt", 1},
        {{"de"}, "de", "de", 1},
        {{"nb-NO", "de-DE"}, "en", "de", 0}, // the second entry is not consulted
        {{"fil"}, "en", "de", 0},
        {{}, "en", "de", 0},
        {{"C"}, "en", "de", 0},
        {{"POSIX"}, "en", "de", 0},
    };
    for (const Row& row : rows) {
        Mode mode = modes->activeMode();
        mode.language = QStringLiteral("de");
        // The mode goes back to "de" before the counter below exists, so this save is not counted
        // as the page's.
        ASSERT_TRUE(modes->saveMode(mode).ok());
        ModeWrites writes;
        LanguagePageModel page;
        page.setModeManager(modes.get());
        page.setPreferredLanguages(row.preferred);
        // Setting the managers and the preferences detects nothing by itself; that waits for
        // appear().
        EXPECT_EQ(page.selectedLanguage(), "en");
        page.appear();
        const QString name = row.preferred.join(',');
        EXPECT_EQ(page.selectedLanguage(), row.selected) << name.toStdString();
        EXPECT_EQ(storedActiveMode().language, row.stored) << name.toStdString();
        EXPECT_EQ(writes.count, row.writes) << name.toStdString();
    }
}

TEST_F(LanguagePageTest, EveryChoiceIsWrittenIncludingAutomaticAndEnglishAgain)
{
    LanguagePageModel page;
    page.setModeManager(modes.get());
    ModeWrites writes;
    page.setSelectedLanguage("auto");
    EXPECT_EQ(storedActiveMode().language, "auto");
    page.setSelectedLanguage("it");
    EXPECT_EQ(storedActiveMode().language, "it");
    page.setSelectedLanguage("en");
    EXPECT_EQ(storedActiveMode().language, "en");
    // English is already selected, so this fourth call writes nothing and the count stays at
    // three.
    page.setSelectedLanguage("en");
    EXPECT_EQ(writes.count, 3);
}

TEST_F(LanguagePageTest, WritesOnlyTheLanguageOfTheActiveMode)
{
    Mode mode = modes->activeMode();
    // Values other than the defaults, so that a page saving a fresh or partly filled mode would be
    // caught.
    mode.voiceModelID = QStringLiteral("medium");
    mode.prompt = QStringLiteral("Keep it short");
    ASSERT_TRUE(modes->saveMode(mode).ok());
    LanguagePageModel page;
    page.setModeManager(modes.get());
    page.setSelectedLanguage("fr");
    Mode expected = mode;
    expected.language = QStringLiteral("fr");
    const Mode stored = storedActiveMode();
    // The version is taken from the stored mode, since the save may change it; all other fields
    // must match.
    expected.version = stored.version;
    EXPECT_EQ(stored, expected);
}

TEST(LanguageListTest, OffersTheRecognitionLanguagesWithAutomaticLast)
{
    LanguagePageModel page;
    const LanguageListModel& list = *page.languages();
    ASSERT_GT(list.rowCount(), 90);
    EXPECT_EQ(list.count(), list.rowCount());
    const auto roles = list.roleNames();
    // roleNames() maps numbers to names, so the reverse lookup finds the role without fixing its
    // number here.
    const int id = roles.key("id");
    const int name = roles.key("name");
    EXPECT_EQ(list.index(0).data(id).toString(), "en");
    EXPECT_EQ(list.index(0).data(name).toString(), "English");
    EXPECT_EQ(list.index(list.rowCount() - 1).data(id).toString(), "auto");
    EXPECT_EQ(list.index(list.rowCount() - 1).data(name).toString(), "Automatic");
    // The row one past the end has no valid index, and reading it gives an invalid value.
    EXPECT_FALSE(list.index(list.rowCount()).data(id).isValid());
}

// --- model page

class ModelPageTest : public OnboardingFixture {
protected:
    // Changes the active mode through the manager, as the language page would. Call it before
    // makePage(), so the page finds the language when it appears.
    void setLanguage(const QString& language)
    {
        Mode mode = modes->activeMode();
        mode.language = language;
        ASSERT_TRUE(modes->saveMode(mode).ok());
    }
    // Both managers are set before appear(), which needs them to choose the recommended model and
    // to see whether its file exists.
    std::unique_ptr<ModelPageModel> makePage()
    {
        auto page = std::make_unique<ModelPageModel>();
        page->setModeManager(modes.get());
        page->setModelManager(models.get());
        page->appear();
        return page;
    }
    void SetUp() override
    {
        OnboardingFixture::SetUp();
        // A new server for each test starts with gets at zero. serve() puts its address into the
        // defaults, which keeps the model manager on the loopback host.
        server = std::make_unique<DownloadServer>();
        server->serve();
    }
    void TearDown() override
    {
        server.reset();
        OnboardingFixture::TearDown();
    }
    std::unique_ptr<DownloadServer> server;
    FakeAlertPresenter alerts;
};

TEST_F(ModelPageTest, RecommendsByProcessorAndLanguage)
{
    struct Row {
        ModeManager::ProcessorFamily family;
        QString language;
        QString id;
        QString title;
    };
    using F = ModeManager::ProcessorFamily;
    // Only a fixed English gets the ".en" model. Automatic may meet other languages, so it takes
    // the multilingual one, as German does.
    const QList<Row> rows{
        {F::x86_64, "en", "base.en", "We recommend the Nano model"},
        {F::x86_64, "de", "base", "We recommend the Nano model"},
        {F::x86_64, "auto", "base", "We recommend the Nano model"},
        {F::other, "en", "small.en", "We recommend the Standard model"},
        {F::other, "de", "small", "We recommend the Standard model"},
        {F::other, "auto", "small", "We recommend the Standard model"},
    };
    for (const Row& row : rows) {
        // Set before the page is made; without it the recommendation would depend on the machine
        // running the tests.
        ModeManager::setProcessorFamilyForTesting(row.family);
        setLanguage(row.language);
        auto page = makePage();
        const std::string name = (row.family == F::x86_64 ? "x86_64 " : "other ") + row.language.toStdString();
        EXPECT_EQ(page->modelId(), row.id) << name;
        EXPECT_EQ(page->title(), row.title) << name;
        EXPECT_EQ(page->buttonTitle(), "Download") << name;
    }
}

TEST_F(ModelPageTest, DownloadGivesADisabledDownloadingUntilTheFileIsThere)
{
    ModeManager::setProcessorFamilyForTesting(ModeManager::ProcessorFamily::x86_64);
    auto page = makePage();
    ASSERT_EQ(page->modelId(), "base.en");
    QSignalSpy completed(page.get(), &ModelPageModel::completed);
    page->pressMainButton();
    EXPECT_EQ(page->buttonTitle(), "Downloading");
    EXPECT_TRUE(page->isDownloading());
    // The server sends 500 of 1000 bytes and then waits, so the progress stops at exactly 0.5 and
    // can be compared as such.
    ASSERT_TRUE(testsupport::waitFor([&] { return page->downloadProgress() == 0.5; }, 10s))
        << "half the file arrived: " << page->downloadProgress();
    page->pressMainButton(); // ignored while downloading
    // Gives a second request time to reach the server, so that the count below means something.
    testsupport::spin(50ms);
    EXPECT_EQ(server->gets, 1);

    // Another model finishing changes nothing.
    touchModel("ggml-small.bin");
    // The notification does not say which model it is about, so the page has to look at its own
    // file and stay in the downloading state.
    emit Notifications::hub().modelDownloadComplete();
    testsupport::spin(20ms);
    EXPECT_EQ(page->buttonTitle(), "Downloading");
    EXPECT_TRUE(page->isDownloading());

    server->finish();
    EXPECT_TRUE(testsupport::waitFor([&] { return page->buttonTitle() == "Continue"; }, 10s));
    EXPECT_FALSE(page->isDownloading());
    // The finished download only changes the button; moving on still takes a press.
    EXPECT_EQ(completed.count(), 0);
}

TEST_F(ModelPageTest, AFailedOrCancelledDownloadComesBackToDownload)
{
    auto page = makePage();
    // Both rounds use the same page, so the second also shows that a download can start again
    // after a failure.
    for (const bool cancelled : {false, true}) {
        page->pressMainButton();
        ASSERT_EQ(page->buttonTitle(), "Downloading");
        // At half way the transfer is open on the server, so drop() has a connection to break and
        // the cancel meets a running download.
        ASSERT_TRUE(testsupport::waitFor([&] { return page->downloadProgress() == 0.5; }, 10s));
        if (cancelled)
            models->cancelDownload(page->selectedModel());
        else
            server->drop();
        EXPECT_TRUE(testsupport::waitFor([&] { return page->buttonTitle() == "Download"; }, 10s))
            << (cancelled ? "cancelled" : "failed");
        EXPECT_FALSE(page->isDownloading());
    }
    // One request for each round: the page does not try again by itself.
    EXPECT_EQ(server->gets, 2);
}

TEST_F(ModelPageTest, AFileOnDiskGivesContinueWhichWritesOnlyTheVoiceModel)
{
    ModeManager::setProcessorFamilyForTesting(ModeManager::ProcessorFamily::other);
    setLanguage("de");
    Mode before = modes->activeMode();
    before.prompt = QStringLiteral("Formal letters");
    // Saved with a prompt of its own, so that the comparison below would notice if Continue
    // replaced more than the voice model.
    ASSERT_TRUE(modes->saveMode(before).ok());
    touchModel("ggml-small.bin");
    auto page = makePage();
    EXPECT_EQ(page->buttonTitle(), "Continue");
    QSignalSpy completed(page.get(), &ModelPageModel::completed);
    page->pressMainButton();
    EXPECT_EQ(completed.count(), 1);
    testsupport::spin(20ms);
    // With the file on disk the press must not contact the server; the spin before gives a stray
    // request time to arrive.
    EXPECT_EQ(server->gets, 0);
    Mode expected = before;
    expected.voiceModelID = QStringLiteral("small");
    const Mode stored = storedActiveMode();
    expected.version = stored.version;
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(stored.language, "de");
}

TEST_F(ModelPageTest, ContinueWithTheFileGoneLeavesTheModeAndStillMovesOn)
{
    auto page = makePage();
    // The name comes from the page's own choice, so the test holds for any processor.
    touchModel(page->selectedModel().fileName());
    // The file was added after the page first appeared; appearing again looks at the disk once
    // more.
    page->appear();
    ASSERT_EQ(page->buttonTitle(), "Continue");
    const QByteArray before = activeModeFile();
    // The file went away before the press.
    ASSERT_TRUE(QFile::remove(QDir(modelsFolder()).filePath(page->selectedModel().fileName())));
    QSignalSpy completed(page.get(), &ModelPageModel::completed);
    page->pressMainButton();
    EXPECT_EQ(completed.count(), 1);
    // Compared byte by byte, so even a save with the same content but a new version would fail.
    EXPECT_EQ(activeModeFile(), before);
}

TEST_F(ModelPageTest, TheModelManagerSeesAFileAlreadyInTheModelsFolder)
{
    ModeManager::setProcessorFamilyForTesting(ModeManager::ProcessorFamily::x86_64);
    // Placed in the folder after the fixture built the manager, so the file has to be found
    // without a download having recorded it.
    touchModel("ggml-base.en.bin");
    ModelPageModel page;
    page.setModeManager(modes.get());
    page.setModelManager(models.get());
    page.appear();
    EXPECT_EQ(page.modelId(), "base.en");
    EXPECT_EQ(page.buttonTitle(), "Continue");
    page.pressMainButton();
    EXPECT_EQ(storedActiveMode().voiceModelID, "base.en");
}

// --- accessibility

TEST(AccessibilityPageTest, TheFirstPressAsksOnceAndTurnsTheButtonIntoContinueEvenWhenTheRequestFails)
{
    for (const bool succeeds : {true, false}) {
        // The page is never handed this object, yet its counters see the calls: while it lives it
        // takes the place of the accessibility service. It must therefore be made before the page.
        PageAccessibility permission;
        permission.requestSucceeds = succeeds;
        AccessibilityPageModel page;
        EXPECT_EQ(page.buttonTitle(), "Open accessibility preferences");
        QSignalSpy completed(&page, &AccessibilityPageModel::completed);
        page.pressMainButton();
        EXPECT_EQ(permission.requests, 1);
        // The first press does not look at trust at all, so an already trusted user also gets the
        // Continue step.
        EXPECT_EQ(permission.trustQueries, 0);
        EXPECT_EQ(page.buttonTitle(), "Continue");
        EXPECT_FALSE(page.showAlert());
        EXPECT_EQ(completed.count(), 0);
    }
}

TEST(AccessibilityPageTest, ContinueWhenTrustedMovesOnWithoutTheAlert)
{
    PageAccessibility permission;
    permission.trusted = true;
    AccessibilityPageModel page;
    QSignalSpy completed(&page, &AccessibilityPageModel::completed);
    // This press asks for permission; the next one finds it granted and completes.
    page.pressMainButton();
    page.pressMainButton();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_FALSE(page.showAlert());
}

TEST(AccessibilityPageTest, UntrustedContinueRaisesTheAlertWhoseButtonsContinueOrStay)
{
    PageAccessibility permission;
    AccessibilityPageModel page;
    QSignalSpy completed(&page, &AccessibilityPageModel::completed);
    page.pressMainButton();
    // Trust is off by default in the fake, so the second press raises the alert and holds
    // completion back.
    page.pressMainButton();
    EXPECT_TRUE(page.showAlert());
    EXPECT_EQ(completed.count(), 0);

    page.alertCancel();
    EXPECT_FALSE(page.showAlert());
    // Cancelling closes the alert without returning to the request step, so the next press checks
    // trust again.
    EXPECT_EQ(page.buttonTitle(), "Continue");
    EXPECT_EQ(completed.count(), 0);

    page.pressMainButton(); // queries again
    EXPECT_EQ(permission.trustQueries, 2);
    EXPECT_TRUE(page.showAlert());
    // Continuing from the alert completes without another query, even though trust is still
    // missing.
    page.alertContinue();
    EXPECT_FALSE(page.showAlert());
    EXPECT_EQ(completed.count(), 1);
}

// --- microphone

TEST(MicrophonePageTest, AnInputThatOpensReadsContinueAndMovesOn)
{
    testsupport::resetUserDefaults();
    PageAudio audio;
    MicrophonePageModel page;
    page.setAudioManager(audio.manager.get());
    // A device plugged in before the page shows is listed once it appears.
    audio.control.sources.append({3, QStringLiteral("bluez_input.headset"), QStringLiteral("Headset"), 1, 16000});
    page.appear();
    // The fake starts with two sources, so the headset makes three. The refresh is awaited, since
    // the list need not be filled when appear() returns.
    EXPECT_TRUE(testsupport::waitFor([&] { return page.devices()->rowCount() == 3; }));
    EXPECT_EQ(page.buttonTitle(), "Continue");
    QSignalSpy completed(&page, &MicrophonePageModel::completed);
    page.pressMainButton();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(page.refusal().isEmpty());
}

TEST(MicrophonePageTest, AnInputPluggedInBeforeThePressMovesOnAndNoneStaysAndSaysWhy)
{
    for (const bool plugged : {true, false}) {
        testsupport::resetUserDefaults();
        PageAudio audio;
        audio.control.inputOpenable = false;
        MicrophonePageModel page;
        page.setAudioManager(audio.manager.get());
        page.appear();
        EXPECT_EQ(page.buttonTitle(), "Grant Record permission");
        QSignalSpy completed(&page, &MicrophonePageModel::completed);
        // Changed after the page appeared, so the title still speaks of permission while the press
        // has to try the input as it is now.
        audio.control.inputOpenable = plugged;
        page.pressMainButton();
        // Waits for either outcome, so the refused round ends as soon as its message is there and
        // does not run into the timeout.
        EXPECT_TRUE(testsupport::waitFor([&] { return completed.count() == 1 || !page.refusal().isEmpty(); }));
        EXPECT_EQ(completed.count(), plugged ? 1 : 0);
        EXPECT_EQ(page.refusal().isEmpty(), plugged);
    }
}

TEST(MicrophonePageTest, TheDeviceListIsTheAudioManagersAndFollowsTheSoundServer)
{
    testsupport::resetUserDefaults();
    PageAudio audio;
    MicrophonePageModel page;
    EXPECT_EQ(page.devices(), nullptr);
    // Made before the manager is set, so it counts both the binding here and the release at the
    // end of the test.
    QSignalSpy rebound(&page, &MicrophonePageModel::devicesChanged);
    page.setAudioManager(audio.manager.get());
    EXPECT_EQ(rebound.count(), 1);
    // The same object, not an equal one: with a copy the page could drift from the manager's list.
    ASSERT_EQ(page.devices(), audio.manager->inputDeviceList()) << "the page keeps a list of its own";
    QAbstractItemModel& list = *page.devices();
    ASSERT_EQ(list.rowCount(), 2);
    const int name = list.roleNames().key("name");
    EXPECT_EQ(list.index(0, 0).data(name).toString(), "Built-in Audio");

    // A device plugged in adds its row; the rows that stay are left alone.
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    // A persistent index follows its row through insertions but turns invalid on a reset. If it
    // still reads row 1 later, the list was extended in place and a picker keeps its selection.
    const QPersistentModelIndex usb(list.index(1, 0));
    QList<AudioDevice> three = audio.control.sources;
    three.append({3, QStringLiteral("bluez_input.headset"), QStringLiteral("Headset"), 1, 16000});
    audio.setSources(three);
    ASSERT_TRUE(testsupport::waitFor([&] { return list.rowCount() == 3; }));
    EXPECT_EQ(list.index(2, 0).data(name).toString(), "Headset");
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(usb.row(), 1);
    // The same devices again change nothing.
    audio.setSources(three);
    // An unwanted update could arrive late, so the loop runs before the counts are compared with
    // the earlier ones.
    testsupport::spin(50ms);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    // Taking the manager away must announce a change too, or a view would hold on to the old list.
    page.setAudioManager(nullptr);
    EXPECT_EQ(page.devices(), nullptr);
    EXPECT_EQ(rebound.count(), 2);
}

TEST(MicrophonePageTest, TheDeviceChoiceAndTheDefaultSwitchAreStored)
{
    testsupport::resetUserDefaults();
    PageAudio audio;
    MicrophonePageModel page;
    page.setAudioManager(audio.manager.get());
    ASSERT_EQ(page.devices()->rowCount(), 2);
    const int uniqueID = page.devices()->roleNames().key("uniqueID");
    EXPECT_EQ(page.devices()->index(1).data(uniqueID).toString(), "alsa_input.usb");
    // The default after a reset is on, so the switch below is a real change and signals once.
    EXPECT_TRUE(page.useDefaultAudioDevice());
    QSignalSpy switched(&page, &MicrophonePageModel::useDefaultAudioDeviceChanged);
    page.setUseDefaultAudioDevice(false);
    EXPECT_FALSE(UserDefaults::current().boolValue(SettingsKey::useDefaultAudioDevice));
    EXPECT_EQ(switched.count(), 1);
    page.setSelectedDeviceID("alsa_input.usb");
    EXPECT_EQ(UserDefaults::current().stringValue(SettingsKey::selectedDeviceID), "alsa_input.usb");
    // The choice has to be visible in all three places: the stored setting, the manager that
    // records from it, and the page.
    EXPECT_EQ(audio.manager->selectedDeviceID(), "alsa_input.usb");
    EXPECT_EQ(page.selectedDeviceID(), "alsa_input.usb");
}

// --- first dictation

TEST(DictationPageTest, RecordingStartedSwitchesTheTextsAndPulsesTheKeys)
{
    DictationPageModel page;
    EXPECT_EQ(page.title(), "All set, lets start your first recording");
    EXPECT_EQ(page.subtitle(), "Press the shortcut shown below");
    emit Notifications::hub().recordingStarted();
    EXPECT_TRUE(page.showStop());
    EXPECT_EQ(page.title(), "Awesome, now say something");
    EXPECT_EQ(page.subtitle(), "Press the shortcut again when you're done");
    // The enlarged scale is set before the signal returns; it then goes back to 1.0 through the
    // event loop, hence the wait.
    EXPECT_DOUBLE_EQ(page.keyScale(), 1.05);
    EXPECT_TRUE(testsupport::waitFor([&] { return page.keyScale() == 1.0; }, 1s));
}

TEST(DictationPageTest, ACompletionMovesOnOnceAfterOneSecond)
{
    DictationPageModel page;
    QSignalSpy completed(&page, &DictationPageModel::completed);
    emit Notifications::hub().recordingComplete();
    EXPECT_TRUE(page.completionPending());
    // Stops short of the one-second delay, so a page that moved on at once or much too early is
    // caught here.
    testsupport::spin(700ms);
    EXPECT_EQ(completed.count(), 0);
    EXPECT_TRUE(testsupport::waitFor([&] { return completed.count() == 1; }, 1s));
    // Longer than another full delay, so a repeating timer would show a second completion.
    testsupport::spin(1200ms);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(page.title(), "All set, lets start your first recording"); // the texts stay
}

TEST(DictationPageTest, TwoCompletionsRestartTheOneTimerAndMoveOnOnce)
{
    DictationPageModel page;
    QSignalSpy completed(&page, &DictationPageModel::completed);
    emit Notifications::hub().recordingComplete();
    testsupport::spin(500ms);
    emit Notifications::hub().recordingComplete();
    // The first signal came at 0 ms and the second at 500, so this ends at about 1200. A timer
    // that was not restarted would have fired at 1000; the restarted one is due at about 1500.
    testsupport::spin(700ms);
    EXPECT_EQ(completed.count(), 0);
    EXPECT_TRUE(testsupport::waitFor([&] { return completed.count() == 1; }, 1s));
    testsupport::spin(1200ms);
    EXPECT_EQ(completed.count(), 1);
}

TEST(DictationPageTest, SkipAfterACompletionMovesOnOnce)
{
    DictationPageModel page;
    QSignalSpy completed(&page, &DictationPageModel::completed);
    emit Notifications::hub().recordingComplete();
    testsupport::spin(300ms);
    // Completes at once and clears the pending timer. The spin below runs to about 1600 ms after
    // the signal, past the time at which that timer would have completed again.
    page.skip();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_FALSE(page.completionPending());
    testsupport::spin(1300ms);
    EXPECT_EQ(completed.count(), 1);
}

TEST(DictationPageTest, KeyCapsFollowTheShortcutInForce)
{
    // Space becomes the word spacebar, a single letter keeps its capital and other names go to
    // lower case. In "Ctrl++" the first plus separates and the second is the key, so splitting at
    // every plus would lose it.
    const QList<std::pair<QString, QStringList>> rows{
        {"Alt+Space", {"alt", "spacebar"}},
        {"Ctrl+Alt+Space", {"ctrl", "alt", "spacebar"}},
        {"Shift+Alt+K", {"shift", "alt", "K"}},
        {"Super+F5", {"super", "f5"}},
        {"Ctrl++", {"ctrl", "+"}},
        {"", {"alt", "spacebar"}},
    };
    for (const auto& [text, caps] : rows)
        EXPECT_EQ(DictationPageModel::keyCapsFor(text), caps) << text.toStdString();
}

TEST(DictationPageTest, OffersTheRecorderWhenNoToggleShortcutCouldBeGrabbed)
{
    testsupport::resetUserDefaults();
    PageShortcuts shortcuts;
    DictationPageModel page;
    page.setRegistrar(&shortcuts.registrar);
    EXPECT_FALSE(page.offerRecorder());
    EXPECT_EQ(page.keyCaps(), (QStringList{"alt", "spacebar"}));

    QSignalSpy changed(&page, &DictationPageModel::shortcutStateChanged);
    shortcuts.registrar.setShortcut("toggleRecording", KeyCombo::fromStorageString("Ctrl+Alt+space"));
    // At least one signal is asked for, since the registrar may report more than one step for a
    // single change.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(page.keyCaps(), (QStringList{"ctrl", "alt", "spacebar"}));
    // A changed shortcut that could be grabbed gives no reason to offer the recorder.
    EXPECT_FALSE(page.offerRecorder());

    shortcuts.setHeldElsewhere(true);
    EXPECT_TRUE(page.offerRecorder());
    EXPECT_TRUE(page.shortcutProblem().startsWith("Alt+Space")) << page.shortcutProblem().toStdString();
    // Takes the key as Qt reports it and registers it. The text, the offer and the grab on the
    // fake desktop must then all agree on Ctrl+Alt+D.
    page.recordShortcut(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(page.shortcutText(), "Ctrl+Alt+D");
    EXPECT_FALSE(page.offerRecorder());
    EXPECT_TRUE(shortcuts.desktop.isGrabbed(KeyCombo::fromStorageString("Ctrl+Alt+d").value()));

    // Having no shortcut is a different case from one that is held elsewhere: the recorder is
    // offered again, but with a message that names no keys.
    shortcuts.registrar.setShortcut("toggleRecording", std::nullopt);
    EXPECT_TRUE(page.offerRecorder());
    EXPECT_EQ(page.shortcutProblem(), "No shortcut starts a recording yet. Record one:");
}

// --- app menu and completion

TEST(AppMenuPageTest, EverySettingsPresentedMovesOn)
{
    auto page = std::make_unique<AppMenuPageModel>();
    QSignalSpy completed(page.get(), &AppMenuPageModel::completed);
    emit Notifications::hub().settingsPresented();
    EXPECT_EQ(completed.count(), 1);
    // Destroying the page must also end its subscription, or the next signal would run on a freed
    // object.
    page.reset();
    emit Notifications::hub().settingsPresented(); // no page, no subscriber
}

TEST(CompletionPageTest, ContactButtonsOpenTheStoredAddresses)
{
    testsupport::resetUserDefaults();
    QList<QUrl> opened;
    // Collects the addresses here so that no browser or mail program starts during the test.
    UrlOpener::setOpener([&](const QUrl& url) { opened.append(url); });
    CompletionPageModel page;
    EXPECT_TRUE(page.openCommunity());
    EXPECT_TRUE(page.openEmail());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl(UserDefaults::current().stringValue(SettingsKey::communityChatURL)));
    EXPECT_EQ(opened[1].scheme(), "mailto");
    EXPECT_EQ(opened[1].path(), UserDefaults::current().stringValue(SettingsKey::contactEmailAddress));

    // Addresses that do not form a plain link are ignored.
    opened.clear();
    // A link of another scheme than the web's is refused, so a changed setting cannot make the
    // button open a local file.
    UserDefaults::current().setValue(SettingsKey::communityChatURL, "file:///etc/passwd");
    // In a mailto link a question mark starts header fields, so this value would add a hidden
    // recipient. It is refused whole, not cut at the mark.
    UserDefaults::current().setValue(SettingsKey::contactEmailAddress, "team@example.org?bcc=other@example.org");
    EXPECT_FALSE(page.openCommunity());
    EXPECT_FALSE(page.openEmail());
    UserDefaults::current().setValue(SettingsKey::contactEmailAddress, "");
    EXPECT_FALSE(page.openEmail());
    // The false results alone would not show that nothing was opened on the way.
    EXPECT_TRUE(opened.isEmpty());
    UrlOpener::setOpener(nullptr);
    // The test stored addresses of its own, so the defaults are reset for the tests that follow.
    testsupport::resetUserDefaults();
}

TEST(AccessibilityPageTest, LearnMoreOpensTheHelpAddress)
{
    testsupport::resetUserDefaults();
    QList<QUrl> opened;
    UrlOpener::setOpener([&](const QUrl& url) { opened.append(url); });
    AccessibilityPageModel page;
    page.learnMore();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "https");
    // The opener holds a reference to the local list and must not outlive it.
    UrlOpener::setOpener(nullptr);
}
