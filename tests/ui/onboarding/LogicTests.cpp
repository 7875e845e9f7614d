// The flow's counter and the pages' rules, against the real mode manager over private
// folders and fakes of the other ports.
#include "OnboardingTestSupport.h"

#include "ui/kit/UrlOpener.h"
#include "ui/onboarding/OnboardingAdapters.h"
#include "ui/onboarding/OnboardingFlow.h"
#include "ui/onboarding/OnboardingPages.h"

#include <QSignalSpy>

using namespace onboardingtest;
using namespace std::chrono_literals;

namespace {

bool completedOnboarding()
{
    return UserDefaults::current().boolValue(QString::fromLatin1(SettingsKey::completedOnboarding));
}

// Counts the mode writes (saveMode posts modeStateUpdated).
struct ModeWrites {
    ModeWrites()
    {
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
    for (const Row& row :
         {Row{0, false, 0}, Row{1, false, 0}, Row{4, false, 3}, Row{6, false, 5}, Row{0, true, 1}, Row{5, true, 6}}) {
        OnboardingFlow flow;
        flow.setSelectedTab(row.start);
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
        ASSERT_TRUE(modes->saveMode(mode).ok());
        ModeWrites writes;
        FakeLanguages languages;
        languages.languages = row.preferred;
        LanguagePageModel page;
        page.setModeManager(modes.get());
        page.setPreferredLanguages(&languages);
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
    page.setSelectedLanguage("en");
    EXPECT_EQ(writes.count, 3);
}

TEST_F(LanguagePageTest, WritesOnlyTheLanguageOfTheActiveMode)
{
    Mode mode = modes->activeMode();
    mode.voiceModelID = QStringLiteral("medium");
    mode.prompt = QStringLiteral("Keep it short");
    ASSERT_TRUE(modes->saveMode(mode).ok());
    LanguagePageModel page;
    page.setModeManager(modes.get());
    page.setSelectedLanguage("fr");
    Mode expected = mode;
    expected.language = QStringLiteral("fr");
    const Mode stored = storedActiveMode();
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
    const int id = roles.key("id");
    const int name = roles.key("name");
    EXPECT_EQ(list.index(0).data(id).toString(), "en");
    EXPECT_EQ(list.index(0).data(name).toString(), "English");
    EXPECT_EQ(list.index(list.rowCount() - 1).data(id).toString(), "auto");
    EXPECT_EQ(list.index(list.rowCount() - 1).data(name).toString(), "Automatic");
    EXPECT_FALSE(list.index(list.rowCount()).data(id).isValid());
}

// --- model page

class ModelPageTest : public OnboardingFixture {
protected:
    void setLanguage(const QString& language)
    {
        Mode mode = modes->activeMode();
        mode.language = language;
        ASSERT_TRUE(modes->saveMode(mode).ok());
    }
    std::unique_ptr<ModelPageModel> makePage()
    {
        auto page = std::make_unique<ModelPageModel>();
        page->setModeManager(modes.get());
        page->setDownloads(&downloads);
        page->appear();
        return page;
    }
    FakeDownloads downloads;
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
    const QList<Row> rows{
        {F::x86_64, "en", "base.en", "We recommend the Nano model"},
        {F::x86_64, "de", "base", "We recommend the Nano model"},
        {F::x86_64, "auto", "base", "We recommend the Nano model"},
        {F::other, "en", "small.en", "We recommend the Standard model"},
        {F::other, "de", "small", "We recommend the Standard model"},
        {F::other, "auto", "small", "We recommend the Standard model"},
    };
    for (const Row& row : rows) {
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
    EXPECT_EQ(downloads.downloads, QStringList{"base.en"});
    EXPECT_EQ(page->buttonTitle(), "Downloading");
    EXPECT_TRUE(page->isDownloading());
    page->pressMainButton(); // ignored while downloading
    EXPECT_EQ(downloads.downloads.size(), 1);

    // Another model finishing changes nothing.
    downloads.set("small", 1.0);
    emit Notifications::hub().modelDownloadComplete();
    testsupport::spin(20ms);
    EXPECT_EQ(page->buttonTitle(), "Downloading");
    EXPECT_TRUE(page->isDownloading());

    downloads.set("base.en", 0.5);
    EXPECT_EQ(page->downloadProgress(), 0.5);
    downloads.set("base.en", 1.0);
    EXPECT_EQ(page->buttonTitle(), "Continue");
    EXPECT_FALSE(page->isDownloading());
    EXPECT_EQ(completed.count(), 0);
}

TEST_F(ModelPageTest, AFailedOrCancelledDownloadComesBackToDownload)
{
    auto page = makePage();
    for (int attempt = 0; attempt < 2; ++attempt) {
        page->pressMainButton();
        ASSERT_EQ(page->buttonTitle(), "Downloading");
        downloads.clear(page->modelId()); // the manager drops the entry of a failed or cancelled download
        EXPECT_EQ(page->buttonTitle(), "Download");
        EXPECT_FALSE(page->isDownloading());
    }
    EXPECT_EQ(downloads.downloads.size(), 2);
}

TEST_F(ModelPageTest, AFileOnDiskGivesContinueWhichWritesOnlyTheVoiceModel)
{
    ModeManager::setProcessorFamilyForTesting(ModeManager::ProcessorFamily::other);
    setLanguage("de");
    Mode before = modes->activeMode();
    before.prompt = QStringLiteral("Formal letters");
    ASSERT_TRUE(modes->saveMode(before).ok());
    downloads.onDisk = {"small"};
    auto page = makePage();
    EXPECT_EQ(page->buttonTitle(), "Continue");
    QSignalSpy completed(page.get(), &ModelPageModel::completed);
    page->pressMainButton();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(downloads.downloads.isEmpty());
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
    downloads.set(page->modelId(), 1.0);
    ASSERT_EQ(page->buttonTitle(), "Continue");
    const QByteArray before = activeModeFile();
    downloads.gone = {page->modelId()}; // the file went away before the press
    QSignalSpy completed(page.get(), &ModelPageModel::completed);
    page->pressMainButton();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(activeModeFile(), before);
}

TEST_F(ModelPageTest, TheModelManagerSeesAFileAlreadyInTheModelsFolder)
{
    ModeManager::setProcessorFamilyForTesting(ModeManager::ProcessorFamily::x86_64);
    touchModel("ggml-base.en.bin");
    ModelManagerDownloads real(*models);
    ModelPageModel page;
    page.setModeManager(modes.get());
    page.setDownloads(&real);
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
        FakeAccessibility permission;
        permission.requestSucceeds = succeeds;
        AccessibilityPageModel page;
        page.setPermission(&permission);
        EXPECT_EQ(page.buttonTitle(), "Open accessibility preferences");
        QSignalSpy completed(&page, &AccessibilityPageModel::completed);
        page.pressMainButton();
        EXPECT_EQ(permission.requests, 1);
        EXPECT_EQ(permission.trustQueries, 0);
        EXPECT_EQ(page.buttonTitle(), "Continue");
        EXPECT_FALSE(page.showAlert());
        EXPECT_EQ(completed.count(), 0);
    }
}

TEST(AccessibilityPageTest, ContinueWhenTrustedMovesOnWithoutTheAlert)
{
    FakeAccessibility permission;
    permission.trusted = true;
    AccessibilityPageModel page;
    page.setPermission(&permission);
    QSignalSpy completed(&page, &AccessibilityPageModel::completed);
    page.pressMainButton();
    page.pressMainButton();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_FALSE(page.showAlert());
}

TEST(AccessibilityPageTest, UntrustedContinueRaisesTheAlertWhoseButtonsContinueOrStay)
{
    FakeAccessibility permission;
    AccessibilityPageModel page;
    page.setPermission(&permission);
    QSignalSpy completed(&page, &AccessibilityPageModel::completed);
    page.pressMainButton();
    page.pressMainButton();
    EXPECT_TRUE(page.showAlert());
    EXPECT_EQ(completed.count(), 0);

    page.alertCancel();
    EXPECT_FALSE(page.showAlert());
    EXPECT_EQ(page.buttonTitle(), "Continue");
    EXPECT_EQ(completed.count(), 0);

    page.pressMainButton(); // queries again
    EXPECT_EQ(permission.trustQueries, 2);
    EXPECT_TRUE(page.showAlert());
    page.alertContinue();
    EXPECT_FALSE(page.showAlert());
    EXPECT_EQ(completed.count(), 1);
}

// --- microphone

TEST(MicrophonePageTest, GrantedAtOnceReadsContinueAndMovesOnWithoutARequest)
{
    testsupport::resetUserDefaults();
    FakeMicrophone microphone;
    microphone.permission = true;
    MicrophonePageModel page;
    page.setMicrophone(&microphone);
    page.appear();
    EXPECT_EQ(microphone.refreshes, 1);
    EXPECT_EQ(page.buttonTitle(), "Continue");
    QSignalSpy completed(&page, &MicrophonePageModel::completed);
    page.pressMainButton();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(microphone.requests, 0);
}

TEST(MicrophonePageTest, ARequestGrantedMovesOnAndARefusalStaysAndSaysWhy)
{
    for (const bool grant : {true, false}) {
        FakeMicrophone microphone;
        microphone.grantOnRequest = grant;
        MicrophonePageModel page;
        page.setMicrophone(&microphone);
        page.appear();
        EXPECT_EQ(page.buttonTitle(), "Grant Record permission");
        QSignalSpy completed(&page, &MicrophonePageModel::completed);
        page.pressMainButton();
        EXPECT_EQ(microphone.requests, 1);
        EXPECT_EQ(completed.count(), grant ? 1 : 0);
        EXPECT_EQ(page.refusal().isEmpty(), grant);
        EXPECT_EQ(page.buttonTitle(), "Grant Record permission");
    }
}

TEST(MicrophonePageTest, TheDeviceListFollowsTheMicrophone)
{
    FakeMicrophone microphone;
    MicrophonePageModel page;
    InputDeviceListModel& list = *page.devices();
    EXPECT_EQ(list.rowCount(), 0);
    page.setMicrophone(&microphone);
    ASSERT_EQ(list.rowCount(), 2);
    const int name = list.roleNames().key("name");
    EXPECT_EQ(list.index(0).data(name).toString(), "Built-in Audio");

    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy counts(&list, &InputDeviceListModel::countChanged);
    microphone.devices.append({QStringLiteral("Headset"), QStringLiteral("bluez_input.headset")});
    emit microphone.devicesChanged();
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.index(2).data(name).toString(), "Headset");
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(counts.count(), 1);
    // The same devices again leave the rows (and a picker's choice) alone.
    emit microphone.devicesChanged();
    EXPECT_EQ(resets.count(), 1);

    page.setMicrophone(nullptr);
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(MicrophonePageTest, TheDeviceChoiceAndTheDefaultSwitchAreStored)
{
    testsupport::resetUserDefaults();
    FakeMicrophone microphone;
    MicrophonePageModel page;
    page.setMicrophone(&microphone);
    ASSERT_EQ(page.devices()->rowCount(), 2);
    const int uniqueID = page.devices()->roleNames().key("uniqueID");
    EXPECT_EQ(page.devices()->index(1).data(uniqueID).toString(), "alsa_input.usb");
    EXPECT_TRUE(page.useDefaultAudioDevice());
    QSignalSpy switched(&page, &MicrophonePageModel::useDefaultAudioDeviceChanged);
    page.setUseDefaultAudioDevice(false);
    EXPECT_FALSE(UserDefaults::current().boolValue(SettingsKey::useDefaultAudioDevice));
    EXPECT_EQ(switched.count(), 1);
    page.setSelectedDeviceID("alsa_input.usb");
    EXPECT_EQ(microphone.selected, "alsa_input.usb");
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
    EXPECT_DOUBLE_EQ(page.keyScale(), 1.05);
    EXPECT_TRUE(testsupport::waitFor([&] { return page.keyScale() == 1.0; }, 1s));
}

TEST(DictationPageTest, ACompletionMovesOnOnceAfterOneSecond)
{
    DictationPageModel page;
    QSignalSpy completed(&page, &DictationPageModel::completed);
    emit Notifications::hub().recordingComplete();
    EXPECT_TRUE(page.completionPending());
    testsupport::spin(700ms);
    EXPECT_EQ(completed.count(), 0);
    EXPECT_TRUE(testsupport::waitFor([&] { return completed.count() == 1; }, 1s));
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
    page.skip();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_FALSE(page.completionPending());
    testsupport::spin(1300ms);
    EXPECT_EQ(completed.count(), 1);
}

TEST(DictationPageTest, KeyCapsFollowTheShortcutInForce)
{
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
    FakeShortcut shortcut;
    DictationPageModel page;
    page.setShortcut(&shortcut);
    EXPECT_FALSE(page.offerRecorder());
    EXPECT_EQ(page.keyCaps(), (QStringList{"alt", "spacebar"}));

    QSignalSpy changed(&page, &DictationPageModel::shortcutStateChanged);
    shortcut.text = "Ctrl+Alt+Space"; // the desktop holds Alt+Space: the fallback is in force
    emit shortcut.changed();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(page.keyCaps(), (QStringList{"ctrl", "alt", "spacebar"}));
    EXPECT_FALSE(page.offerRecorder());

    shortcut.active = false;
    emit shortcut.changed();
    EXPECT_TRUE(page.offerRecorder());
    EXPECT_TRUE(page.shortcutProblem().startsWith("Ctrl+Alt+Space"));
    page.recordShortcut(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(shortcut.recorded.size(), 1);
    EXPECT_EQ(shortcut.recorded[0].first, Qt::Key_D);

    shortcut.text.clear();
    shortcut.active = false;
    emit shortcut.changed();
    EXPECT_TRUE(page.offerRecorder());
}

// --- app menu and completion

TEST(AppMenuPageTest, EverySettingsPresentedMovesOn)
{
    auto page = std::make_unique<AppMenuPageModel>();
    QSignalSpy completed(page.get(), &AppMenuPageModel::completed);
    emit Notifications::hub().settingsPresented();
    EXPECT_EQ(completed.count(), 1);
    page.reset();
    emit Notifications::hub().settingsPresented(); // no page, no subscriber
}

TEST(CompletionPageTest, ContactButtonsOpenTheStoredAddresses)
{
    testsupport::resetUserDefaults();
    QList<QUrl> opened;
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
    UserDefaults::current().setValue(SettingsKey::communityChatURL, "file:///etc/passwd");
    UserDefaults::current().setValue(SettingsKey::contactEmailAddress, "team@example.org?bcc=other@example.org");
    EXPECT_FALSE(page.openCommunity());
    EXPECT_FALSE(page.openEmail());
    UserDefaults::current().setValue(SettingsKey::contactEmailAddress, "");
    EXPECT_FALSE(page.openEmail());
    EXPECT_TRUE(opened.isEmpty());
    UrlOpener::setOpener(nullptr);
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
    UrlOpener::setOpener(nullptr);
}
