#pragma once

// Fakes of everything the dictation controller and the application drive.

#include "app/AppWindows.h"
#include "dictation/DictationPorts.h"
#include "dictation/SpeakerTurns.h"
#include "dictation/WhisperState.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "settings/SettingsManager.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <deque>

struct FakeRecorder : RecorderPort {
    QObject lifetime; // delayed answers die with the fake
    QString recordingsRoot;
    std::optional<QString> startError;
    std::vector<float> mic = std::vector<float>(16000, 0.1f);
    std::vector<float> sys;
    // When set, the microphone samples handed out (shared, like the recorder's store).
    std::optional<RecordingSamples> sharedMic;
    std::optional<QString> wav;
    int starts = 0, stops = 0, cancels = 0;
    std::atomic<int> wavWrites = 0;
    bool capturing = false;
    std::vector<float> lastWritten;
    const float* lastWrittenData = nullptr;
    int stopDelayMs = 0;
    int startDelayMs = 0; // the microphone answers the start this late (0: at once)

    void startRecording(std::function<void(std::optional<QString>)> done) override
    {
        ++starts;
        auto start = [this, done] {
            if (startError) {
                done(startError);
                return;
            }
            capturing = true;
            applied.clear();
            const QString folder = QDir(recordingsRoot).filePath(QString::number(1700000000 + starts));
            QDir().mkpath(folder);
            wav = QDir(folder).filePath("output.wav");
            done(std::nullopt);
        };
        if (startDelayMs > 0)
            QTimer::singleShot(startDelayMs, &lifetime, start);
        else
            start();
    }
    // What the recording's mode asked of it, in order.
    struct Applied {
        bool systemAudio = false, duckOutput = false;
        size_t atMicrophoneSample = 0; // how much of the microphone was recorded by then
    };
    std::vector<Applied> applied;
    void applyMode(bool systemAudio, bool duckOutput) override
    {
        applied.push_back({systemAudio, duckOutput, microphoneFloatData().size()});
    }
    void stopRecording(std::function<void()> done) override
    {
        ++stops;
        QTimer::singleShot(stopDelayMs, &lifetime, [this, done] {
            capturing = false;
            done();
        });
    }
    // The cause a removal of a cancelled recording fails with; none: it is removed.
    std::optional<QString> removalError;
    void cancelRecording(std::function<void()> done, std::function<void(std::optional<QString>)> removed) override
    {
        ++cancels;
        capturing = false;
        done();
        if (const std::optional<RecordingFolderPath> folder = wav ? RecordingFolderPath::ofWav(*wav) : std::nullopt)
            discardRecording(*folder, std::move(removed));
        else if (wav && removed)
            removed(RecordingFolderPath::notARecordingFolder(*wav));
    }
    RecordingSamples microphoneFloatData() const override
    {
        return sharedMic ? *sharedMic : RecordingSamples::adopt(mic);
    }
    RecordingSamples systemFloatData() const override { return RecordingSamples::adopt(sys); }
    std::optional<QString> outputWavPath() const override { return wav; }
    // While held, writeWavFile (off the main thread) waits until it is released.
    struct WriteHold {
        std::mutex mutex;
        std::condition_variable released;
        bool held = false, writing = false;
        void hold()
        {
            std::lock_guard lock(mutex);
            held = true;
        }
        void release()
        {
            {
                std::lock_guard lock(mutex);
                held = false;
            }
            released.notify_all();
        }
        bool isWriting()
        {
            std::lock_guard lock(mutex);
            return writing;
        }
        void pass()
        {
            std::unique_lock lock(mutex);
            writing = true;
            released.wait(lock, [this] { return !held; });
            writing = false;
        }
    };
    std::shared_ptr<WriteHold> writeHold = std::make_shared<WriteHold>();
    std::optional<QString> writeWavFile(const QString& path, std::span<const float> samples, QString*) override
    {
        writeHold->pass();
        ++wavWrites;
        lastWritten.assign(samples.begin(), samples.end());
        lastWrittenData = samples.data();
        return path;
    }
    void discardRecording(const RecordingFolderPath& folder,
                          std::function<void(std::optional<QString>)> removed) override
    {
        discarded << QDir(folder.path()).filePath("output.wav");
        QTimer::singleShot(0, &lifetime, [removed, error = removalError] {
            if (removed)
                removed(error);
        });
    }
    QStringList discarded; // the recordings removed, by their output.wav
    void streamMicrophone(std::function<void(const std::vector<float>&)> listener) override { micListener = listener; }
    void streamSystemAudio(std::function<void(const std::vector<float>&)>) override { }
    void stopStreaming() override { micListener = {}; }
    void setCaptureFailedHandler(std::function<void(const QString&)> handler) override { captureFailed = handler; }
    // The microphone disappears mid-recording.
    void loseMicrophone(const QString& message)
    {
        if (captureFailed)
            QTimer::singleShot(0, &lifetime, [h = captureFailed, message] { h(message); });
    }
    std::function<void(const QString&)> captureFailed;
    std::function<void(const std::vector<float>&)> micListener;
};

