// Prints, for generated speech of 1, 10 and 60 minutes handed over as a file: the peak
// memory the dictation adds per sample, the longest main-thread stall (gaps of a 5 ms
// heartbeat) and the time to meta.json, against whisper alone on the same samples. The
// road is the program's own: the recorder reading the file, the dictation controller and
// whisper.cpp through its binding, on a generated model whose decoder ends each 30 s
// window at once; the modes, insertion and the desktop are fakes. Each run is a child
// process, so that its peak is its own.
//
// Then, for two long files, the peak resident memory of the file's transcription in
// windows (decoded into output.wav, read back, trimmed by the real voice-activity
// detector and recognised by whisper.cpp), against the whole-file road above, which is
// stopped once it passes 3 GB: 8 hours of 16 kHz silence with a minute of speech every
// hour, and a WAV of 2 GB (3.1 hours of 48 kHz stereo) with speech at its start, middle
// and end. Both are sparse files; output.wav goes to a tmpfs.
//   bench_long_file [MINUTES...] [8h] [2gb]
#include "../support/EventLoopWait.h"
#include "app/AppDelegate.h"
#include "app/AppUnderTest.h"
#include "app/DiarizationAdapters.h"
#include "app/RecognitionAdapters.h"
#include "app/RecorderAdapter.h"
#include "audio/AudioManager.h"
#include "audio/ForwardingRecognizer.h"
#include "audio/ProcessMemory.h"
#include "audio/Recorder.h"
#include "audio/SparseWav.h"
#include "audio/WavFile.h"
#include "audio/WindowEndingModel.h"
#include "core/Notifications.h"
#include "diarization/SileroVAD.h"
#include "dictation/FileTranscription.h"
#include "dictation/VoiceModelKeeper.h"
#include "engines/WhisperContext.h"
#include "models/ModelManager.h"
#include "platform/defaults/DefaultsStore.h"
#include "platform/statusitem/StatusItem.h"
#include "settings/UserDefaults.h"
#include "support/SmallDisk.h"
#include "whisper.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>

using namespace sayloft::app;

namespace {

using Clock = std::chrono::steady_clock;
using bench::runUntil;

double msSince(Clock::time_point a)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
}

QString data(const char* name)
{
    return QStringLiteral(SAYLOFT_TEST_DATA_DIR "/") + QString::fromLatin1(name);
}

using testsupport::resetPeak;
using testsupport::statusKb;

// The longest gap between ticks of a 5 ms timer on the main thread.
struct Heartbeat {
    QTimer timer;
    Clock::time_point last = Clock::now();
    double longestMs = 0;
    Heartbeat()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestMs = std::max(longestMs, msSince(last));
            last = Clock::now();
        });
    }
    void start()
    {
        last = Clock::now();
        longestMs = 0;
        timer.start(5);
    }
};

// What the road hands whisper besides the samples; whisper alone is given the same.
struct EngineCall {
    QString prompt, language;
    bool translate = false, wordLevel = false;

    bool save(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly)
            && f.write((QStringList{prompt, language, QString::number(int(translate)), QString::number(int(wordLevel))}
                            .join(QLatin1Char('\n')))
                           .toUtf8())
            > 0;
    }
    static std::optional<EngineCall> load(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (lines.size() != 4)
            return std::nullopt;
        return EngineCall{lines[0], lines[1], lines[2] == QLatin1String("1"), lines[3] == QLatin1String("1")};
    }
};

// The real binding, with the time and the arguments of its engine call.
class TimedRecognizer final : public LocalRecognizerPort {
public:
    void load(const QString& path, std::function<void(bool)> done) override { real_.load(path, std::move(done)); }
    void release() override { real_.release(); }
    bool hasContext() const override { return real_.hasContext(); }
    void transcribe(const RecordingSamples& samples, const QString& prompt, const QString& language, bool translate,
                    bool wordLevel, std::function<void(Transcript)> done) override
    {
        call = EngineCall{prompt, language, translate, wordLevel};
        const Clock::time_point start = Clock::now();
        real_.transcribe(samples, prompt, language, translate, wordLevel, [this, start, done](Transcript t) {
            engineMs = msSince(start);
            done(std::move(t));
        });
    }
    double engineMs = 0;
    EngineCall call;

private:
    WhisperRecognizer real_;
};

