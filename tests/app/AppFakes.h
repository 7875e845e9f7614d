#pragma once

// Fakes of everything the dictation controller and the application drive.

#include "app/AppWindows.h"
#include "dictation/DictationPorts.h"
#include "dictation/SpeakerTurns.h"
#include "settings/SettingsManager.h"

#include <QDir>
#include <QTimer>
#include <atomic>
#include <deque>

struct FakeRecorder : RecorderPort {
    QString recordingsRoot;
    std::optional<QString> startError;
    std::vector<float> mic = std::vector<float>(16000, 0.1f);
    std::vector<float> sys;
    // When set, the microphone samples handed out (shared, like the recorder's store).
    std::optional<RecordingSamples> sharedMic;
    std::optional<QString> wav;
    int starts = 0, stops = 0, cancels = 0, wavWrites = 0;
    bool capturing = false;
    std::vector<float> lastWritten;
    const float* lastWrittenData = nullptr;
    int stopDelayMs = 0;

    void startRecording(std::function<void(std::optional<QString>)> done) override
    {
        ++starts;
        if (startError) {
            done(startError);
            return;
        }
        capturing = true;
        const QString folder = QDir(recordingsRoot).filePath(QString::number(1700000000 + starts));
        QDir().mkpath(folder);
        wav = QDir(folder).filePath("output.wav");
        done(std::nullopt);
    }
    void stopRecording(std::function<void()> done) override
    {
        ++stops;
        QTimer::singleShot(stopDelayMs, [this, done] {
            capturing = false;
            done();
        });
    }
    void cancelRecording(std::function<void()> done) override
    {
        ++cancels;
        capturing = false;
        done();
    }
    RecordingSamples microphoneFloatData() const override
    {
        return sharedMic ? *sharedMic : RecordingSamples::adopt(mic);
    }
    RecordingSamples systemFloatData() const override { return RecordingSamples::adopt(sys); }
    std::optional<QString> outputWavURL() const override { return wav; }
    bool writeWavFile(std::span<const float> samples) override
    {
        ++wavWrites;
        lastWritten.assign(samples.begin(), samples.end());
        lastWrittenData = samples.data();
        return true;
    }
    void loadAudioFile(const QString& path, std::function<void(PortResult<RecordingSamples>)> done) override
    {
        if (!QFileInfo::exists(path)) {
            done(PortResult<RecordingSamples>::failure("no such file"));
            return;
        }
        startRecording([](std::optional<QString>) {});
        capturing = false;
        done(PortResult<RecordingSamples>::success(microphoneFloatData()));
    }
    void streamMicrophone(std::function<void(const std::vector<float>&)> listener) override { micListener = listener; }
    void streamSystemAudio(std::function<void(const std::vector<float>&)>) override { }
    void stopStreaming() override { micListener = {}; }
    void setCaptureFailedHandler(std::function<void(const QString&)> handler) override { captureFailed = handler; }
    // The microphone disappears mid-recording.
    void loseMicrophone(const QString& message)
    {
        if (captureFailed)
            QTimer::singleShot(0, [h = captureFailed, message] { h(message); });
    }
    std::function<void(const QString&)> captureFailed;
    std::function<void(const std::vector<float>&)> micListener;
};

struct FakeRecognizer : LocalRecognizerPort {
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
        QTimer::singleShot(0, [done, ok = loadOk] { done(ok); });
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
        QTimer::singleShot(0, [done, r = result] { done(r); });
    }
};

struct FakeCloud : CloudRecognitionPort {
    std::optional<QString> failWith;
    int uploads = 0, batches = 0;
    QString lastModel, lastKey;
    void shortlivedKey(std::function<void(PortResult<QString>)> done) override
    {
        done(failWith ? PortResult<QString>::failure(*failWith) : PortResult<QString>::success("key"));
    }
    void deepgramBatch(const RecordingSamples&, const QString&, bool, const QString& model, const QStringList&,
                       const QString&, std::function<void(PortResult<Transcript>)> done) override
    {
        ++batches;
        lastModel = model;
        done(failWith ? PortResult<Transcript>::failure(*failWith)
                      : PortResult<Transcript>::success({"from deepgram", {}}));
    }
    void openAIUpload(const RecordingSamples&, const QString& modelID, const QString&, bool, const QString& key,
                      const QStringList&, std::function<void(PortResult<Transcript>)> done) override
    {
        ++uploads;
        lastModel = modelID;
        lastKey = key;
        QTimer::singleShot(0, [done, f = failWith] {
            done(f ? PortResult<Transcript>::failure(*f) : PortResult<Transcript>::success({"from upload", {}}));
        });
    }
};

