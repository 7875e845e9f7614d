// The onboarding window offscreen, driven by keys and mouse as a user drives it.
#include "DownloadServer.h"
#include "OnboardingTestSupport.h"

#include "platform/defaults/DefaultsStore.h"
#include "ui/kit/UrlOpener.h"
#include "ui/kit/Windows.h"
#include "ui/onboarding/OnboardingFlow.h"
#include "ui/onboarding/OnboardingPages.h"
#include "ui/onboarding/OnboardingQml.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QSettings>
#include <QtTest/QTest>

using namespace onboardingtest;
using namespace std::chrono_literals;

namespace {

// Pages the flow left are deleted later; pages changed from the test body would
// otherwise linger until the test ends.
void settle(std::chrono::milliseconds ms = 60ms)
{
    testsupport::spin(ms);
    // Naming the event type with a null receiver delivers the pending deletions of all objects in
    // this thread, including those that the event loop inside spin leaves queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Clicks the middle of the item in window coordinates and lets the result settle. The ASSERT
// returns from this helper alone: with a null item the failure is recorded and the calling test
// runs on.
void click(QQuickItem* item)
{
    ASSERT_TRUE(item);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(item->window(), centre);
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre);
    settle();
}

// Sends the key to the window, not to an item, so whatever shortcut or focused item the shown page
// has must pick it up.
void pressCtrlReturn(QQuickWindow* window)
{
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    settle();
}

} // namespace

// Fixture for the whole window: real mode and model managers, with fakes for permission, sound,
// shortcuts and downloads. A test first changes the fakes, languages or withDefaults, then calls
// open(), which hands them to the view; after that it acts through clicks, keys, the flow or the
// notification hub and reads the result back from the QML items.
class FlowQmlTest : public OnboardingFixture {
protected:
    void SetUp() override
    {
        OnboardingFixture::SetUp();
        // A temporary configuration file stands in for the user's.
        const QVariant appFolder = UserDefaults::current().value(SettingsKey::appFolderDirectory);
        configPath = config.filePath("sayloft.conf");
        UserDefaults::installStore(std::make_unique<QSettingsDefaultsStore>(configPath));
        // The app folder was read from the previous store before the swap and is copied here, so
        // the new store still names the folder that the fixture's managers work in.
        UserDefaults::current().setValue(SettingsKey::appFolderDirectory, appFolder);
        modes->createDefaultMode();
        // With trust granted, the second press on the first page moves on. The alert test turns
        // this off before it opens the window.
        accessibility.trusted = true;
        // serve() writes its address into the current defaults, so it has to come after the new
        // store is installed; otherwise the address would stay behind in the old one.
        server.serve();
        OnboardingQml::prepareEngine(engine);
    }
    void TearDown() override
    {
        // The view goes while the engine, the fakes and the fixture's managers that its properties
        // point to are still alive.
        delete window.data();
        OnboardingFixture::TearDown();
    }
    // Loads the view with the fixture's objects as its properties and waits until the window can
    // take keys. The ASSERTs leave this function only, so a test that goes on after a failed load
    // would work on a null window.
    void open()
    {
        QVariantMap properties{
            {"modeManager", QVariant::fromValue(modes.get())},
            {"modelManager", QVariant::fromValue(models.get())},
            {"audioManager", QVariant::fromValue(audio.manager.get())},
            {"registrar", QVariant::fromValue(&shortcuts.registrar)},
            {"preferredLanguages", QVariant::fromValue(languages)},
        };
        // The name is taken out of the map altogether, because an empty value would still override
        // the default set in the view.
        for (const QString& name : withDefaults)
            properties.remove(name);
        window = makeOnboardingWindow(&engine,
                                      QmlContent::moduleType(OnboardingQml::uri, OnboardingQml::viewType, properties));
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->rootObject()) << "the view did not load";
        // Key shortcuts work only in the active window, so the activation is awaited before a test
        // presses anything.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        settle(150ms);
    }
    QQuickItem* root() const { return window->rootObject(); }
    OnboardingFlow* flow() const { return root()->property("flow").value<OnboardingFlow*>(); }
    int tab() const { return flow()->selectedTab(); }
    // Asked from the root at each call, because the page item is replaced when the tab changes. A
    // page or child pointer kept across a change of tab may point to a deleted item.
    QQuickItem* page() const { return root()->property("page").value<QQuickItem*>(); }
    QQuickItem* mainButton() const { return find(page(), "mainButton"); }
    // A page without a main button gives an empty title, so a comparison fails with readable text
    // where a null pointer would crash.
    QString mainTitle() const { return mainButton() ? mainButton()->property("title").toString() : QString(); }
    QString pageTitle() const
    {
        QQuickItem* title = find(page(), "pageTitle");
        return title ? title->property("text").toString() : QString();
    }

    QStringList withDefaults; // properties left to the view's defaults
    QQmlEngine engine;
    // Clears itself if the view is destroyed elsewhere, so TearDown cannot delete it twice.
    QPointer<QQuickView> window;
    testsupport::TempFolder config;
    QString configPath;
    PageAccessibility accessibility;
    // Passed to the view even when empty, which keeps the languages of the machine running the
    // tests out of the result.
    QStringList languages;
    PageAudio audio;
    PageShortcuts shortcuts;
    // Default sizes: 500 of 1000 bytes arrive at once and the rest waits for finish(). No test
    // here calls it, so a started download stays half done.
    DownloadServer server;
    FakeAlertPresenter alerts;
};