// One run: "road FILE" or "whisper FILE". Prints "samples peak_kB stall_ms time_ms engine_ms".
// The road writes its engine call to CALL; whisper alone reads it from there.
int child(const QString& kind, const QString& file, const QString& folder, const QString& callFile)
{
    QDir().mkpath(folder);
    UserDefaults::installStore(std::make_unique<MemoryDefaultsStore>());
    UserDefaults& defaults = UserDefaults::current();
    defaults.setValue(QString::fromLatin1(SettingsKey::appFolderDirectory), folder);
    defaults.setValue(QString::fromLatin1(SettingsKey::completedOnboarding), true);
    // SAYLOFT_BENCH_THREADS fixes whisper's thread count in both runs (the automatic rule otherwise).
    if (const int threads = qEnvironmentVariableIntValue("SAYLOFT_BENCH_THREADS"); threads > 0)
        defaults.setValue(QString::fromLatin1(SettingsKey::whisperThreadCount), threads);
    whisper_log_set([](wsp_ggml_log_level, const char*, void*) {}, nullptr);
    const QString model = Model::tiny().localPath();
    if (!QFile::exists(model) && !testsupport::writeWindowEndingModel(data("ggml-tiny-random.bin"), model)) {
        std::fprintf(stderr, "cannot write the model\n");
        return 1;
    }
    const QString warmup = QDir(folder).filePath(QStringLiteral("warmup.wav"));
    writeWavSamples(warmup, std::vector<float>(16000, 0.0f));
    Heartbeat heartbeat;

    if (kind == QLatin1String("whisper")) {
        const std::optional<EngineCall> call = EngineCall::load(callFile);
        if (!call) {
            std::fprintf(stderr, "the road's engine call is missing\n");
            return 1;
        }
        std::shared_ptr<WhisperContext> context = WhisperContext::createContext(model);
        if (!context)
            return 1;
        context->fullTranscribe(std::vector<float>(16000, 0.0f), call->prompt, call->language, call->translate,
                                call->wordLevel);
        const long base = statusKb("VmRSS:");
        resetPeak();
        const Clock::time_point start = Clock::now();
        const std::vector<float> samples = readWavSamples(file);
        context->fullTranscribe(samples, call->prompt, call->language, call->translate, call->wordLevel);
        const double ms = msSince(start);
        std::printf("%zu %ld %.1f %.1f %.1f\n", samples.size(), statusKb("VmHWM:") - base, 0.0, ms, ms);
        return 0;
    }

    AudioManager audio;
    Recorder recorder(audio);
    RecorderAdapter recorderPort(recorder);
    TimedRecognizer recognizer;
    FakeCloud cloud;
    TestManagers managers(model); // its models folder gets the window-ending model
    SettingsManager vocabulary; // not loaded: no vocabulary, as whisper alone has no prompt
    FakeContext context;
    FakeInsertion insertion;
    FakeShortcuts shortcuts;
    FakeWindows windows;
    FakeStatusItem statusItem;
    WhisperState::Ports ports
        = dictationPorts(recorderPort, recognizer, cloud, managers, vocabulary, context, insertion);
    AppDelegate::Services s;
    s.shortcuts = &shortcuts;
    s.windows = &windows;
    s.statusItem = &statusItem;
    AppUnderTest dictationApp;
    AppDelegate& delegate = dictationApp.build(ports, s);
    delegate.applicationDidFinishLaunching();
    int saved = 0;
    QObject::connect(&Notifications::hub(), &Notifications::recordingSaved, [&saved] { ++saved; });
    WhisperState* state = delegate.whisperState();
    if (!runUntil([&] { return state->currentState() == RecordingState::Ready; }, std::chrono::seconds(10)))
        return 1;
    delegate.transcribeFile(warmup); // loads the model
    if (!runUntil([&] { return saved == 1; }, std::chrono::seconds(60)))
        return 1;
    runUntil([] { return false; }, std::chrono::seconds(1)); // the warm-up settles
    const long base = statusKb("VmRSS:");
    resetPeak();
    heartbeat.start();
    const Clock::time_point start = Clock::now();
    delegate.transcribeFile(file);
    if (!runUntil([&] { return saved == 2; }, std::chrono::seconds(3600)))
        return 1;
    const double ms = msSince(start);
    if (!recognizer.call.save(callFile))
        return 1;
    const size_t samples = size_t(state->activeRecordingMetadata() ? state->activeRecordingMetadata()->duration : 0)
        * 16; // ms of audio at 16 kHz
    std::printf("%zu %ld %.1f %.1f %.1f\n", samples, statusKb("VmHWM:") - base, heartbeat.longestMs, ms,
                recognizer.engineMs);
    return 0;
}

