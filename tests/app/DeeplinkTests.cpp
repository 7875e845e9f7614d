/*
 * Follows links and file paths from text to effect at three depths: the parser alone, the router
 * with its signals collected in lists, and the whole application over fakes. The scenario tests
 * hand lists to handleOpenURLs and read the outcome from the mode manager and the fakes. Recording
 * and transcription finish through the event loop, so those tests wait, while mode and settings
 * links are checked right after the call.
 */
#include "app/Deeplinks.h"

#include "AppFakes.h"
#include "DictationScenario.h"
#include "app/DeeplinkRouter.h"
#include "support/FakeSystemLog.h"
#include "modes/ModeManager.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace sayloft::app;
using testsupport::waitFor;

TEST(Deeplinks, ParseTable)
{
    using K = DeeplinkCommand::Kind;
    struct Case {
        const char* in;
        K kind;
        const char* key;
    };
    // The key is compared in every row, so a link without a mode must leave modeKey empty. Escapes
    // are decoded (my%20mode gives "my mode"), yet ../x comes through unchanged: the parser does
    // not judge keys, and an unlisted one is refused only when the mode is looked up.
    for (auto c : {Case{"sayloft://record", K::toggleRecord, ""}, Case{"sayloft://settings", K::openSettings, ""},
                   Case{"sayloft://mode?key=meeting", K::activateMode, "meeting"},
                   Case{"sayloft://mode?key=my%20mode", K::activateMode, "my mode"},
                   Case{"sayloft://mode?key=../x", K::activateMode, "../x"}, Case{"sayloft://nothing", K::unknown, ""},
                   Case{"file:///tmp/a.wav", K::transcribeFile, ""}, Case{"/tmp/b.wav", K::transcribeFile, ""}}) {
        const DeeplinkCommand d = parseDeeplink(QString::fromUtf8(c.in));
        EXPECT_EQ(d.kind, c.kind) << c.in;
        EXPECT_EQ(d.modeKey, QString::fromUtf8(c.key)) << c.in;
    }
    // The table does not look at filePath, so the decoding of a file URL into a local path is
    // checked here.
    EXPECT_EQ(parseDeeplink("file:///tmp/a%20b.wav").filePath, "/tmp/a b.wav");
}

// What the router tells about a link: an empty file link names what was given, and an
// unlisted mode key (the link's content) stays off the system log.
TEST(DeeplinkRouter, TellsWhatWasGivenAndKeepsTheLinkOffTheSystemLog)
{
    TemporaryDataHome data;
    testsupport::resetUserDefaults();
    testsupport::TempFolder app;
    // The application folder is set before the mode manager is built, since the modes are files in
    // it.
    UserDefaults::current().setValue(SettingsKey::appFolderDirectory, app.filePath("app"));
    ModeManager modes{nullptr, nullptr, nullptr};
    QStringList alerts, selected, files;
    DeeplinkRouter router(modes, [] { return false; });
    QObject::connect(&router, &DeeplinkRouter::modeSelected, [&](const QString& key) { selected << key; });
    QObject::connect(&router, &DeeplinkRouter::transcribeFileRequested, [&](const QString& path) { files << path; });
    QObject::connect(&router, &DeeplinkRouter::alertRequested,
                     [&](const QString& title, const QString& message) { alerts << title + ": " + message; });
    FakeSystemLog systemLog;
    router.open({"file://"});
    router.open({"sayloft://mode?key=private-key-4711"});
    EXPECT_EQ(alerts.join('\n').toStdString(), "Could not transcribe file: file:// is not a file");
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(systemLog.received("Couldn't find the mode")) << "the failure itself is logged";
    EXPECT_FALSE(systemLog.received("private-key-4711"));
}

// Links and files handed to the program, through to their dictation.
TEST_F(DictationScenario, DeeplinksTable)
{
    Mode meeting;
    meeting.key = "meeting";
    meeting.name = "Meeting";
    meeting.voiceModelID = Model::tiny().id;
    managers->add(meeting);
    delegate->handleOpenURLs({"sayloft://mode?key=meeting"});
    EXPECT_EQ(managers->modes.activeModeKey(), "meeting");
    delegate->handleOpenURLs({"sayloft://mode?key=../etc/passwd", "sayloft://settings"});
    EXPECT_EQ(managers->modes.activeModeKey(), "meeting");
    EXPECT_EQ(windows.settingsOpened, 0); // the rest of the list is dropped
    // The same link alone does open the settings, so the zero above comes from the refused entry
    // before it.
    delegate->handleOpenURLs({"sayloft://settings"});
    EXPECT_EQ(windows.settingsOpened, 1);

    UserDefaults::current().setValue(SettingsKey::recordingViewEnabled, false);
    delegate->handleOpenURLs({"sayloft://record"});
    // A start that must not happen gives nothing to wait for, so the loop runs 30 ms to let a late
    // one show.
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(recorder.starts, 0); // never a silent recording
    UserDefaults::current().setValue(SettingsKey::recordingViewEnabled, true);
    delegate->handleOpenURLs({"sayloft://record"});
    ASSERT_TRUE(settle(S::Recording));
    EXPECT_TRUE(windows.recordingVisible);
}

TEST_F(DictationScenario, TranscribeFileThroughTheSameCompletion)
{
    const QString file = testsupport::testDataPath("speech_one_voice.wav");
    delegate->handleOpenURLs({file});
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
    // The alert is checked without waiting, so a missing file must be reported before the call
    // returns.
    delegate->handleOpenURLs({tmp.filePath("missing.wav")});
    EXPECT_TRUE(alerts.contains("Could not transcribe file"));
}

TEST_F(DictationScenario, FileGivenAtLaunchIsTranscribed)
{
    // build replaces the fixture's delegate and controller with a new pair on the same ports, so
    // the insertion fake still sees the paste.
    AppDelegate& launched = app.build(ports, services);
    launched.applicationDidFinishLaunching();
    launched.handleOpenURLs({testsupport::testDataPath("speech_one_voice.wav")}); // before the first state lands
    ASSERT_TRUE(waitFor([&] { return saved == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
}