struct FakeModes : ModesPort {
    QList<Mode> list;
    QString activeKey = "default";
    QList<Model> voiceModels{Model::tiny()};
    QList<Model> languageModels;
    int activations = 0;
    FakeModes()
    {
        list.push_back(Mode());
        list[0].voiceModelID = Model::tiny().id;
    }
    Mode& active()
    {
        for (Mode& m : list)
            if (m.key == activeKey)
                return m;
        return list[0];
    }
    Mode activeMode() override { return active(); }
    std::optional<Model> activeVoiceModel() override
    {
        for (const Model& m : voiceModels)
            if (m.id == active().voiceModelID)
                return m;
        return std::nullopt;
    }
    Model activeVoiceModelOrDefault() override { return activeVoiceModel().value_or(Model::tiny()); }
    std::optional<Model> activeLanguageModel() override
    {
        for (const Model& m : languageModels)
            if (m.id == active().languageModelID)
                return m;
        return std::nullopt;
    }
    QList<Mode> modes() override { return list; }
    std::optional<Mode> readMode(const QString& key) override
    {
        for (const Mode& m : list)
            if (m.key == key)
                return m;
        return std::nullopt;
    }
    std::optional<Mode> modeForURL(const QString& url) override
    {
        for (const Mode& m : list)
            for (const QString& site : m.activationSites)
                if (url.contains(site))
                    return m;
        return std::nullopt;
    }
    std::optional<Mode> modeForApp(const QString& name) override
    {
        for (const Mode& m : list)
            if (m.activationApps.contains(name))
                return m;
        return std::nullopt;
    }
    void setActiveMode(const QString& key, bool) override
    {
        ++activations;
        activeKey = key;
    }
    void migrateModes() override { }
    void buildPrompt(const QString& prompt, const QString& text, const QString&, const QString&,
                     std::function<void(QString)> done) override
    {
        done(prompt + "\n" + text);
    }
    QString applyModelPromptTemplate(const Model&, const QString& prompt, const QList<PromptExample>&,
                                     const QString& text) override
    {
        return prompt + "|" + text;
    }
    QString extractResponseContent(const QString& text, bool) override { return text; }
    QString languageName(const QString& code) override { return code == "en" ? "English" : code; }
};

struct FakeModels : ModelsPort {
    QStringList downloaded{Model::tiny().id, Model::vadV1().id};
    QList<Model> languageModels;
    bool isDownloaded(const Model& model) override { return downloaded.contains(model.id); }
    bool isModelDownloaded(const Model& model) override { return downloaded.contains(model.id); }
    std::optional<Model> voiceModel(const QString& id) override
    {
        if (id == Model::tiny().id)
            return Model::tiny();
        return std::nullopt;
    }
    std::optional<Model> languageModel(const QString& id) override
    {
        for (const Model& m : languageModels)
            if (m.id == id)
                return m;
        return std::nullopt;
    }
    QList<Model> onDisk{Model::tiny()};
    QList<Model> voiceModelsOnDisk() override { return onDisk; }
    void download(const Model&) override { }
    std::function<void(const QString&, bool, double)> downloadHandler;
    void setDownloadHandler(std::function<void(const QString&, bool, double)> handler) override
    {
        downloadHandler = handler;
    }
    // The download state of one model changes, as the model manager reports it.
    void downloadChanged(const QString& id, bool present, double value)
    {
        if (present && value >= 1.0)
            downloaded << id;
        if (downloadHandler)
            QTimer::singleShot(0, [h = downloadHandler, id, present, value] { h(id, present, value); });
    }
    // The keychain's answer: runs before done, keysDelayMs after the ask.
    std::function<void()> keysArrive;
    int keysDelayMs = 0;
    void whenKeysRead(std::function<void()> done) override
    {
        QTimer::singleShot(keysDelayMs, [this, done] {
            if (keysArrive)
                std::exchange(keysArrive, {})();
            done();
        });
    }
};

struct FakeContext : ContextPort {
    std::optional<FrontApplication> front;
    std::optional<QString> selection;
    std::optional<FocusedElement> focused;
    std::optional<FrontApplication> frontmostApplication() override { return front; }
    std::optional<QString> selectedText() override { return selection; }
    std::optional<FocusedElement> focusedElement() override { return focused; }
    void namesFromFrontWindow(std::function<void(QStringList)> done) override
    {
        QTimer::singleShot(0, [done] { done({}); });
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
    void copyToClipboard(const QString& text) override { pasteboard = text; }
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
    bool targetConfirmed = true;
    void checkTarget(QObject*, std::function<void(bool)> done) override { done(targetConfirmed); }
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
    std::optional<QString> failWith; // the cloud chat fails
    std::optional<QString> loadFailWith; // the local model does not load
    std::optional<QString> localFailWith; // the local completion fails
    QString answer = "rewritten";
    int cloudCalls = 0, localCalls = 0, loads = 0;
    void loadLocal(const Model&, std::function<void(std::optional<QString>)> done) override
    {
        ++loads;
        QTimer::singleShot(0, [done, f = loadFailWith] { done(f); });
    }
    void completeCloud(const Model&, const QString&, const QList<PromptExample>&, const QString&,
                       std::function<void(const QString&)> chunk,
                       std::function<void(PortResult<QString>)> done) override
    {
        ++cloudCalls;
        QTimer::singleShot(0, [this, chunk, done] {
            if (failWith) {
                done(PortResult<QString>::failure(*failWith));
                return;
            }
            chunk(answer.left(3));
            done(PortResult<QString>::success(answer));
        });
    }
    void completeLocal(const QString&, std::function<void(const QString&)> token,
                       std::function<void(PortResult<QString>)> done) override
    {
        ++localCalls;
        QTimer::singleShot(0, [this, token, done] {
            if (localFailWith) {
                done(PortResult<QString>::failure(*localFailWith));
                return;
            }
            token(answer.left(2));
            done(PortResult<QString>::success(answer));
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
    void showOnboarding() override { ++onboarding; }
    void chooseFileToTranscribe(std::function<void(const QString&)> chosen) override { pendingChooser = chosen; }
};

// A live socket whose service sends its last final results only after CloseStream.
struct FakeLiveSocket : LiveSocketPort {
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
                QTimer::singleShot(0, finished);
            return;
        }
        QTimer::singleShot(closeDelayMs, [this, finished] {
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