struct FakeRecognizer : LocalRecognizerPort {
    QObject lifetime; // delayed answers die with the fake
    bool loadOk = true;
    bool context = false;
    int loads = 0, transcriptions = 0;
    size_t lastSampleCount = 0;
    const float* lastSampleData = nullptr;
    Transcript result{"hello world", {}};
    bool hold = false;
    std::function<void()> pending;
    void load(const QString&, std::function<void(bool)> done) override
    {
        ++loads;
        context = context || loadOk;
        QTimer::singleShot(0, &lifetime, [done, ok = loadOk] { done(ok); });
    }
    void release() override { context = false; }
    bool hasContext() const override { return context; }
    void transcribe(const RecordingSamples& samples, const QString&, const QString&, bool, bool,
                    std::function<void(Transcript)> done) override
    {
        ++transcriptions;
        lastSampleCount = samples.size();
        lastSampleData = samples.data();
        if (hold) {
            pending = [done, r = result] { done(r); };
            return;
        }
        QTimer::singleShot(0, &lifetime, [done, r = result] { done(r); });
    }
};

struct FakeCloud : CloudRecognitionPort {
    QObject lifetime; // delayed answers die with the fake
    std::optional<QString> failWith;
    int uploads = 0, batches = 0;
    QString lastModel, lastKey;
    void shortlivedKey(std::function<void(Result<QString, QString>)> done) override
    {
        done(failWith ? Result<QString, QString>::failure(*failWith) : Result<QString, QString>::success("key"));
    }
    void deepgramBatch(const RecordingSamples&, const QString&, bool, const QString& model, const QStringList&,
                       const QString&, std::function<void(Result<Transcript, QString>)> done) override
    {
        ++batches;
        lastModel = model;
        done(failWith ? Result<Transcript, QString>::failure(*failWith)
                      : Result<Transcript, QString>::success({"from deepgram", {}}));
    }
    void openAIUpload(const RecordingSamples&, const QString& modelID, const QString&, bool, const QString& key,
                      const QStringList&, std::function<void(Result<Transcript, QString>)> done) override
    {
        ++uploads;
        lastModel = modelID;
        lastKey = key;
        QTimer::singleShot(0, &lifetime, [done, f = failWith] {
            done(f ? Result<Transcript, QString>::failure(*f)
                   : Result<Transcript, QString>::success({"from upload", {}}));
        });
    }
};

// Runs the event loop until done() or ten seconds passed.
inline bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A keychain whose reads answer some time after they were asked, as one that is still
// unlocking does.
struct SlowSecretStore : MemorySecretStore {
    int readDelayMs = 0;
    void readSecret(const QString& account, QObject* context, Callback done) override
    {
        QTimer::singleShot(readDelayMs, context,
                           [this, account, context, done] { MemorySecretStore::readSecret(account, context, done); });
    }
};

// Points XDG_DATA_HOME (the models folder) at a temporary folder while it lives.
struct TemporaryDataHome {
    TemporaryDataHome()
        : previous(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    }
    ~TemporaryDataHome() { qputenv("XDG_DATA_HOME", previous); }
    QTemporaryDir folder;
    QByteArray previous;
};