struct Figures {
    size_t samples = 0;
    long peakKb = 0;
    double stallMs = 0, timeMs = 0, engineMs = 0;
};

std::optional<Figures> runChild(const QString& kind, const QString& file, const QString& folder,
                                const QString& callFile)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), kind, file, folder, callFile});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> fields = lines.isEmpty() ? QList<QByteArray>() : lines.last().split(' ');
    if (fields.size() != 5)
        return std::nullopt;
    return Figures{size_t(fields[0].toULongLong()), fields[1].toLong(), fields[2].toDouble(), fields[3].toDouble(),
                   fields[4].toDouble()};
}

} // namespace

// The file's transcription in windows, with silence removal, on whisper.cpp (the
// window-ending model) and the real voice-activity detector. Prints
// "samples peak_kB rss_kB stall_ms time_ms windows" (peak_kB: above the resident size
// before the file; rss_kB: the whole process at its peak).
int piecewiseChild(const QString& file, const QString& folder)
{
    QDir().mkpath(folder);
    UserDefaults::installStore(std::make_unique<MemoryDefaultsStore>());
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::appFolderDirectory), folder);
    if (const int threads = qEnvironmentVariableIntValue("SAYLOFT_BENCH_THREADS"); threads > 0)
        UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::whisperThreadCount), threads);
    whisper_log_set([](wsp_ggml_log_level, const char*, void*) {}, nullptr);
    const QString model = QDir(folder).filePath(QStringLiteral("window-ending.bin"));
    if (!testsupport::writeWindowEndingModel(data("ggml-tiny-random.bin"), model))
        return 1;
    WhisperRecognizer whisper;
    testsupport::ForwardingRecognizer recognizer(whisper);
    recognizer.loadFrom = model; // the keeper loads it as the tiny model
    int recognitions = 0; // the windows that held speech
    recognizer.told = [&recognitions](const RecordingSamples&, const Transcript&) { ++recognitions; };
    ModelManager models;
    for (const Model& m : {Model::tiny(), Model::vadV1()}) {
        QFile file(m.localPath()); // the keeper loads only what is on disk
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write("model");
        file.close();
        models.download(m); // finds the file there
        if (!runUntil([&] { return models.isModelDownloaded(m); }, std::chrono::seconds(10)))
            return 1;
    }
    const std::shared_ptr<SilenceDetectorPort> detector = std::make_shared<SilenceDetector>(
        SileroVAD::create(QStringLiteral(SAYLOFT_SILERO_MODEL), 32, 1000, 300, 16000, 0.36f));
    VoiceModelKeeper keeper({&recognizer, &models, [detector] { return detector; }});
    DictationRoad::Parts parts;
    parts.models = &models;
    parts.voiceModels = &keeper;
    DictationPlan plan;
    plan.mode.voiceModelID = Model::tiny().id;
    plan.voiceModel = Model::tiny();
    plan.mode.diarize = false;
    plan.mode.contextFromActiveApplication = false;
    plan.silenceRemoval = true;
    plan.fromFile = true;
    plan.recognizer = RecognizerKind::localWhisper;

    Heartbeat heartbeat;
    const long base = statusKb("VmRSS:");
    resetPeak();
    heartbeat.start();
    const Clock::time_point start = Clock::now();
    FileTranscription transcription(parts, plan, file);
    std::optional<RecognisedFile> recognised;
    std::optional<QString> failure;
    QObject::connect(&transcription, &FileTranscription::recognised,
                     [&recognised](const RecognisedFile& f) { recognised = f; });
    QObject::connect(&transcription, &FileTranscription::failed,
                     [&failure](const QString& message, const QString&) { failure = message; });
    transcription.start();
    if (!runUntil([&] { return recognised || failure; }, std::chrono::seconds(4 * 3600)) || failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.value_or(QStringLiteral("no end"))));
        return 1;
    }
    const double ms = msSince(start);
    const std::optional<WavInfo> decoded = WavFile::info(recognised->wavPath);
    std::printf("%lld %ld %ld %.1f %.1f %d\n", (long long)(recognised->durationSeconds * 16000),
                statusKb("VmHWM:") - base, statusKb("VmHWM:"), heartbeat.longestMs, ms, recognitions);
    return decoded ? 0 : 1;
}