TEST_F(FlowQmlTest, TheWholeFlowWithKeysAndClicksStoresCompletionAndClosesTheWindow)
{
    languages = {"fr-FR"};
    // French takes a multilingual model, and which one depends on the processor of the machine.
    // With both files on disk the model page reads Continue either way.
    touchModel("ggml-base.bin");
    touchModel("ggml-small.bin");
    open();
    ASSERT_EQ(tab(), 0);
    EXPECT_EQ(root()->implicitWidth(), 550);
    // An empty area measures 2 * 48, so this page adds 650 and the sum is 746.
    EXPECT_EQ(root()->implicitHeight(), 650 + 2 * 48);
    EXPECT_EQ(window->width(), 550);

    EXPECT_EQ(mainTitle(), "Open accessibility preferences");
    pressCtrlReturn(window);
    // The first press only files the request; trust is checked by the second, which is the click
    // below.
    EXPECT_EQ(accessibility.requests, 1);
    EXPECT_EQ(mainTitle(), "Continue");
    click(mainButton());
    ASSERT_EQ(tab(), 1);
    EXPECT_EQ(pageTitle(), "Select your language");
    EXPECT_EQ(root()->implicitHeight(), 450 + 2 * 48);
    // The root's implicit height changes with the page, while the window follows through the event
    // loop, so its height is polled.
    EXPECT_TRUE(testsupport::waitFor([&] { return window->height() == 450 + 2 * 48; }, 2s)) << window->height();
    EXPECT_EQ(find(page(), "languagePicker")->property("displayText").toString(), "French");
    // Nobody has touched the picker: showing the page was enough to detect French from fr-FR and
    // store it.
    EXPECT_EQ(storedActiveMode().language, "fr");

    pressCtrlReturn(window);
    ASSERT_EQ(tab(), 2);
    EXPECT_TRUE(pageTitle() == "We recommend the Nano model" || pageTitle() == "We recommend the Standard model");
    EXPECT_TRUE(find(page(), "modelCard"));
    EXPECT_EQ(mainTitle(), "Continue");
    click(mainButton());
    ASSERT_EQ(tab(), 3);
    // Base belongs to the Nano title and small to the Standard one, so either is right here.
    EXPECT_TRUE(storedActiveMode().voiceModelID == "base" || storedActiveMode().voiceModelID == "small");
    // The model page saves the same mode, and must not undo the language chosen one page earlier.
    EXPECT_EQ(storedActiveMode().language, "fr");

    EXPECT_EQ(mainTitle(), "Continue");
    pressCtrlReturn(window);
    ASSERT_EQ(tab(), 4);
    EXPECT_EQ(pageTitle(), "All set, lets start your first recording");
    click(find(page(), "skipThis"));
    ASSERT_EQ(tab(), 5);
    EXPECT_EQ(root()->implicitHeight(), 550 + 2 * 48);

    pressCtrlReturn(window);
    ASSERT_EQ(tab(), 6);
    EXPECT_EQ(pageTitle(), "You have completed onboarding!");
    EXPECT_FALSE(find(page(), "backButton"));
    // Reaching the last page is not completion; the flag is written by the press on its button.
    EXPECT_FALSE(UserDefaults::current().boolValue(SettingsKey::completedOnboarding));
    click(mainButton());
    EXPECT_TRUE(testsupport::waitFor([&] { return !window->isVisible(); }, 2s));
    // A separate QSettings on the temporary path shows that the flag went to the installed store,
    // which asking UserDefaults again would not show.
    QSettings stored(configPath, QSettings::IniFormat);
    EXPECT_TRUE(stored.value(SettingsKey::completedOnboarding).toBool());
}