// The real model and mode managers over temporary folders: the modes are files in the
// application folder (which the test has set), the models those of the catalogue, on
// disk when their file is in the models folder; the custom models' keys in a keychain.
// The active mode is "default" on the tiny voice model, which is on disk (tinyModelFile,
// or a placeholder) with the voice-activity model.
struct TestManagers {
    explicit TestManagers(const QString& tinyModelFile = {})
    {
        if (!tinyModelFile.isEmpty())
            QFile::copy(tinyModelFile, Model::tiny().localPath());
        setOnDisk(Model::tiny(), true);
        setOnDisk(Model::vadV1(), true);
        Mode mode;
        mode.voiceModelID = Model::tiny().id;
        modes.saveMode(mode);
        modes.setActiveMode(mode.key, false);
    }
    Mode active() { return modes.activeMode(); }
    // Changes the active mode and writes its file.
    void edit(const std::function<void(Mode&)>& change)
    {
        Mode mode = modes.activeMode();
        change(mode);
        modes.saveMode(mode);
    }
    void add(const Mode& mode) { modes.saveMode(mode); }
    // The model's file arrives through the downloader (it reports the request, then the
    // completion), or is deleted.
    void setOnDisk(const Model& model, bool onDisk)
    {
        if (!onDisk) {
            models.deleteModelFile(model);
            QCoreApplication::processEvents(); // its report is handled before the test goes on
            return;
        }
        if (!QFile::exists(model.localPath())) {
            QFile file(model.localPath());
            if (file.open(QIODevice::WriteOnly))
                file.write("model");
        }
        models.download(model);
        spinUntil([&] { return models.isModelDownloaded(model); });
    }
    // A custom OpenAI-compatible voice model, stored as the settings store it: the file
    // with an empty key, the key in the keychain (none: nothing stored). Its key is read
    // before this returns.
    Model addUploadModel(const QString& id, const QString& name, const std::optional<QString>& key)
    {
        ModelConfiguration configuration{id, name, QStringLiteral("openai"), QStringLiteral("whisper-1"), {}};
        QDir().mkpath(models.modelConfigurationFolderPath());
        QFile file(QDir(models.modelConfigurationFolderPath()).filePath(id + ".json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::fromStdString(configuration.toJSON().dump()));
        file.close();
        QObject context;
        if (key) {
            keychain.setSecret(id, *key);
        } else {
            bool deleted = false;
            keychain.deleteSecret(id, &context, [&](const SecretStore::Result&) { deleted = true; });
            spinUntil([&] { return deleted; });
        }
        models.loadCustomModels();
        bool read = false;
        models.whenKeysRead(&context, [&] { read = true; });
        spinUntil([&] { return read; });
        return *models.voiceModel(id);
    }
    void useVoiceModel(const Model& model)
    {
        edit([&](Mode& m) { m.voiceModelID = model.id; });
    }
    void useLanguageModel(const Model& model, const QString& prompt = {})
    {
        edit([&](Mode& m) {
            m.languageModelEnabled = true;
            m.languageModelID = model.id;
            if (!prompt.isEmpty())
                m.prompt = prompt;
        });
    }

    TemporaryDataHome data;
    SlowSecretStore keychain;
    ModelManager models{&keychain};
    ModeManager modes{&models, nullptr, nullptr};
};

struct FakeContext : ContextPort {
    QObject lifetime; // delayed answers die with the fake
    std::optional<FrontApplication> front;
    std::optional<QString> selection;
    std::optional<FocusedElement> focused;
    std::optional<FrontApplication> frontmostApplication() override { return front; }
    std::optional<QString> selectedText() override { return selection; }
    std::optional<FocusedElement> focusedElement() override { return focused; }
    // How late the front application is answered (with what is in front then); -1: never.
    int frontReadDelayMs = 0;
    void readFrontmostApplication(QObject* context, std::function<void(std::optional<FrontApplication>)> done) override
    {
        if (frontReadDelayMs < 0)
            return;
        QPointer<QObject> target(context);
        QTimer::singleShot(frontReadDelayMs, &lifetime, [this, target, done] {
            if (target)
                done(front);
        });
    }
    // How late the reads of the focused element are answered (with what is focused then);
    // -1: never.
    int readDelayMs = 0;
    void readFocusedElement(QObject* context, std::function<void(std::optional<FocusedElement>)> done) override
    {
        if (readDelayMs < 0)
            return;
        QPointer<QObject> target(context);
        QTimer::singleShot(readDelayMs, &lifetime, [this, target, done] {
            if (target)
                done(focused);
        });
    }
    void namesFromFrontWindow(std::function<void(QStringList)> done) override
    {
        QTimer::singleShot(0, &lifetime, [done] { done({}); });
    }
    bool trusted = true;
    bool isAccessibilityTrusted() override { return trusted; }
};

struct FakeInsertion : InsertionPort {
    QString pasteboard;
    QStringList pasted, typed;
    QString recent;
    int saves = 0, restores = 0;
    QString saved;
    QString readClipboardText() override { return pasteboard; }
    bool refuseCopies = false; // the clipboard keeps what it holds
    bool copyToClipboard(const QString& text) override
    {
        if (refuseCopies)
            return false;
        pasteboard = text;
        return true;
    }
    void saveClipboard() override
    {
        ++saves;
        saved = pasteboard;
    }
    void restoreClipboard() override
    {
        ++restores;
        pasteboard = saved;
    }
    void typeText(const QString& text) override { typed << text; }
    void simulatePaste() override { pasted << pasteboard; }
    QString recentText(double) override { return recent; }
    // Where landing is not set: a focused editable element took the text, else nowhere.
    bool targetConfirmed = true;
    // Where the desktop tells the text went; none: as targetConfirmed says.
    std::optional<Target> landing;
    bool landingUnanswered = false; // the desktop never tells
    void checkLanding(QObject*, std::function<void(Target)> done) override
    {
        if (landingUnanswered)
            return;
        done(landing.value_or(targetConfirmed ? Target::editableElement : Target::nowhere));
    }
    bool terminal = false; // the paste keystroke goes to a terminal
    bool sentToTerminal() override { return terminal; }
};

struct FakeShortcuts : ShortcutsPort {
    std::map<Name, std::pair<std::function<void()>, std::function<void()>>> handlers;
    std::map<Name, bool> enabled;
    void applyDefaultShortcuts() override { }
    void setHandlers(Name name, std::function<void()> down, std::function<void()> up) override
    {
        handlers[name] = {down, up};
    }
    void setEnabled(Name name, bool on) override { enabled[name] = on; }
    QString describe(Name) override { return "Alt+Space"; }
    void press(Name name)
    {
        if (handlers[name].first)
            handlers[name].first();
    }
    void release(Name name)
    {
        if (handlers[name].second)
            handlers[name].second();
    }
};

struct FakeLanguageModels : LanguageModelPort {
    QObject lifetime; // delayed answers die with the fake
    std::optional<QString> failWith; // the cloud chat fails
    std::optional<QString> loadFailWith; // the local model does not load
    std::optional<QString> localFailWith; // the local completion fails
    QString answer = "rewritten";
    int cloudCalls = 0, localCalls = 0, loads = 0;
    void loadLocal(const Model&, std::function<void(std::optional<QString>)> done) override
    {
        ++loads;
        QTimer::singleShot(0, &lifetime, [done, f = loadFailWith] { done(f); });
    }
    void completeCloud(const Model&, bool, const QString&, const QList<PromptExample>&, const QString&,
                       std::function<void(const QString&)> chunk,
                       std::function<void(Result<QString, LanguageModelError>)> done) override
    {
        ++cloudCalls;
        QTimer::singleShot(0, &lifetime, [this, chunk, done] {
            if (failWith) {
                done(Result<QString, LanguageModelError>::failure({LanguageModelError::Kind::noAnswer, *failWith}));
                return;
            }
            chunk(answer.left(3));
            done(Result<QString, LanguageModelError>::success(answer));
        });
    }
    void completeLocal(const QString&, std::function<void(const QString&)> token,
                       std::function<void(Result<QString, LanguageModelError>)> done) override
    {
        ++localCalls;
        QTimer::singleShot(0, &lifetime, [this, token, done] {
            if (localFailWith) {
                done(
                    Result<QString, LanguageModelError>::failure({LanguageModelError::Kind::noAnswer, *localFailWith}));
                return;
            }
            token(answer.left(2));
            done(Result<QString, LanguageModelError>::success(answer));
        });
    }
};

struct FakeWindows : sayloft::app::AppWindows {
    bool recordingVisible = false;
    int presentations = 0, closes = 0, downloads = 0, settingsOpened = 0, onboarding = 0;
    std::function<void(const QString&)> pendingChooser;
    void presentRecordingView(bool) override
    {
        ++presentations;
        recordingVisible = true;
    }
    void closeRecordingWindow() override
    {
        ++closes;
        recordingVisible = false;
    }
    bool isRecordingWindowVisible() const override { return recordingVisible; }
    void setRecordingViewMinimized(bool) override { }
    void openHistoryWindow() override { }
    void openSettingsWindow() override { ++settingsOpened; }
    void showDownloadWindow(const Model&) override { ++downloads; }
    void setDownloadWindowClosedHandler(std::function<void()> closed) override { closeDownloadWindow = closed; }
    // The user closes the download window.
    std::function<void()> closeDownloadWindow;
    void showOnboarding() override { ++onboarding; }
    void chooseFileToTranscribe(std::function<void(const QString&)> chosen) override { pendingChooser = chosen; }
};

// A live socket whose service sends its last final results only after CloseStream.
struct FakeLiveSocket : LiveSocketPort {
    QObject lifetime; // delayed answers die with the fake
    UpdateHandler handler;
    int connects = 0, closes = 0;
    QStringList finalsOnClose;
    int closeDelayMs = 20;
    void connect(const QString&, const QString&, const QStringList&, bool, int, int) override { ++connects; }
    void send(const std::vector<float>&) override { }
    void setUpdateHandler(UpdateHandler h) override { handler = h; }
    void closeSession(std::function<void()> finished) override
    {
        ++closes;
        if (!connects) {
            if (finished)
                QTimer::singleShot(0, &lifetime, finished);
            return;
        }
        QTimer::singleShot(closeDelayMs, &lifetime, [this, finished] {
            for (const QString& text : finalsOnClose)
                if (handler)
                    handler(text, {Segment{text, 0, 1, {}, 0}}, true);
            finalsOnClose.clear();
            if (finished)
                finished();
        });
    }
    void final(const QString& text) { handler(text, {Segment{text, 0, 1, {}, 0}}, true); }
};

struct FakeSilenceDetector : SilenceDetectorPort {
    bool fails = false;
    bool silent = false;
    // The speech: the first half, or the given ranges.
    std::optional<std::vector<std::pair<size_t, size_t>>> ranges;
    std::optional<std::vector<std::pair<size_t, size_t>>> speechRanges(std::span<const float> samples, int) override
    {
        if (fails)
            return std::nullopt;
        if (silent)
            return std::vector<std::pair<size_t, size_t>>{};
        if (ranges)
            return ranges;
        return std::vector<std::pair<size_t, size_t>>{{0, samples.size() / 2}};
    }
};

struct FakeLiveStream : LiveDiarizationPort {
    std::atomic<int> calls{0};
    std::vector<size_t> sizes; // written by one call at a time
    QList<SpeakerTurn> process(std::span<const float> samples) override
    {
        sizes.push_back(samples.size());
        ++calls;
        return {{0.0f, 1.0f, "1"}};
    }
};

struct FakeDiarizer : DiarizationPort {
    QList<SpeakerTurn> turns;
    std::shared_ptr<FakeLiveStream> live = std::make_shared<FakeLiveStream>();
    int streamsMade = 0;
    QList<SpeakerTurn> diarize(std::span<const float>) override { return turns; }
    std::shared_ptr<LiveDiarizationPort> makeLiveStream() override
    {
        ++streamsMade;
        return live;
    }
};

// The ports every dictation of a test runs on, over the test's managers; the live sockets,
// the silence detector and the diarization engine are the test's to add.
inline WhisperState::Ports dictationPorts(RecorderPort& recorder, LocalRecognizerPort& recognizer,
                                          CloudRecognitionPort& cloud, TestManagers& managers,
                                          SettingsManager& vocabulary, ContextPort& context, InsertionPort& insertion,
                                          LanguageModelPort* languageModels = nullptr)
{
    WhisperState::Ports ports;
    ports.recorder = &recorder;
    ports.localRecognizer = &recognizer;
    ports.cloud = &cloud;
    ports.modes = &managers.modes;
    ports.models = &managers.models;
    ports.vocabulary = &vocabulary;
    ports.context = &context;
    ports.insertion = &insertion;
    ports.languageModels = languageModels;
    return ports;
}