struct Capped {
    long peakKb = 0; // the child's whole resident peak
    double ms = 0;
    bool stopped = false; // it passed the cap
    bool ok = false;
    QByteArray output;
};

// Runs this program with arguments as a child, stopping it once its resident size passes capKb.
Capped runCapped(const QStringList& arguments, long capKb)
{
    Capped result;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const Clock::time_point start = Clock::now();
    process.start(QCoreApplication::applicationFilePath(), arguments);
    if (!process.waitForStarted())
        return result;
    const qint64 pid = process.processId();
    while (!process.waitForFinished(100)) {
        const long peak = statusKb("VmHWM:", pid);
        result.peakKb = std::max(result.peakKb, peak);
        if (statusKb("VmRSS:", pid) > capKb) {
            result.stopped = true;
            process.kill();
            process.waitForFinished(-1);
            break;
        }
    }
    result.ms = msSince(start);
    result.output = process.readAllStandardOutput().trimmed();
    result.ok = !result.stopped && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return result;
}

// The two long files, each through the road in windows and the whole-file road.
int longFiles(const QStringList& cases, const std::vector<float>& speech)
{
    constexpr long capKb = 3L * 1024 * 1024;
    QTemporaryDir folder;
    struct Case {
        QString name;
        testsupport::SparseWav wav;
        std::vector<double> speechAt; // seconds
    };
    std::vector<Case> all;
    if (cases.contains(QStringLiteral("8h"))) {
        Case c{QStringLiteral("8 h, 16 kHz mono"), {16000, 1, qint64(8) * 3600 * 16000 * 2}, {}};
        for (int h = 0; h < 8; ++h)
            c.speechAt.push_back(h * 3600.0 + 600.0);
        all.push_back(c);
    }
    if (cases.contains(QStringLiteral("2gb"))) {
        Case c{QStringLiteral("2 GB WAV, 48 kHz stereo"), {48000, 2, qint64(1) << 31}, {}};
        c.speechAt = {10.0, c.wav.seconds() / 2, c.wav.seconds() - 70.0};
        all.push_back(c);
    }
    if (all.empty())
        return 0;
    std::printf("\nlong files: silence removal on, windows of %lld min; output.wav on a tmpfs; the whole-file road is "
                "stopped at %ld MB\n",
                (long long)(FileTranscriptionLimits{}.windowSamples / FileTranscriptionLimits::minute), capKb / 1024);
    std::printf("%-24s %-11s %12s %13s %9s %10s %15s\n", "file", "road", "peak MB", "peak added MB", "stall ms",
                "time s", "speech windows");
    for (const Case& c : all) {
        const QString file = folder.filePath(QStringLiteral("long.wav"));
        bool written = c.wav.create(file);
        for (const double at : c.speechAt)
            written = written && c.wav.writeAt(file, at, speech);
        if (!written) {
            std::printf("%-24s the file could not be made\n", qPrintable(c.name));
            continue;
        }
        // output.wav, with room for the speech beside it (the room asked for; a tmpfs takes
        // memory only for what is written).
        testsupport::SmallDisk disk(qint64(c.wav.seconds() * 16000 * 2 * 2.05) + 256 * 1024 * 1024);
        if (!disk.isMounted()) {
            std::printf("%-24s no tmpfs for output.wav: %s\n", qPrintable(c.name), qPrintable(disk.error()));
            continue;
        }
        const Capped windows = runCapped({QStringLiteral("--piecewise"), file, disk.path()}, capKb);
        const QList<QByteArray> f = windows.output.split('\n').last().split(' ');
        if (windows.ok && f.size() == 6)
            std::printf("%-24s %-11s %12ld %13ld %9.1f %10.1f %15d\n", qPrintable(c.name), "windows",
                        f[2].toLong() / 1024, f[1].toLong() / 1024, f[3].toDouble(), f[4].toDouble() / 1000,
                        f[5].toInt());
        else
            std::printf("%-24s %-11s failed%s\n", qPrintable(c.name), "windows",
                        windows.stopped ? " (past the cap)" : "");
        std::fflush(stdout);
        QDir(disk.path()).removeRecursively();
        const QString call = folder.filePath(QStringLiteral("engine-call.txt"));
        const Capped whole = runCapped(
            {QStringLiteral("--child"), QStringLiteral("road"), file, disk.filePath(QStringLiteral("road")), call},
            capKb);
        if (whole.stopped)
            std::printf("%-24s %-11s %12s %13s %9s %10.1f %15s\n", qPrintable(c.name), "whole file",
                        qPrintable(QStringLiteral("> %1").arg(capKb / 1024)), "-", "-", whole.ms / 1000, "stopped");
        else
            std::printf("%-24s %-11s %12ld %13s %9s %10.1f %15s\n", qPrintable(c.name), "whole file",
                        whole.peakKb / 1024, "-", "-", whole.ms / 1000, whole.ok ? "-" : "failed");
        std::fflush(stdout);
        QFile::remove(file);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 6 && std::strcmp(argv[1], "--child") == 0)
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                     QString::fromLocal8Bit(argv[5]));
    if (argc == 4 && std::strcmp(argv[1], "--piecewise") == 0)
        return piecewiseChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    std::vector<int> minutes;
    QStringList longCases;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "8h") == 0 || std::strcmp(argv[i], "2gb") == 0)
            longCases << QString::fromLatin1(argv[i]);
        else
            minutes.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (minutes.empty() && longCases.isEmpty()) {
        minutes = {1, 10, 60};
        longCases = {QStringLiteral("8h"), QStringLiteral("2gb")};
    }
    const std::vector<float> speech = readWavSamples(data("speech_60s.wav"));
    if (speech.size() < 60 * 16000) {
        std::fprintf(stderr, "speech_60s.wav is missing or short (%zu samples)\n", speech.size());
        return 1;
    }
    QTemporaryDir folder;
    if (minutes.empty())
        return longFiles(longCases, speech);
    std::printf("goals: peak under 12 bytes a sample, stall under 50 ms, road within 1.05 x whisper alone\n");
    std::printf("(road / own engine: the time to meta.json over the engine call inside the road; it does not\n"
                " depend on the load of the machine as the two separate runs do)\n");
    std::printf("%-8s %11s %14s %9s %10s %11s %12s %8s %11s\n", "speech", "road B/smp", "whisper B/smp", "stall ms",
                "road ms", "engine ms", "whisper ms", "ratio", "road/engine");
    for (int m : minutes) {
        std::vector<float> samples;
        samples.reserve(size_t(m) * 60 * 16000);
        for (int i = 0; i < m; ++i)
            samples.insert(samples.end(), speech.begin(), speech.begin() + 60 * 16000);
        const QString file = folder.filePath(QStringLiteral("speech_%1min.wav").arg(m));
        writeWavSamples(file, samples);
        const size_t count = samples.size();
        std::vector<float>().swap(samples);
        const QString call = folder.filePath(QStringLiteral("engine-call.txt"));
        const std::optional<Figures> road
            = runChild(QStringLiteral("road"), file, folder.filePath(QStringLiteral("road")), call);
        const std::optional<Figures> alone
            = runChild(QStringLiteral("whisper"), file, folder.filePath(QStringLiteral("whisper")), call);
        if (!road || !alone) {
            std::printf("%-8s a run failed\n", qPrintable(QStringLiteral("%1 min").arg(m)));
            continue;
        }
        std::printf("%-8s %11.2f %14.2f %9.1f %10.0f %11.0f %12.0f %8.3f %11.4f\n",
                    qPrintable(QStringLiteral("%1 min").arg(m)), road->peakKb * 1024.0 / double(count),
                    alone->peakKb * 1024.0 / double(count), road->stallMs, road->timeMs, road->engineMs, alone->timeMs,
                    road->timeMs / std::max(1.0, alone->timeMs), road->timeMs / std::max(1.0, road->engineMs));
        std::fflush(stdout);
        QFile::remove(file);
    }
    return longFiles(longCases, speech);
}