TEST_F(FlowQmlTest, CtrlReturnOnTheLastPageFinishesToo)
{
    open();
    // Pages 2 and 4 are jumped over, since the first would need a model file and the second waits
    // for a recording. The last round goes from 5 to 6, where the loop leaves the flow.
    for (const int start : {1, 3, 5}) {
        flow()->setSelectedTab(start);
        settle();
        pressCtrlReturn(window);
        EXPECT_EQ(tab(), start + 1);
    }
    ASSERT_EQ(tab(), 6);
    pressCtrlReturn(window);
    EXPECT_TRUE(UserDefaults::current().boolValue(SettingsKey::completedOnboarding));
    EXPECT_TRUE(testsupport::waitFor([&] { return !window->isVisible(); }, 2s));
}

TEST_F(FlowQmlTest, ADisabledMainButtonIgnoresAClickAndCtrlReturn)
{
    open();
    flow()->setSelectedTab(2);
    settle();
    ASSERT_EQ(mainTitle(), "Download");
    // Kept now because the page, and the model object with it, is gone by the time the download is
    // checked from page 1.
    const QString id = page()->property("model").value<ModelPageModel*>()->modelId();
    click(mainButton());
    ASSERT_EQ(mainTitle(), "Downloading");
    // The request travels over a loopback socket, so it is awaited; otherwise a count of 1 further
    // down could not rule out a late second one.
    ASSERT_TRUE(testsupport::waitFor([&] { return server.gets == 1; }));
    click(mainButton());
    pressCtrlReturn(window);
    settle();
    EXPECT_EQ(server.gets, 1);
    EXPECT_EQ(tab(), 2);
    // Back works during the download, which goes on.
    click(find(page(), "backButton"));
    EXPECT_EQ(tab(), 1);
    EXPECT_TRUE(models->isDownloading(id));
    // The server has sent half of the file and holds the rest, so the progress stays above zero
    // without reaching the end.
    EXPECT_GT(models->downloadProgress(id), 0.0);
}

TEST_F(FlowQmlTest, SettingsPresentedAdvancesTheAppMenuPageOnly)
{
    open();
    for (int page = 0; page < 7; ++page) {
        // Each round sets its own start, so the move from 5 to 6 does not disturb the round after
        // it.
        flow()->setSelectedTab(page);
        settle();
        emit Notifications::hub().settingsPresented();
        settle();
        EXPECT_EQ(tab(), page == 5 ? 6 : page) << "page " << page;
    }
}

TEST_F(FlowQmlTest, PagesStartFreshWhenShownAgain)
{
    open();
    pressCtrlReturn(window);
    ASSERT_EQ(mainTitle(), "Continue");
    // The jump destroys the page that had already asked for permission; going back builds a new
    // one, whose button must ask again.
    flow()->setSelectedTab(1);
    settle();
    flow()->back();
    settle();
    EXPECT_EQ(mainTitle(), "Open accessibility preferences");

    flow()->setSelectedTab(4);
    settle();
    emit Notifications::hub().recordingStarted();
    settle();
    EXPECT_EQ(pageTitle(), "Awesome, now say something");
    click(find(page(), "backButton"));
    ASSERT_EQ(tab(), 3);
    // Page 4 had switched to its recording texts before Back was clicked. Coming forward again
    // must show the opening title, not the kept state.
    flow()->next();
    settle();
    EXPECT_EQ(pageTitle(), "All set, lets start your first recording");
}

