// What a dictation leaves on disk, with the real recorder writing its files on a small real
// file system: the record's duration, a full disk, a cancel.

#include "AppUnderTest.h"
#include "app/RecorderAdapter.h"
#include "audio/AudioManager.h"
#include "audio/Recorder.h"
#include "audio/WavFile.h"
#include "core/Notifications.h"
#include "platform/audio/FakeAudio.h"
#include "platform/statusitem/StatusItem.h"
#include "settings/AppFolders.h"
#include "settings/UserDefaults.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace sayloft::app;

using testsupport::waitFor;
using S = RecordingState;

namespace {

class RecordingStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disk.mayMount())
            GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.error().toStdString();
        ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
        testsupport::resetUserDefaults();
        UserDefaults::current().setValue(SettingsKey::appFolderDirectory, disk.path());
        UserDefaults::current().setValue(SettingsKey::useAudioEngine, false);
        vocabulary.load();
        managers = std::make_unique<TestManagers>();
        capture.captureDevices = {QStringLiteral("fakemic")};
        capture.inputFormat = {16000, 1};
        control.sources = {{3, QStringLiteral("fakemic"), QStringLiteral("Fake Microphone"), 1, 16000}};
        control.defaultSourceName = QStringLiteral("fakemic");
        audio = std::make_unique<AudioManager>(control, sounds);
        recorder = std::make_unique<Recorder>(*audio, capture);
        recorder->setClock([] { return qint64(1'000'000); }); // no appends while recording
        port = std::make_unique<RecorderAdapter>(*recorder);
        WhisperState::Ports ports
            = dictationPorts(*port, recognizer, cloud, *managers, vocabulary, context, insertion, &languageModels);
        AppDelegate::Services services;
        services.shortcuts = &shortcuts;
        services.windows = &windows;
        services.statusItem = &statusItem;
        delegate = &app.build(ports, services);
        QObject::connect(delegate, &AppDelegate::alertRequested, &observer,
                         [this](const QString& title, const QString& message) { alerts << title + " | " + message; });
        QObject::connect(&Notifications::hub(), &Notifications::recordingSaved, &observer, [this] { ++saved; });
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(waitFor([&] { return state() == S::Ready; }));
    }
    void TearDown() override
    {
        app.delegate.reset();
        app.state.reset();
        port.reset();
        recorder.reset();
        audio.reset();
    }

    S state() const { return delegate->whisperState()->currentState(); }
    bool settle(S target)
    {
        return waitFor([&] { return state() == target; }, std::chrono::seconds(10));
    }
    // Records the samples by the toggle; the recording's folder.
    // beforeSpeech runs once the recording has begun, before its samples come.
    QString record(size_t samples, const std::function<void()>& beforeSpeech = {})
    {
        delegate->toggleRecording();
        if (!settle(S::Recording))
            return {};
        const QString folder = recorder->activeRecordingFolderPath().value_or(QString());
        if (beforeSpeech)
            beforeSpeech();
        FakeCaptureStream* mic = capture.last(FakeAudioCaptureProvider::Kind::captureSession);
        if (mic)
            mic->push(std::vector<float>(samples, 0.3f));
        return folder;
    }
    std::optional<RecordingMetadata> metaOf(const QString& folder) const
    {
        QFile file(QDir(folder).filePath("meta.json"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        const auto json = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (!json.is_object())
            return std::nullopt;
        return RecordingMetadata::fromJSON(json);
    }

    testsupport::SmallDisk disk{512 * 1024};
    FakeAudioDeviceControl control;
    FakeSoundPlayer sounds;
    FakeAudioCaptureProvider capture;
    std::unique_ptr<AudioManager> audio;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<RecorderAdapter> port;
    FakeRecognizer recognizer;
    FakeCloud cloud;
    std::unique_ptr<TestManagers> managers;
    SettingsManager vocabulary;
    FakeContext context;
    FakeInsertion insertion;
    FakeShortcuts shortcuts;
    FakeLanguageModels languageModels;
    FakeWindows windows;
    FakeStatusItem statusItem;
    QObject observer;
    AppUnderTest app;
    AppDelegate* delegate = nullptr;
    QStringList alerts;
    int saved = 0;
};

} // namespace

