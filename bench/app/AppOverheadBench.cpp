// Prints, for 5 s and 60 s of speech, the time from the stop of a recording to the
// inserted text, the engine's own transcription time within it, and the difference: the
// program's overhead. The dictation runs through the application delegate and the
// dictation controller with the real whisper.cpp binding on the generated model; the
// recorder, insertion and the rest are fakes. The recorder's stop completes at once (the
// real one keeps capturing for a fixed 250 ms tail, which is not overhead).
// Then, with every output.wav write slowed to 500 ms (a loaded disk), the time from the
// engine's answer to the paste: the paste waits for no write.
//   bench_app_overhead [THREADS] [RUNS]
#include "../support/EventLoopWait.h"
#include "app/AppDelegate.h"
#include "app/RecognitionAdapters.h"
#include "audio/WavFile.h"
#include "app/AppUnderTest.h"
#include "platform/defaults/DefaultsStore.h"
#include "platform/statusitem/StatusItem.h"
#include "settings/UserDefaults.h"
#include "whisper.h"

#include <QApplication>
#include <QFileInfo>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace sayloft::app;

namespace {

using Clock = std::chrono::steady_clock;
using bench::runUntil;

double msSince(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

QString data(const char* name)
{
    return QStringLiteral(SAYLOFT_TEST_DATA_DIR "/") + QString::fromLatin1(name);
}

// The real binding; the time from the engine call to its answer on the main thread.
class TimedRecognizer final : public LocalRecognizerPort {
public:
    explicit TimedRecognizer(QString modelPath)
        : modelPath_(std::move(modelPath))
    {
    }
    void load(const QString&, std::function<void(bool)> done) override { real_.load(modelPath_, std::move(done)); }
    void release() override { real_.release(); }
    bool hasContext() const override { return real_.hasContext(); }
    void transcribe(const RecordingSamples& samples, const QString& prompt, const QString& language, bool translate,
                    bool wordLevel, std::function<void(Transcript)> done) override
    {
        const Clock::time_point start = Clock::now();
        real_.transcribe(samples, prompt, language, translate, wordLevel, [this, start, done](Transcript t) {
            answeredAt = Clock::now();
            engineMs = msSince(start, *answeredAt);
            done(std::move(t));
        });
    }
    double engineMs = 0;
    std::optional<Clock::time_point> answeredAt;

private:
    WhisperRecognizer real_;
    QString modelPath_;
};

// Writes output.wav for real, as the recorder does after the stop; each write takes at
// least slowWriteMs (a loaded disk).
struct WavRecorder : FakeRecorder {
    std::atomic<int> slowWriteMs = 0;
    std::optional<QString> writeWavFile(const QString& path, std::span<const float> samples, QString*) override
    {
        ++wavWrites;
        std::this_thread::sleep_for(std::chrono::milliseconds(slowWriteMs.load()));
        writeWavSamples(path, samples);
        return path;
    }
};

struct TimedInsertion : FakeInsertion {
    std::optional<Clock::time_point> insertedAt;
    void simulatePaste() override
    {
        insertedAt = Clock::now();
        FakeInsertion::simulatePaste();
    }
};

struct Run {
    double totalMs, engineMs;
    double overheadMs() const { return totalMs - engineMs; }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    whisper_log_set([](wsp_ggml_log_level, const char*, void*) {}, nullptr);

    QTemporaryDir folder;
    UserDefaults::installStore(std::make_unique<MemoryDefaultsStore>());
    UserDefaults& defaults = UserDefaults::current();
    defaults.setValue(QString::fromLatin1(SettingsKey::whisperThreadCount), threads);
    defaults.setValue(QString::fromLatin1(SettingsKey::appFolderDirectory), folder.path());
    defaults.setValue(QString::fromLatin1(SettingsKey::completedOnboarding), true);

    const std::vector<float> speech = readWavSamples(data("speech_60s.wav"));
    if (speech.size() < 60 * 16000) {
        std::fprintf(stderr, "speech_60s.wav is missing or short (%zu samples)\n", speech.size());
        return 1;
    }

    WavRecorder recorder;
    recorder.recordingsRoot = folder.filePath(QStringLiteral("recordings"));
    TimedRecognizer recognizer(data("ggml-tiny-random.bin"));
    FakeCloud cloud;
    TestManagers managers;
    SettingsManager vocabulary;
    FakeContext context;
    TimedInsertion insertion;
    FakeShortcuts shortcuts;
    FakeWindows windows;
    FakeStatusItem statusItem;

    WhisperState::Ports ports = dictationPorts(recorder, recognizer, cloud, managers, vocabulary, context, insertion);
    AppDelegate::Services s;
    s.shortcuts = &shortcuts;
    s.windows = &windows;
    s.statusItem = &statusItem;
    AppUnderTest dictationApp;
    AppDelegate& delegate = dictationApp.build(ports, s);
    delegate.applicationDidFinishLaunching();
    WhisperState* state = delegate.whisperState();
    if (!runUntil([&] { return state->currentState() == RecordingState::Ready; }, std::chrono::seconds(5))) {
        std::fprintf(stderr, "the controller never became ready\n");
        return 1;
    }

    auto dictate = [&](const std::vector<float>& samples) -> std::optional<Run> {
        recorder.mic = samples;
        insertion.insertedAt.reset();
        delegate.toggleRecording();
        if (!runUntil([&] { return state->currentState() == RecordingState::Recording; }, std::chrono::seconds(60)))
            return std::nullopt;
        const Clock::time_point stop = Clock::now();
        delegate.toggleRecording();
        if (!runUntil([&] { return insertion.insertedAt.has_value(); }, std::chrono::seconds(600)))
            return std::nullopt;
        const Run run{msSince(stop, *insertion.insertedAt), recognizer.engineMs};
        // Back to ready for the next one: the metadata is written, the state settles.
        runUntil([&] { return state->currentState() == RecordingState::Complete; }, std::chrono::seconds(5));
        return run;
    };

    std::printf("threads: %d, runs per length: %d (after one warm-up that loads the model)\n", threads, runs);
    std::printf("%-8s %12s %12s %14s %14s\n", "speech", "engine ms", "total ms", "overhead ms", "overhead max");
    const std::vector<float> five(speech.begin(), speech.begin() + 5 * 16000);
    const std::vector<float> sixty(speech.begin(), speech.begin() + 60 * 16000);
    if (!dictate(five)) {
        std::fprintf(stderr, "the warm-up dictation did not finish\n");
        return 1;
    }
    int failures = 0;
    for (const auto& [label, samples] : {std::pair{"5 s", &five}, std::pair{"60 s", &sixty}}) {
        std::vector<Run> results;
        for (int i = 0; i < runs; ++i) {
            if (const std::optional<Run> r = dictate(*samples))
                results.push_back(*r);
            else
                ++failures;
        }
        if (results.empty())
            continue;
        std::sort(results.begin(), results.end(),
                  [](const Run& a, const Run& b) { return a.overheadMs() < b.overheadMs(); });
        const Run& median = results[results.size() / 2];
        std::printf("%-8s %12.1f %12.1f %14.2f %14.2f\n", label, median.engineMs, median.totalMs, median.overheadMs(),
                    results.back().overheadMs());
    }
    std::printf("goal: overhead under 50 ms\n");

    // The engine's answer to the paste with every output.wav write taking 500 ms; the
    // record still comes, after the paste.
    recorder.slowWriteMs = 500;
    std::vector<double> answerToPaste;
    for (int i = 0; i < std::max(runs, 5); ++i) {
        recognizer.answeredAt.reset();
        const std::optional<Run> r = dictate(five);
        if (!r || !recognizer.answeredAt) {
            ++failures;
            continue;
        }
        answerToPaste.push_back(msSince(*recognizer.answeredAt, *insertion.insertedAt));
        const QString meta = QFileInfo(*recorder.wav).dir().filePath(QStringLiteral("meta.json"));
        if (!runUntil([&] { return QFileInfo::exists(meta); }, std::chrono::seconds(10))) {
            std::fprintf(stderr, "meta.json was not written after the slowed write\n");
            ++failures;
        }
    }
    if (!answerToPaste.empty()) {
        std::sort(answerToPaste.begin(), answerToPaste.end());
        std::printf("output.wav writes slowed to 500 ms: engine answer -> paste median %.1f ms, max %.1f ms "
                    "(%zu runs)\n",
                    answerToPaste[answerToPaste.size() / 2], answerToPaste.back(), answerToPaste.size());
    }
    std::printf("goal: the paste within 50 ms of the engine's answer\n");
    return failures == 0 ? 0 : 1;
}