TEST_F(FlowQmlTest, ACompletionFollowedByBackOrSkipMovesTheFlowOnlyOnce)
{
    open();
    // Back within the second: the timer goes with the page.
    flow()->setSelectedTab(4);
    settle();
    emit Notifications::hub().recordingComplete();
    settle(200ms);
    click(find(page(), "backButton"));
    ASSERT_EQ(tab(), 3);
    // The completion would be due one second after its signal. With the 200 ms before the click,
    // about 1500 ms have passed, so a surviving timer would already have moved the flow to 5.
    settle(1300ms);
    EXPECT_EQ(tab(), 3);

    // "skip this" within the second.
    flow()->setSelectedTab(4);
    settle();
    emit Notifications::hub().recordingComplete();
    settle(200ms);
    click(find(page(), "skipThis"));
    ASSERT_EQ(tab(), 5);
    settle(1300ms);
    EXPECT_EQ(tab(), 5);

    // Two completions.
    flow()->setSelectedTab(4);
    settle();
    emit Notifications::hub().recordingComplete();
    settle(300ms);
    // Arrives 300 ms into the first second. The flow must reach 5 once, and the wait below is long
    // enough for a second timer to show itself by moving on to 6.
    emit Notifications::hub().recordingComplete();
    EXPECT_TRUE(testsupport::waitFor([&] { return tab() == 5; }, 2s));
    settle(1300ms);
    EXPECT_EQ(tab(), 5);
}

TEST_F(FlowQmlTest, TheAccessibilityAlertContinuesOrStays)
{
    accessibility.trusted = false;
    open();
    pressCtrlReturn(window);
    // The first press asked for permission; this one queries trust, finds none and raises the
    // alert.
    pressCtrlReturn(window);
    // Searched from the window's content item, because the alert need not be a child of the page.
    QQuickItem* alertTitle = find(window->contentItem(), "alertTitle");
    ASSERT_TRUE(alertTitle);
    EXPECT_TRUE(alertTitle->isVisible());
    EXPECT_EQ(alertTitle->property("text").toString(), "Accessibility has not been Enabled");
    click(find(window->contentItem(), "alertReject"));
    EXPECT_EQ(tab(), 0);
    EXPECT_EQ(mainTitle(), "Continue");
    click(mainButton());
    // One query came from the second Ctrl+Return and one from this click. Rejecting the alert kept
    // the Continue title but cached no answer.
    EXPECT_EQ(accessibility.trustQueries, 2);
    click(find(window->contentItem(), "alertAccept"));
    EXPECT_EQ(tab(), 1);
}

TEST_F(FlowQmlTest, TheMicrophonePageStoresTheDeviceChoice)
{
    // Set before the window opens, so the page finds no usable input when it appears and offers to
    // ask for permission.
    audio.control.inputOpenable = false;
    open();
    flow()->setSelectedTab(3);
    settle();
    QQuickItem* picker = find(page(), "devicePicker");
    ASSERT_TRUE(picker);
    // The picker has no effect while the default device is in use, so it is enabled only once the
    // switch is off.
    EXPECT_FALSE(picker->isEnabled());
    click(find(page(), "defaultSwitch"));
    EXPECT_FALSE(UserDefaults::current().boolValue(SettingsKey::useDefaultAudioDevice));
    EXPECT_TRUE(picker->isEnabled());
    EXPECT_EQ(mainTitle(), "Grant Record permission");
    click(mainButton());
    EXPECT_EQ(tab(), 3);
    QQuickItem* refusal = find(page(), "refusal");
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->isVisible());
    audio.control.inputOpenable = true; // a microphone was plugged in
    // The press tries the input again, so the flow moves on without the page being reopened.
    click(mainButton());
    EXPECT_EQ(tab(), 4);
}

TEST_F(FlowQmlTest, TheDictationPageOffersTheRecorderWhenTheShortcutIsMissing)
{
    // Held before the page exists, so the recorder block has to show from the start. The release
    // below must then hide it on the same page, without a change of tab.
    shortcuts.setHeldElsewhere(true);
    open();
    flow()->setSelectedTab(4);
    settle();
    QQuickItem* block = find(page(), "recorderBlock");
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->isVisible());
    shortcuts.setHeldElsewhere(false);
    settle();
    EXPECT_FALSE(block->isVisible());
}

TEST_F(FlowQmlTest, ACounterOutsideThePagesShowsAnEmptyArea)
{
    open();
    // The pages run from 0 to 6, so 7 is the first counter without one. The width stays and the
    // height falls to 2 * 48 = 96.
    flow()->setSelectedTab(7);
    settle();
    EXPECT_FALSE(page());
    EXPECT_EQ(root()->implicitWidth(), 550);
    EXPECT_EQ(root()->implicitHeight(), 2 * 48);
}