// meta.json's duration is the written output.wav's length in whole milliseconds,
// truncated: 8008 samples are 500.5 ms.
TEST_F(RecordingStorage, TheDurationIsTheWrittenFilesLengthTruncated)
{
    const QString folder = record(8008);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    ASSERT_TRUE(waitFor([&] { return saved == 1; }));
    const auto meta = metaOf(folder);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->duration, 500);
    EXPECT_EQ(WavFile::info(QDir(folder).filePath("output.wav"))->frames, 8008u);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

// A disk too full for the recording: the text is still recognised and inserted and stays
// shown; the user is told what could not be written, where and why; a record that could
// not be written is not announced. Once there is room again the next dictation is whole.
TEST_F(RecordingStorage, AFullDiskIsToldAndTheDictationGoesOn)
{
    struct Case {
        const char* name;
        qint64 keepFree; // bytes left free before the recording
        bool recordWritten;
        const char* told;
    };
    const Case cases[] = {
        {"no room at all", 0, false, "It is not kept in History."},
        {"room for the record, not for the audio", 12 * 1024, true, "History keeps its text without the audio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        saved = 0;
        insertion.pasted.clear();
        // The disk fills before the audio comes: no append can write it ahead of the end.
        bool filled = false;
        const QString folder = record(32000, [&] { filled = disk.fill(c.keepFree); }); // 2 s: 64 KB of audio
        ASSERT_FALSE(folder.isEmpty());
        ASSERT_TRUE(filled);
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Complete));
        EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
        EXPECT_EQ(delegate->whisperState()->resultText(), "hello world");
        ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); })) << "the failed write was not told";
        ASSERT_EQ(alerts.size(), 1) << alerts.join('\n').toStdString();
        EXPECT_TRUE(alerts[0].startsWith("Could not save the recording | ")) << alerts[0].toStdString();
        EXPECT_TRUE(alerts[0].contains(folder)) << alerts[0].toStdString();
        EXPECT_TRUE(alerts[0].contains("No space left on device")) << alerts[0].toStdString();
        EXPECT_TRUE(alerts[0].contains(c.told)) << alerts[0].toStdString();
        EXPECT_EQ(saved, c.recordWritten ? 1 : 0);
        const auto meta = metaOf(folder);
        EXPECT_EQ(meta.has_value(), c.recordWritten);
        if (meta) {
            EXPECT_EQ(meta->result, "hello world");
            EXPECT_EQ(meta->duration, 0) << "no output.wav was written";
        }
        EXPECT_EQ(recorder->microphoneFloatData().size(), 32000u) << "the samples stay in memory";
        disk.freeSpace();
    }

    alerts.clear();
    saved = 0;
    const QString folder = record(16000);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    ASSERT_TRUE(waitFor([&] { return saved == 1; }));
    EXPECT_EQ(metaOf(folder)->duration, 1000);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}

// A dictation cancelled while it is processed leaves no folder: not its output.wav, not
// the final write that was under way, nothing the start-up recovery would list.
TEST_F(RecordingStorage, CancelWhileProcessingRemovesTheRecording)
{
    const QString kept = record(16000);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    ASSERT_TRUE(waitFor([&] { return saved == 1; }));

    recognizer.hold = true;
    const QString folder = record(16000);
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return bool(recognizer.pending); }));
    ASSERT_EQ(state(), S::Processing);
    delegate->cancelRecording();
    ASSERT_TRUE(settle(S::Ready));
    recognizer.pending();
    testsupport::spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(QFileInfo::exists(QDir(kept).filePath("meta.json"))) << "a finished dictation stays";
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
}
