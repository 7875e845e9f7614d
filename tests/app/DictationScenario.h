#pragma once

// A dictation through the delegate and the controller as the program builds them, over
// fakes of the desktop, the recorder and the engines, and the real mode and model managers.
#include "AppUnderTest.h"
#include "audio/WavFile.h"
#include "core/Notifications.h"
#include "platform/statusitem/StatusItem.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

class DictationScenario : public ::testing::Test {
protected:
    using S = RecordingState;
    using AppDelegate = sayloft::app::AppDelegate;
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        UserDefaults::current().setValue(SettingsKey::appFolderDirectory, tmp.filePath("app"));
        vocabulary.load(); // the built-in vocabulary, written to the temporary folder
        managers = std::make_unique<TestManagers>();
        recorder.recordingsRoot = tmp.filePath("recordings");
        ports = dictationPorts(recorder, recognizer, cloud, *managers, vocabulary, context, insertion, &languageModels);
        ports.microphoneSocket = &micSocket;
        ports.makeSilenceDetector = [this]() -> std::shared_ptr<SilenceDetectorPort> {
            ++detectorsMade;
            return detector;
        };
        ports.diarizer = [this] { return diarizer; };
        ports.speakerLines = speakerLines;
        services.playCompletionSound = [this] { ++chimes; };
        services.shortcuts = &shortcuts;
        services.windows = &windows;
        services.statusItem = &statusItem;
        delegate = &app.build(ports, services);
        delegate->clock = [this] { return nowMs; };
        QObject::connect(delegate, &AppDelegate::alertRequested, [this](const QString& title, const QString& message) {
            alerts << title;
            alertMessages << message;
        });
        QObject::connect(&Notifications::hub(), &Notifications::recordingSaved, &observer, [this] { ++saved; });
        delegate->applicationDidFinishLaunching();
        QObject::connect(delegate->whisperState(), &WhisperState::currentStateChanged, &observer,
                         [this] { states.push_back(delegate->whisperState()->currentState()); });
        delegate->whisperState()->clock = [this] { return nowMs; };
        ASSERT_TRUE(testsupport::waitFor([&] { return state() == S::Ready; }));
        states.clear();
    }

    S state() const { return delegate->whisperState()->currentState(); }
    bool settle(S target)
    {
        return testsupport::waitFor([&] { return state() == target; }, std::chrono::seconds(5));
    }
    // One dictation by the shortcut: a start, the recording, a stop; false when no recording began.
    bool recordThenStop()
    {
        delegate->toggleRecording();
        if (!settle(S::Recording))
            return false;
        delegate->toggleRecording();
        return true;
    }
    // The recordings of the files transcribed, oldest first: their folders in the application
    // folder (the fake recorder keeps the dictations' elsewhere).
    QStringList fileRecordings() const
    {
        QDir recordings(tmp.filePath("app/sayloft/recordings"));
        QStringList folders = recordings.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (QString& folder : folders)
            folder = recordings.filePath(folder);
        return folders;
    }
    // The length of each file recording's output.wav, oldest first.
    QList<quint64> fileRecordingFrames() const
    {
        QList<quint64> frames;
        for (const QString& folder : fileRecordings()) {
            const std::optional<WavInfo> info = WavFile::info(QDir(folder).filePath("output.wav"));
            frames << (info ? info->frames : 0);
        }
        return frames;
    }
    static quint64 framesOf(const QString& wav) { return WavFile::info(wav) ? WavFile::info(wav)->frames : 0; }
    QString metaPath() const
    {
        return QDir(*delegate->whisperState()->activeRecordingFolderPath()).filePath("meta.json");
    }

    testsupport::TempFolder tmp;
    FakeRecorder recorder;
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
    FakeLiveSocket micSocket;
    std::shared_ptr<FakeSilenceDetector> detector;
    int detectorsMade = 0;
    int chimes = 0;
    QObject observer;
    // The diarization engine once started: none until a test starts one.
    std::shared_ptr<DiarizationPort> diarizer;
    std::shared_ptr<CapturedSpeakerLines> speakerLines = std::make_shared<CapturedSpeakerLines>();
    WhisperState::Ports ports;
    AppDelegate::Services services;
    AppUnderTest app;
    AppDelegate* delegate = nullptr;
    std::vector<S> states;
    QStringList alerts, alertMessages;
    int saved = 0;
    qint64 nowMs = 1'000'000;
};
