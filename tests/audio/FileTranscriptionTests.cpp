// The transcription of a file in windows, over the real decoder, output.wav writer and
// voice-activity detector (and whisper.cpp where named), with recognisers that tell what
// they were given.

#include "app/DiarizationAdapters.h"
#include "app/RecognitionAdapters.h"
#include "audio/ForwardingRecognizer.h"
#include "audio/ProcessMemory.h"
#include "audio/SparseWav.h"
#include "audio/WavFile.h"
#include "audio/WholeFile.h"
#include "diarization/SileroVAD.h"
#include "dictation/FileTranscription.h"
#include "dictation/FileWindows.h"
#include "dictation/SpeakerTurns.h"
#include "dictation/TrimStep.h"
#include "dictation/VoiceModelKeeper.h"
#include "models/ModelManager.h"
#include "settings/UserDefaults.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

using testsupport::testDataPath;
using testsupport::waitFor;
using namespace std::chrono_literals;

namespace {

constexpr qint64 second = 16000;

// Answers each call with one segment over what it was given (two words when asked for
// word times), and keeps what it was given.
struct EchoRecognizer : LocalRecognizerPort {
    struct Call {
        std::vector<float> samples;
        bool wordLevel = false;
    };
    QObject lifetime;
    std::vector<Call> calls;
    bool keepSamples = true;
    bool loads = true; // false: the voice model cannot be loaded
    size_t calledWith = 0;
    std::function<void()> onCall;
    void load(const QString&, std::function<void(bool)> done) override { done(loads); }
    void release() override { }
    bool hasContext() const override { return loads; }
    void transcribe(const RecordingSamples& samples, const QString&, const QString&, bool, bool wordLevel,
                    std::function<void(Transcript)> done) override
    {
        calledWith += samples.size();
        if (onCall)
            onCall();
        calls.push_back(
            {keepSamples ? std::vector<float>(samples.span().begin(), samples.span().end()) : std::vector<float>(),
             wordLevel});
        const float seconds = float(samples.size()) / float(second);
        const QString text = QStringLiteral(" part%1").arg(calls.size());
        Transcript t{text, {}};
        if (wordLevel)
            t.segments = {Segment{text, 0, seconds / 2, {}, {}},
                          Segment{QStringLiteral(" more"), seconds / 2, seconds, {}, {}}};
        else
            t.segments = {Segment{text, 0, seconds, {}, {}}};
        QTimer::singleShot(0, &lifetime, [done, t] { done(t); });
    }
};

struct BatchCloud : CloudRecognitionPort {
    struct Call {
        size_t samples = 0;
        bool diarize = false;
    };
    std::vector<Call> calls;
    void shortlivedKey(std::function<void(Result<QString, QString>)> done) override
    {
        done(Result<QString, QString>::success(QStringLiteral("key")));
    }
    void deepgramBatch(const RecordingSamples& samples, const QString&, bool diarize, const QString&,
                       const QStringList&, const QString&,
                       std::function<void(Result<Transcript, QString>)> done) override
    {
        calls.push_back({samples.size(), diarize});
        const float seconds = float(samples.size()) / float(second);
        done(Result<Transcript, QString>::success(Transcript{QStringLiteral("batch%1").arg(calls.size()),
                                                             {Segment{QStringLiteral("batch"), 0, seconds, {}, {}}}}));
    }
    void openAIUpload(const RecordingSamples&, const QString&, const QString&, bool, const QString&, const QStringList&,
                      std::function<void(Result<Transcript, QString>)> done) override
    {
        done(Result<Transcript, QString>::failure(QStringLiteral("not used")));
    }
};

// Two speakers, each half of what it is given.
struct HalvingDiarizer : DiarizationPort {
    std::vector<size_t> calls;
    QList<SpeakerTurn> diarize(std::span<const float> samples) override
    {
        calls.push_back(samples.size());
        const float half = float(samples.size()) / float(second) / 2;
        return {{0, half, QStringLiteral("1")}, {half, 2 * half, QStringLiteral("2")}};
    }
};

std::shared_ptr<SilenceDetectorPort> realDetector()
{
    return std::make_shared<sayloft::app::SilenceDetector>(
        SileroVAD::create(QStringLiteral(SAYLOFT_SILERO_MODEL), 32, 1000, 300, 16000, 0.36f));
}

// What one transcription told, in order.
struct Told {
    std::vector<int> progress;
    std::vector<DictationAlert> notices;
    std::optional<std::pair<QString, QString>> failure;
    std::optional<RecognisedFile> file;
    QStringList order; // "notice", "recognise", "failed", "recognised"
    bool ended() const { return failure || file; }
};

class FileTranscriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::appFolderDirectory), app.path());
        plan.mode.voiceModelID = QStringLiteral("tiny");
        plan.mode.diarize = false;
        plan.mode.contextFromActiveApplication = false;
        plan.recognizer = RecognizerKind::localWhisper;
        plan.fromFile = true;
        plan.voiceModel = Model::tiny();
        for (const Model& model : {Model::tiny(), Model::vadV1()}) {
            QFile file(model.localPath()); // the keeper loads only what is on disk
            if (!file.exists() && file.open(QIODevice::WriteOnly))
                file.write("model");
            file.close();
            models.download(model); // finds the file there
            ASSERT_TRUE(waitFor([&] { return models.isModelDownloaded(model); }));
        }
        parts.cloud = &cloud;
        parts.models = &models;
        freshKeeper();
    }

    // The voice models as a start finds them: none loaded, the detector not made yet.
    void freshKeeper()
    {
        parts.voiceModels = nullptr;
        keeper
            = std::make_unique<VoiceModelKeeper>(VoiceModelKeeper::Parts{local, &models, [this] { return detector; }});
        parts.voiceModels = keeper.get();
    }

    Told run(const QString& path, FileTranscriptionLimits limits = small, std::chrono::seconds timeout = 120s)
    {
        freshKeeper();
        Told told;
        FileTranscription file(parts, plan, path, nullptr, limits);
        QObject::connect(&file, &FileTranscription::progress, [&](int p) { told.progress.push_back(p); });
        QObject::connect(&file, &FileTranscription::notice, [&](const DictationAlert& a) {
            told.notices.push_back(a);
            told.order << QStringLiteral("notice");
        });
        QObject::connect(&file, &FileTranscription::failed, [&](const QString& message, const QString& logged) {
            told.failure = {message, logged};
            told.order << QStringLiteral("failed");
        });
        QObject::connect(&file, &FileTranscription::recognised, [&](const RecognisedFile& f) {
            told.file = f;
            told.order << QStringLiteral("recognised");
        });
        echo.onCall = [&] { told.order << QStringLiteral("recognise"); };
        file.start();
        waitFor([&] { return told.ended(); }, timeout);
        testsupport::spin(50ms); // nothing further is told
        echo.onCall = nullptr;
        return told;
    }

    QStringList recordings() const
    {
        return QDir(app.filePath(QStringLiteral("sayloft/recordings"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // A 16 kHz file of `rounds` times the one-voice speech, each followed by gap seconds of silence.
    QString speechFile(int rounds, double gap, const QString& name = QStringLiteral("talk.wav"))
    {
        const std::vector<float> speech = testsupport::readSpeech(QStringLiteral("speech_one_voice.wav"));
        std::vector<float> all;
        for (int i = 0; i < rounds; ++i) {
            all.insert(all.end(), speech.begin(), speech.end());
            all.insert(all.end(), size_t(gap * second), 0.0f);
        }
        const QString path = input.filePath(name);
        EXPECT_TRUE(writeWavSamples(path, all));
        return path;
    }

    static constexpr FileTranscriptionLimits small{20 * second, 5 * second, 40 * second};
    testsupport::TempFolder app, input;
    EchoRecognizer echo;
    LocalRecognizerPort* local = &echo;
    BatchCloud cloud;
    ModelManager models;
    std::shared_ptr<SilenceDetectorPort> detector; // what the keeper makes when trimming
    std::unique_ptr<VoiceModelKeeper> keeper;
    DictationRoad::Parts parts;
    DictationPlan plan;
};

std::vector<float> quantized(std::span<const float> samples)
{
    std::vector<float> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = float(sampleToInt16(std::clamp(samples[i], -1.0f, 1.0f))) / 32768.0f;
    return out;
}

} // namespace

// A file within one window goes as a dictation's samples go: its speech, trimmed by the
// real detector, is recognised once and becomes output.wav; the progress shows from 0 to
// 100, and nothing but output.wav is left in the folder.
TEST_F(FileTranscriptionTest, AShortFileIsOneDictationsWorth)
{
    const QString path = speechFile(1, 3.0); // 9 s
    detector = realDetector();
    plan.silenceRemoval = true;
    const Told told = run(path);
    ASSERT_TRUE(told.file) << (told.failure ? told.failure->first.toStdString() : "no end");
    EXPECT_FALSE(told.file->error);

    // What a dictation of the same samples gives: the detector's speech of them.
    std::optional<std::vector<float>> whole = testsupport::readWhole(path);
    ASSERT_TRUE(whole);
    const RecordingSamples decoded = RecordingSamples::adopt(quantized(*whole));
    const auto ranges = detector->speechRanges(decoded.span(), TrimStep::paddingMs);
    ASSERT_TRUE(ranges && !ranges->empty());
    const RecordingSamples speech = TrimStep::speechOf(decoded, *ranges);
    ASSERT_LT(speech.size(), decoded.size()) << "the detector trimmed some silence";

    ASSERT_EQ(echo.calls.size(), 1u);
    // Within the last bit of the 16-bit samples, as output.wav holds them.
    const std::vector<float> written = readWavSamples(told.file->wavPath);
    EXPECT_EQ(echo.calls[0].samples, written);
    ASSERT_EQ(written.size(), speech.size());
    for (size_t i = 0; i < written.size(); ++i)
        ASSERT_NEAR(written[i], speech.span()[i], 2.0 / 32768) << i;
    EXPECT_EQ(told.file->transcript.text, QStringLiteral(" part1"));
    ASSERT_EQ(told.file->transcript.segments.size(), 1);
    EXPECT_FLOAT_EQ(told.file->transcript.segments[0].start, 0.0f);
    EXPECT_DOUBLE_EQ(told.file->durationSeconds, double(speech.size()) / second);
    EXPECT_EQ(told.file->wavDurationMs, qint64(speech.size()) * 1000 / second);
    EXPECT_EQ(QDir(QFileInfo(told.file->wavPath).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("output.wav")});
    ASSERT_GE(told.progress.size(), 2u);
    EXPECT_EQ(told.progress.front(), 0);
    EXPECT_EQ(told.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(told.progress.begin(), told.progress.end()));
}

// A file of several windows: each window ends at a quiet point, no recognition is given
// more than a window, and the transcripts join in order with their times moved to where
// each window's audio lies in output.wav: the whole file without silence removal, the
// speech of every window with it.
TEST_F(FileTranscriptionTest, WindowsJoinWithTheirTimesInOutputWav)
{
    const QString path = speechFile(8, 3.0); // 73 s: four windows of about 20 s
    const std::vector<float> file = *testsupport::readWhole(path);
    for (const bool trim : {false, true}) {
        SCOPED_TRACE(trim ? "silence removal" : "the whole audio");
        echo.calls.clear();
        plan.silenceRemoval = trim;
        detector = trim ? realDetector() : nullptr;
        const Told told = run(path);
        ASSERT_TRUE(told.file) << (told.failure ? told.failure->first.toStdString() : "no end");
        ASSERT_GE(echo.calls.size(), 4u);

        const std::vector<float> written = readWavSamples(told.file->wavPath);
        std::vector<float> given;
        for (const auto& call : echo.calls) {
            EXPECT_LE(call.samples.size(), size_t(small.windowSamples));
            given.insert(given.end(), call.samples.begin(), call.samples.end());
        }
        EXPECT_EQ(given, written) << "output.wav is what was recognised, in order";
        if (trim) {
            EXPECT_LT(written.size(), file.size() * 9 / 10);
        } else {
            EXPECT_EQ(written, quantized(file));
            // Each window but the last ends in the silence between two sentences.
            for (size_t i = 0; i + 1 < echo.calls.size(); ++i) {
                const std::vector<float>& w = echo.calls[i].samples;
                float loudest = 0;
                for (size_t k = w.size() - second / 20; k < w.size(); ++k)
                    loudest = std::max(loudest, std::abs(w[k]));
                EXPECT_LT(loudest, 0.01f) << "window " << i;
            }
        }

        double offset = 0;
        QString text;
        ASSERT_EQ(told.file->transcript.segments.size(), qsizetype(echo.calls.size()));
        for (size_t i = 0; i < echo.calls.size(); ++i) {
            const Segment& s = told.file->transcript.segments[qsizetype(i)];
            EXPECT_NEAR(s.start, offset, 1e-3) << i;
            offset += double(echo.calls[i].samples.size()) / second;
            EXPECT_NEAR(s.end, offset, 1e-3) << i;
            text += QStringLiteral(" part%1").arg(i + 1);
        }
        EXPECT_EQ(told.file->transcript.text, text);
        EXPECT_NEAR(told.file->durationSeconds, offset, 1e-3);
        EXPECT_TRUE(std::is_sorted(told.progress.begin(), told.progress.end()));
        EXPECT_EQ(told.progress.back(), 100);
        EXPECT_GE(told.progress.size(), 5u) << "the progress moves with every window";
        EXPECT_EQ(QDir(QFileInfo(told.file->wavPath).path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("output.wav")});
    }
}

// Speakers are separated over the whole file's speech when the file is within the limit;
// a longer file is told before its first window and recognised without word times.
// Deepgram, which labels speakers itself, gets a file within the limit in one request.
TEST_F(FileTranscriptionTest, SpeakersAreSeparatedUpToTheLimitAndTheRestIsTold)
{
    HalvingDiarizer diarizer;
    parts.diarizer = std::shared_ptr<DiarizationPort>(&diarizer, [](DiarizationPort*) {});
    plan.mode.diarize = true;
    const QString within = speechFile(4, 3.0, QStringLiteral("within.wav")); // 36 s: two windows
    const QString beyond = speechFile(6, 3.0, QStringLiteral("beyond.wav")); // 55 s

    Told told = run(within);
    ASSERT_TRUE(told.file);
    EXPECT_TRUE(told.notices.empty());
    ASSERT_GE(echo.calls.size(), 2u);
    for (const auto& call : echo.calls)
        EXPECT_TRUE(call.wordLevel);
    ASSERT_EQ(diarizer.calls.size(), 1u);
    EXPECT_EQ(diarizer.calls[0], readWavSamples(told.file->wavPath).size()) << "once, over all of it";
    QSet<qint64> speakers;
    for (const Segment& s : told.file->transcript.segments)
        speakers.insert(s.speaker.value_or(0));
    EXPECT_EQ(speakers, (QSet<qint64>{1, 2}));

    echo.calls.clear();
    diarizer.calls.clear();
    told = run(beyond);
    ASSERT_TRUE(told.file);
    ASSERT_EQ(told.notices.size(), 1u);
    EXPECT_EQ(told.notices[0].title, QStringLiteral("Speakers are not separated"));
    EXPECT_TRUE(told.notices[0].message.contains(QLatin1String("beyond.wav"))) << told.notices[0].message.toStdString();
    EXPECT_TRUE(told.notices[0].message.contains(QLatin1String("40 s"))) << told.notices[0].message.toStdString();
    EXPECT_EQ(told.order.first(), QStringLiteral("notice"));
    ASSERT_GE(echo.calls.size(), 3u);
    for (const auto& call : echo.calls)
        EXPECT_FALSE(call.wordLevel);
    EXPECT_TRUE(diarizer.calls.empty());

    plan.recognizer = RecognizerKind::deepgramBatch;
    for (const QString& path : {within, beyond}) {
        SCOPED_TRACE(path.toStdString());
        cloud.calls.clear();
        told = run(path);
        ASSERT_TRUE(told.file);
        const bool fits = path == within;
        ASSERT_EQ(cloud.calls.size() == 1, fits);
        for (const auto& call : cloud.calls)
            EXPECT_EQ(call.diarize, fits);
        EXPECT_EQ(told.notices.size(), fits ? 0u : 1u);
        EXPECT_TRUE(diarizer.calls.empty()) << "Deepgram's own speakers";
    }
}

// A file that cannot be transcribed is refused with a message that names it, before any
// of it is decoded, and leaves no recording folder: unreadable, empty, not audio, longer
// than one output.wav holds, or more than the disk has room for.
TEST_F(FileTranscriptionTest, AFileThatCannotBeDoneIsRefusedFirst)
{
    QFile empty(input.filePath(QStringLiteral("empty.wav")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile text(input.filePath(QStringLiteral("notes.mp3")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    // 68 hours of 8 kHz: a sparse file of 3.9 GB.
    const QString huge = input.filePath(QStringLiteral("huge.wav"));
    ASSERT_TRUE((testsupport::SparseWav{8000, 1, qint64(3900) * 1000 * 1000}.create(huge)));
    // A FLAC file whose stream header counts 40 hours: Qt's decoder tells that length
    // before much of it is decoded.
    const QString told40h = input.filePath(QStringLiteral("long.flac"));
    {
        QFile source(testDataPath(QStringLiteral("tone_1k_44k_stereo.flac")));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray flac = source.readAll();
        ASSERT_EQ(flac.left(4), QByteArray("fLaC"));
        // The stream information's last 36 bits of its bytes 10 to 17 count the samples.
        quint64 field = qFromBigEndian<quint64>(flac.constData() + 8 + 10);
        field = (field & ~((quint64(1) << 36) - 1)) | quint64(40) * 3600 * 44100;
        qToBigEndian(field, flac.data() + 8 + 10);
        QFile out(told40h);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(flac);
    }

    const struct {
        const char* name;
        QString path;
        QString message;
    } cases[] = {
        {"missing", input.filePath(QStringLiteral("missing.wav")),
         QStringLiteral("Could not read missing.wav: the file cannot be read")},
        {"empty", empty.fileName(), QStringLiteral("Could not read empty.wav: the file is empty")},
        {"not audio", text.fileName(),
         QStringLiteral("Could not read notes.mp3: no audio could be read from the file")},
        {"too long", huge,
         QStringLiteral("huge.wav is 67 h 42 min long: at most 37 h 16 min can be transcribed from one file.")},
        {"told too long", told40h,
         QStringLiteral("long.flac is 40 h long: at most 37 h 16 min can be transcribed from one file.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Told told = run(c.path);
        ASSERT_TRUE(told.failure);
        EXPECT_EQ(told.failure->first, c.message);
        EXPECT_FALSE(told.failure->second.contains(QFileInfo(c.path).fileName())) << "the log keeps the name out";
        EXPECT_FALSE(told.file);
        EXPECT_TRUE(echo.calls.empty());
        EXPECT_TRUE(waitFor([&] { return recordings().isEmpty(); }, 10s)) << recordings().join(',').toStdString();
    }

    testsupport::SmallDisk disk(4 * 1024 * 1024);
    if (!disk.mayMount())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.error().toStdString();
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::appFolderDirectory), disk.path());
    const QString hour = input.filePath(QStringLiteral("hour.wav"));
    ASSERT_TRUE((testsupport::SparseWav{16000, 1, 2 * 3600 * second}.create(hour)));
    const Told told = run(hour);
    ASSERT_TRUE(told.failure);
    EXPECT_TRUE(told.failure->first.startsWith(QLatin1String("hour.wav needs 126 MB for its recording in ")))
        << told.failure->first.toStdString();
    EXPECT_TRUE(
        told.failure->first.endsWith(QStringLiteral("which has %1 MB free.").arg(disk.freeBytes() / (1024 * 1024))))
        << told.failure->first.toStdString();
    EXPECT_TRUE(waitFor([&] { return QDir(disk.filePath(QStringLiteral("sayloft/recordings"))).isEmpty(); }, 10s));
}

// A disk that fills while a file of unknown length is decoded ends the transcription with
// the cause and removes what was written; a recognition that fails keeps the whole audio
// as the recording, without text.
TEST_F(FileTranscriptionTest, FailuresAfterTheStartKeepNothingFalse)
{
    {
        testsupport::SmallDisk disk(1024 * 1024);
        if (!disk.mayMount())
            GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.error().toStdString();
        ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
        UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::appFolderDirectory), disk.path());
        QDir().mkpath(disk.filePath(QStringLiteral("sayloft/recordings")));
        ASSERT_TRUE(disk.fill(40 * 1024)); // room for about a second of output.wav
        const Told told
            = run(testDataPath(QStringLiteral("tone_1k_44k_stereo.flac"))); // its length is not known before
        ASSERT_TRUE(told.failure) << "recognised: " << told.file.has_value();
        EXPECT_TRUE(told.failure->first.contains(QLatin1String("No space left on device")))
            << told.failure->first.toStdString();
        EXPECT_TRUE(
            told.failure->first.startsWith(QLatin1String("Could not write the recording of tone_1k_44k_stereo.flac")));
        EXPECT_TRUE(echo.calls.empty());
        EXPECT_TRUE(waitFor([&] { return QDir(disk.filePath(QStringLiteral("sayloft/recordings"))).isEmpty(); }, 10s));
    }
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::appFolderDirectory), app.path());
    const QString path = speechFile(5, 3.0); // 45 s
    plan.silenceRemoval = true;
    detector = realDetector();
    echo.loads = false;
    const Told told = run(path);
    ASSERT_TRUE(told.file);
    EXPECT_EQ(told.file->error, QStringLiteral("Could not load the voice model %1").arg(Model::tiny().name));
    EXPECT_TRUE(told.file->transcript.text.isEmpty());
    const std::vector<float> whole = *testsupport::readWhole(path);
    EXPECT_EQ(readWavSamples(told.file->wavPath), quantized(whole)) << "the whole audio, not the speech so far";
    EXPECT_NEAR(told.file->durationSeconds, double(whole.size()) / second, 1e-6);
    EXPECT_EQ(QDir(QFileInfo(told.file->wavPath).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("output.wav")});
}

// A dropped transcription tells nothing more; a discarded one leaves no folder.
TEST_F(FileTranscriptionTest, ADiscardedFileLeavesNothing)
{
    const QString path = speechFile(8, 3.0);
    bool told = false;
    {
        FileTranscription file(parts, plan, path, nullptr, small);
        QObject::connect(&file, &FileTranscription::recognised, [&] { told = true; });
        QObject::connect(&file, &FileTranscription::failed, [&] { told = true; });
        file.start();
        ASSERT_TRUE(waitFor([&] { return !echo.calls.empty(); }, 60s));
        file.discard();
        testsupport::spin(200ms);
    }
    EXPECT_FALSE(told);
    EXPECT_EQ(echo.calls.size(), 1u) << "no window after the first";
    EXPECT_TRUE(waitFor([&] { return recordings().isEmpty(); }, 10s)) << recordings().join(',').toStdString();

    // Gone before its folder was made: the folder goes once it is.
    {
        FileTranscription file(parts, plan, path, nullptr, small);
        file.start();
    }
    QThreadPool::globalInstance()->waitForDone(); // the folder is made, and its removal ran
    EXPECT_TRUE(recordings().isEmpty()) << recordings().join(',').toStdString();
}

// whisper.cpp itself (on the generated model) over a file of two windows: the joined
// transcript is what whisper said of each window, its times moved to where the window
// lies in output.wav.
TEST_F(FileTranscriptionTest, WhisperRecognisesAFileInWindows)
{
    sayloft::app::WhisperRecognizer whisper;
    testsupport::ForwardingRecognizer recognizer(whisper);
    recognizer.loadFrom = testDataPath(QStringLiteral("ggml-tiny-random.bin")); // the keeper loads it
    std::vector<Transcript> said;
    recognizer.told = [&said](const RecordingSamples&, const Transcript& t) { said.push_back(t); };
    local = &recognizer;
    const FileTranscriptionLimits limits{12 * second, 3 * second, 40 * second};
    const QString path = speechFile(2, 3.0); // 18 s

    // The first window ends at the quietest 0.1 s of its last 3 s: before the second sentence.
    const std::vector<float> samples = quantized(*testsupport::readWhole(path));
    const size_t cut = filewindows::quietCut(std::span(samples).first(size_t(limits.windowSamples)),
                                             size_t(limits.windowSamples - limits.cutSearchSamples));
    ASSERT_LT(cut, size_t(10 * second));

    const Told told = run(path, limits, 300s);
    ASSERT_TRUE(told.file) << (told.failure ? told.failure->first.toStdString() : "no end");
    EXPECT_FALSE(told.file->error);
    ASSERT_EQ(said.size(), 2u);
    Transcript expected;
    filewindows::appendWindow(expected, said[0], 0.0);
    filewindows::appendWindow(expected, said[1], double(cut) / second);
    EXPECT_FALSE(expected.text.isEmpty()) << "the random model always says something";
    EXPECT_EQ(told.file->transcript.text, expected.text);
    EXPECT_EQ(told.file->transcript.segments, expected.segments);
    EXPECT_EQ(told.progress.back(), 100);
}

// A 2 GB WAV (3.1 hours of 48 kHz stereo, sparse, with speech at both ends) is decoded
// into output.wav and recognised in windows of the default length; the peak memory stays
// that of a window, far under the 1 GB that the whole file's samples would pass.
TEST_F(FileTranscriptionTest, ATwoGigabyteFileIsDoneWithTheMemoryOfAWindow)
{
    testsupport::SmallDisk disk(420 * 1024 * 1024); // output.wav in memory, not on the shared disk
    if (!disk.mayMount())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.error().toStdString();
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::appFolderDirectory), disk.path());
    const QString path = input.filePath(QStringLiteral("long.wav"));
    const testsupport::SparseWav wav{48000, 2, qint64(1) << 31};
    ASSERT_TRUE(wav.create(path));
    const std::vector<float> speech = testsupport::readSpeech(QStringLiteral("speech_one_voice.wav"));
    ASSERT_TRUE(wav.writeAt(path, 10.0, speech));
    ASSERT_TRUE(wav.writeAt(path, wav.seconds() - 20.0, speech));
    echo.keepSamples = false;

    const long base = testsupport::statusKb("VmRSS:");
    testsupport::resetPeak();
    const Told told = run(path, FileTranscriptionLimits{}, 600s);
    const long peakKb = testsupport::statusKb("VmHWM:") - base;
    ASSERT_TRUE(told.file) << (told.failure ? told.failure->first.toStdString() : "no end");
    const qint64 samples = qint64(std::llround(wav.seconds() * 16000));
    EXPECT_EQ(qint64(echo.calledWith), samples) << "every sample was recognised once";
    const FileTranscriptionLimits limits;
    EXPECT_GE(echo.calls.size(), size_t((samples + limits.windowSamples - 1) / limits.windowSamples));
    EXPECT_LE(echo.calls.size(),
              size_t((samples + limits.windowSamples - limits.cutSearchSamples - 1)
                     / (limits.windowSamples - limits.cutSearchSamples)));
    EXPECT_NEAR(told.file->durationSeconds, wav.seconds(), 0.01);
    EXPECT_EQ(WavFile::info(told.file->wavPath)->frames, uint64_t(samples));
    EXPECT_LT(peakKb, 400 * 1024) << "peak " << peakKb / 1024 << " MB";
    std::printf("%.2f h in %zu windows with a peak of %ld MB over %ld MB\n", wav.seconds() / 3600, echo.calls.size(),
                peakKb / 1024, base / 1024);
}