TEST_F(FlowQmlTest, TheModelPageFollowsTheModelManagerAndTheSystemLanguagesServeByDefault)
{
    ModeManager::setProcessorFamilyForTesting(ModeManager::ProcessorFamily::other);
    // The only model on disk is the English one. The Continue title below therefore also proves
    // that small.en was recommended: small would have read Download.
    touchModel("ggml-small.en.bin");
    withDefaults = {"preferredLanguages"};
    open();
    flow()->setSelectedTab(2);
    settle();
    EXPECT_EQ(pageTitle(), "We recommend the Standard model");
    EXPECT_EQ(mainTitle(), "Continue");
    QQuickItem* card = find(page(), "modelCard");
    ASSERT_TRUE(card);
    // Nothing was downloaded in this test; a file that is already there counts as complete.
    EXPECT_EQ(card->property("downloadProgress").toDouble(), 1.0);
    click(mainButton());
    EXPECT_EQ(tab(), 3);
    EXPECT_EQ(storedActiveMode().voiceModelID, "small.en");
}

TEST_F(FlowQmlTest, TheLanguagePageDetectsAgainWhenShownAgain)
{
    languages = {"fr-CA"};
    open();
    flow()->setSelectedTab(1);
    settle();
    EXPECT_EQ(storedActiveMode().language, "fr");
    QObject* model = page()->property("model").value<QObject*>();
    ASSERT_TRUE(model);
    // Stands for a choice in the picker, made through the model's property. It is stored at once,
    // without leaving the page.
    model->setProperty("selectedLanguage", "auto");
    EXPECT_EQ(storedActiveMode().language, "auto");
    EXPECT_EQ(find(page(), "languagePicker")->property("displayText").toString(), "Automatic");
    pressCtrlReturn(window);
    ASSERT_EQ(tab(), 2);
    click(find(page(), "backButton"));
    ASSERT_EQ(tab(), 1);
    // The page is a new one and detects from fr-CA again, so its French replaces the Automatic
    // stored before.
    EXPECT_EQ(find(page(), "languagePicker")->property("displayText").toString(), "French");
    EXPECT_EQ(storedActiveMode().language, "fr");
}

TEST_F(FlowQmlTest, ContactButtonsOpenTheirAddressesAndLeaveTheFlow)
{
    QList<QUrl> opened;
    UrlOpener::setOpener([&](const QUrl& url) { opened.append(url); });
    open();
    flow()->setSelectedTab(6);
    settle();
    click(find(page(), "discordButton"));
    click(find(page(), "emailButton"));
    // The opener refers to the local list, so it is removed before the first ASSERT of this body
    // that could return early.
    UrlOpener::setOpener(nullptr);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].scheme(), "https");
    EXPECT_EQ(opened[1].scheme(), "mailto");
    EXPECT_EQ(tab(), 6);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(UserDefaults::current().boolValue(SettingsKey::completedOnboarding));
}

// The accessibility picture keeps its shape in its wider frame: its round badge is drawn
// as wide as it is high.
TEST_F(FlowQmlTest, TheAccessibilityPictureKeepsItsShape)
{
    open();
    ASSERT_EQ(tab(), 0);
    QQuickItem* picture = find(page(), "accessibilityPicture");
    ASSERT_TRUE(picture);
    // The image may load asynchronously, and a picture grabbed too early would hold no badge.
    ASSERT_TRUE(testsupport::waitFor([&] { return picture->property("status").toInt() == 1; }, 5s)); // Ready
    settle(100ms);
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    // The grab is in device pixels and the item geometry in logical ones. On a screen with ratio
    // 2, a window 550 wide gives a shot of 1100 and a scale of 2.
    const qreal scale = shot.width() / qreal(window->width());
    const QRect frame = picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height())).toRect();
    EXPECT_EQ(frame.size(), QSize(450, 200));
    // The badge's blue, wherever it is painted inside the frame.
    QRect badge;
    // Walks the frame in device pixels and unites each matching pixel into one bounding box. An
    // empty QRect united with a pixel gives that pixel, so no first-hit case is needed, and a box
    // that stays invalid means no match.
    for (int y = int(frame.top() * scale); y < int(frame.bottom() * scale); ++y)
        for (int x = int(frame.left() * scale); x < int(frame.right() * scale); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 80 && c.green() > 100 && c.green() < 170)
                badge |= QRect(x, y, 1, 1);
        }
    ASSERT_TRUE(badge.isValid()) << "nothing of the picture is drawn";
    // A few pixels of difference are allowed for softened edges; a picture stretched to the 450 by
    // 200 frame would miss by far more.
    EXPECT_NEAR(badge.width(), badge.height(), 3) << badge.width() << "x" << badge.height();
}
