#include "AudioTestSignals.h"
#include "RecorderFixture.h"
#include "core/FileUtilities.h"
#include "settings/AppFolders.h"
#include "audio/SampleUtilities.h"
#include "core/Utilities.h"
#include "audio/WavFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <atomic>
#include <random>
#include <thread>

using namespace audiotest;
using Kind = FakeAudioCaptureProvider::Kind;

class RecorderTest : public AudioFixture {
protected:
    // A recording at 16 kHz mono through the capture session, on the test's clock; its
    // microphone stream.
    FakeCaptureStream* startAt16kHz()
    {
        set(SettingsKey::useAudioEngine, false);
        capture.inputFormat = {16000, 1};
        recorder->setClock([this] { return clock; });
        recorder->startRecording();
        return capture.last(Kind::captureSession);
    }
    int64_t clock = 1'000'000;
};

// A capture thread pushes a tone in random buffer sizes while another thread copies the
// stores: every copy is a whole prefix of the final data, no buffer is lost or doubled,
// the length is the duration at 16 kHz within one buffer and the tone survives.
TEST_F(RecorderTest, IntakeFromACaptureThreadKeepsEveryBufferOnce)
{
    for (const int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        set(SettingsKey::useAudioEngine, false);
        capture.inputFormat = {rate, 2};
        recorder->startRecording();
        FakeCaptureStream* stream = capture.last(Kind::captureSession);
        ASSERT_NE(stream, nullptr);

        const size_t totalFrames = size_t(rate) * 3;
        const auto signal = tone(1000, rate, 2, totalFrames);
        std::atomic<bool> done{false};
        std::atomic<int> pushes{0};
        std::thread producer([&] {
            std::mt19937 rng{uint32_t(rate)};
            for (size_t at = 0; at < totalFrames;) {
                const int n = int(std::min<size_t>(totalFrames - at, rng() % 1500 + 1));
                stream->push(signal.data() + at * 2, n);
                ++pushes;
                at += size_t(n);
            }
            done = true;
        });
        std::vector<std::vector<float>> copies;
        std::thread reader([&] {
            while (!done) {
                copies.push_back(recorder->microphoneFloatData());
                std::this_thread::yield();
            }
        });
        producer.join();
        reader.join();

        const auto samples = recorder->microphoneFloatData();
        for (const auto& c : copies) {
            ASSERT_LE(c.size(), samples.size());
            ASSERT_TRUE(std::equal(c.begin(), c.end(), samples.begin()));
        }
        auto backlogFrames = [&] {
            const auto backlog = recorder->microphoneBufferData();
            EXPECT_LE(int(backlog.size()), pushes.load() + 1); // the first pieces may give nothing yet
            size_t frames = 0;
            for (const auto& b : backlog) {
                EXPECT_GT(b->frameLength(), 0u);
                frames += b->frameLength();
            }
            return frames;
        };
        EXPECT_EQ(backlogFrames(), samples.size());

        // Stopping adds what the resampler still held: the pieces then convert exactly like
        // the whole signal, nothing dropped or repeated, to the signal's length at 16 kHz.
        recorder->cancelRecording();
        EXPECT_TRUE(stream->isStopped());
        const auto stopped = recorder->microphoneFloatData();
        ASSERT_TRUE(std::equal(samples.begin(), samples.end(), stopped.begin()));
        EXPECT_EQ(backlogFrames(), stopped.size());
        SampleConverter whole({double(rate), 2, PCMCommonFormat::float32}, 16000);
        std::vector<float> expected;
        whole.convertInterleaved(signal.data(), totalFrames, expected);
        whole.finish(expected);
        ASSERT_EQ(stopped.size(), expected.size());
        EXPECT_EQ(stopped.size(), 48000u);
        for (size_t i = 0; i < stopped.size(); ++i)
            ASSERT_NEAR(stopped[i], expected[i], 1e-6) << i;
        EXPECT_NEAR(goertzel(stopped, 1000, 16000, 2000, 40000), 0.5, 0.002);
    }
}

TEST_F(RecorderTest, ListenerAttachedMidRecordingGetsEveryBufferOnce)
{
    set(SettingsKey::useAudioEngine, false);
    capture.inputFormat = {16000, 1};
    recorder->startRecording();
    FakeCaptureStream* stream = capture.last(Kind::captureSession);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < 400; ++i)
            stream->push(std::vector<float>(160, float(i) / 400.0f));
        done = true;
    });
    std::vector<float> heard;
    while (recorder->microphoneFloatData().size() < 160 * 50)
        std::this_thread::yield();
    recorder->attachMicrophoneListener(
        [&](const std::vector<float>& s, const PCMBufferPtr&) { heard.insert(heard.end(), s.begin(), s.end()); });
    producer.join();
    EXPECT_EQ(heard, recorder->microphoneFloatData());
    recorder->cancelRecording();
}

TEST_F(RecorderTest, InputUnitPathTakesTheChosenDeviceOrTheDefault)
{
    set(SettingsKey::useAudioEngine, true);
    set(SettingsKey::useDefaultAudioDevice, false);
    set(SettingsKey::selectedDeviceID, QStringLiteral("usbmic"));
    recorder->startRecording();
    FakeCaptureStream* stream = capture.last(Kind::inputUnit);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->deviceName(), QStringLiteral("usbmic"));
    stream->push(std::vector<float>(480, 0.25f)); // mono at the device rate (48 kHz)
    ASSERT_TRUE(recorder->activeRecordingFolderPath());
    recorder->cancelRecording();
    EXPECT_TRUE(stream->isStopped());
    EXPECT_EQ(recorder->microphoneFloatData().size(), 160u); // 10 ms at 16 kHz

    set(SettingsKey::useDefaultAudioDevice, true);
    recorder->startRecording();
    EXPECT_EQ(capture.last(Kind::inputUnit)->deviceName(), QStringLiteral("fakemic"));
    recorder->cancelRecording();
}

TEST_F(RecorderTest, StartFailuresThrowTheirErrorAndLeaveNothingRunning)
{
    struct Case {
        const char* name;
        bool engine;
        bool permission;
        const char* selected;
        CaptureOpenError openError;
        RecorderError::Code expected;
    } cases[] = {
        {"permission denied", false, false, "", CaptureOpenError::none,
         RecorderError::Code::deviceRecordPermissionNotGranted},
        {"session device unplugged", false, true, "gone", CaptureOpenError::none,
         RecorderError::Code::couldNotFindAudioDevice},
        {"session device busy", false, true, "usbmic", CaptureOpenError::notAvailable,
         RecorderError::Code::audioDeviceNotAvailable},
        {"input unit device unplugged", true, true, "gone", CaptureOpenError::none,
         RecorderError::Code::couldNotFindAudioDevice},
        {"input unit fails to open", true, true, "usbmic", CaptureOpenError::notAvailable,
         RecorderError::Code::audioDeviceNotAvailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(SettingsKey::useAudioEngine, c.engine);
        set(SettingsKey::useDefaultAudioDevice, false);
        set(SettingsKey::selectedDeviceID, QString::fromLatin1(c.selected));
        control.inputOpenable = c.permission;
        capture.nextError = c.openError;
        const size_t opened = capture.opened.size();
        try {
            recorder->startRecording();
            ADD_FAILURE() << "no error";
        } catch (const RecorderError& e) {
            EXPECT_EQ(e.code(), c.expected);
            if (c.expected == RecorderError::Code::couldNotFindAudioDevice) {
                EXPECT_EQ(e.deviceID(), QStringLiteral("gone"));
            }
            EXPECT_FALSE(e.errorDescription().isEmpty());
        }
        EXPECT_EQ(capture.opened.size(), opened);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_FALSE(recorder->activeRecordingFolderPath());
        capture.nextError = CaptureOpenError::none;
    }
    control.inputOpenable = true;
}

// What the mode asks of a recording comes once its mode is known, never at the start: a
// start that fails has ducked nothing, and a recording ducks and records system audio only
// from applyMode on, once; a mode switch (a start or a second applyMode while it runs)
// changes neither.
TEST_F(RecorderTest, TheModeIsAppliedOnceAfterTheStart)
{
    set(SettingsKey::useAudioEngine, false);
    control.inputOpenable = false;
    const auto untouched = [&] {
        return manager->fadeState() == FadeState::atRest && !control.sink->mute
            && control.sink->volumes == QVector<float>{0.8f, 0.6f};
    };
    EXPECT_THROW(recorder->startRecording(), RecorderError);
    ASSERT_EQ(sounds.played.size(), 1u); // the start sound had already played
    recorder->applyMode(true, true); // no recording: nothing
    testsupport::spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(untouched());
    EXPECT_EQ(capture.count(Kind::outputMonitor), 0);
    EXPECT_EQ(control.sink->volumes, (QVector<float>{0.8f, 0.6f}));
    EXPECT_FALSE(control.sink->mute);

    control.inputOpenable = true;
    recorder->startRecording();
    FakeCaptureStream* stream = capture.last(Kind::captureSession);
    stream->push(std::vector<float>(9600, 0.1f));
    testsupport::spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(untouched()) << "ducked before the mode was known";
    recorder->applyMode(false, true);
    ASSERT_TRUE(testsupport::waitFor([&] { return control.sink->mute; }));
    const auto before = recorder->microphoneFloatData();
    ASSERT_FALSE(before.empty());

    recorder->applyMode(true, false); // a later mode
    recorder->startRecording(); // the mode switcher starting again
    EXPECT_EQ(capture.count(Kind::captureSession), 1);
    EXPECT_EQ(capture.count(Kind::outputMonitor), 0);
    EXPECT_EQ(recorder->microphoneFloatData(), before);
    EXPECT_FALSE(stream->isStopped());

    bool stopped = false;
    recorder->stopRecording([&] { stopped = true; });
    ASSERT_TRUE(testsupport::waitFor([&] { return stopped; }));
    // Ducked for this recording, so given back at the stop although the mode changed.
    ASSERT_TRUE(testsupport::waitFor([&] { return manager->fadeState() == FadeState::atRest && !control.sink->mute; }));
    EXPECT_EQ(control.sink->volumes, (QVector<float>{0.8f, 0.6f}));
    // Stop keeps the samples and adds the resampler's last ones.
    const auto after = recorder->microphoneFloatData();
    ASSERT_GT(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_EQ(after.size(), 1600u); // 4800 stereo frames at 48 kHz

    // The next recording asks anew.
    recorder->startRecording();
    recorder->applyMode(true, false);
    EXPECT_EQ(capture.count(Kind::outputMonitor), 1);
    recorder->cancelRecording();
}

TEST_F(RecorderTest, StopWaitsAQuarterSecondAndCancelStopsAtOnce)
{
    set(SettingsKey::useAudioEngine, false);
    recorder->startRecording();
    FakeCaptureStream* stream = capture.last(Kind::captureSession);
    QElapsedTimer timer;
    timer.start();
    bool stopped = false;
    recorder->stopRecording([&] { stopped = true; });
    EXPECT_FALSE(stream->isStopped());
    EXPECT_TRUE(stream->push(std::vector<float>(960, 0.1f))); // still captured during the delay
    ASSERT_TRUE(testsupport::waitFor([&] { return stopped; }));
    EXPECT_GE(timer.elapsed(), 240);
    EXPECT_TRUE(stream->isStopped());
    EXPECT_FALSE(recorder->microphoneFloatData().empty());

    recorder->startRecording();
    FakeCaptureStream* second = capture.last(Kind::captureSession);
    EXPECT_TRUE(recorder->microphoneFloatData().empty()); // a new recording starts empty
    recorder->cancelRecording();
    EXPECT_TRUE(second->isStopped());
    EXPECT_FALSE(recorder->isRecording());
}

TEST_F(RecorderTest, SystemAudioIsMixedIntoThePeriodicFileAndClamped)
{
    FakeCaptureStream* mic = startAt16kHz();
    recorder->applyMode(true, false);
    FakeCaptureStream* monitor = capture.last(Kind::outputMonitor);
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->format(), (CaptureFormat{16000, 1}));
    monitor->push(std::vector<float>(16000, 0.8f)); // 1 s of system audio
    EXPECT_EQ(recorder->systemFloatData().size(), 16000u);

    mic->push(std::vector<float>(8000, 0.8f)); // the first buffer is appended at once
    const auto url = recorder->outputWavPath();
    ASSERT_TRUE(url);
    recorder->waitForWavWrites();
    ASSERT_TRUE(QFile::exists(*url));
    EXPECT_EQ(QFileInfo(*url).size(), 44 + 2 * 16000); // as long as the longer source
    const auto written = readWavSamples(*url);
    ASSERT_EQ(written.size(), 16000u);
    EXPECT_NEAR(written[0], 32767.0f / 32768.0f, 1e-4); // 0.8 + 0.8 clamped to full scale
    EXPECT_NEAR(written[12000], 0.8f, 1e-3); // system audio alone
    recorder->cancelRecording();
}

// System audio that starts once the recording's mode is known, after the microphone, keeps
// its place: silence stands for it before, in the store and in output.wav.
TEST_F(RecorderTest, SystemAudioStartedLaterKeepsItsPlaceInTheMix)
{
    FakeCaptureStream* mic = startAt16kHz();
    mic->push(std::vector<float>(4800, 0.1f)); // 0.3 s before the mode is known
    recorder->applyMode(true, false);
    FakeCaptureStream* monitor = capture.last(Kind::outputMonitor);
    ASSERT_NE(monitor, nullptr);
    monitor->push(std::vector<float>(8000, 0.5f));
    clock += Recorder::wavWriteIntervalMs;
    mic->push(std::vector<float>(8000, 0.0f));
    recorder->waitForWavWrites();
    const auto system = recorder->systemFloatData();
    ASSERT_EQ(system.size(), 4800u + 8000u);
    EXPECT_EQ(system[4799], 0.0f);
    EXPECT_EQ(system[4800], 0.5f);
    const auto written = readWavSamples(*recorder->outputWavPath());
    ASSERT_EQ(written.size(), 12800u);
    EXPECT_NEAR(written[2000], 0.1f, 1e-3); // the microphone alone
    EXPECT_NEAR(written[6000], 0.5f, 1e-3); // the system audio from its start on
    recorder->cancelRecording();
}

// output.wav grows twice a second while recording, so a crash loses at most about that;
// the first buffer of a recording is written at once, so the first second is kept too.
TEST_F(RecorderTest, WavIsAppendedAtTheFirstBufferThenTwiceASecond)
{
    FakeCaptureStream* mic = startAt16kHz();
    const QString url = *recorder->outputWavPath();
    clock += 20;
    mic->push(std::vector<float>(160, 0.1f));
    recorder->waitForWavWrites();
    EXPECT_EQ(QFileInfo(url).size(), 44 + 2 * 160);
    EXPECT_EQ(recorder->lastWriteWavFileTimestamp(), clock);
    clock += 499; // the interval counts from the last write
    mic->push(std::vector<float>(160, 0.1f));
    recorder->waitForWavWrites();
    EXPECT_EQ(QFileInfo(url).size(), 44 + 2 * 160);
    clock += 1;
    mic->push(std::vector<float>(160, 0.1f));
    recorder->waitForWavWrites();
    EXPECT_EQ(QFileInfo(url).size(), 44 + 2 * 480);
    EXPECT_EQ(recorder->lastWriteWavFileTimestamp(), clock);
    recorder->cancelRecording();
}

// A cancelled recording leaves nothing on disk: its folder goes with the appended
// output.wav, and a final write that comes after the cancel fails without making it
// again. A stopped recording keeps its folder.
TEST_F(RecorderTest, CancelRemovesTheRecordingsFolder)
{
    set(SettingsKey::useAudioEngine, false);
    capture.inputFormat = {16000, 1};
    int64_t clock = 1'000'000;
    recorder->setClock([&] { return clock; });
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "stopped");
        recorder->startRecording();
        FakeCaptureStream* mic = capture.last(Kind::captureSession);
        const QString folderPath = *recorder->activeRecordingFolderPath();
        const QString url = *recorder->outputWavPath();
        for (int second = 0; second < 3; ++second) {
            clock += Recorder::wavWriteIntervalMs;
            mic->push(std::vector<float>(16000, 0.1f));
        }
        recorder->waitForWavWrites();
        ASSERT_EQ(QFileInfo(url).size(), 44 + 2 * 48000);
        if (cancel) {
            std::optional<std::optional<QString>> removed;
            recorder->cancelRecording([&](std::optional<QString> error) { removed = error; });
            EXPECT_FALSE(recorder->activeRecordingFolderPath());
            ASSERT_TRUE(testsupport::waitFor([&] { return removed.has_value(); }));
            EXPECT_FALSE(*removed) << removed->value_or(QString()).toStdString();
            EXPECT_FALSE(QFileInfo::exists(folderPath));
            EXPECT_EQ(recorder->microphoneFloatData().size(), 48000u) << "the samples stay until the next start";
            QString error;
            EXPECT_FALSE(recorder->writeWavFile(url, std::vector<float>(800, 0.2f), &error));
            EXPECT_FALSE(error.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(folderPath));
        } else {
            bool stopped = false;
            recorder->stopRecording([&] { stopped = true; });
            ASSERT_TRUE(testsupport::waitFor([&] { return stopped; }));
            ASSERT_TRUE(recorder->writeWavFile(url, std::vector<float>(800, 0.2f)));
            EXPECT_EQ(readWavSamples(url).size(), 800u);
        }
    }
}

// A cancel while the final write of the recording is under way (a long recording on a slow
// disk) returns at once: the folder goes once the write has ended, off the main thread.
TEST_F(RecorderTest, ACancelDoesNotWaitForAFinalWriteUnderWay)
{
    set(SettingsKey::useAudioEngine, false);
    capture.inputFormat = {16000, 1};
    recorder->startRecording();
    const QString folderPath = *recorder->activeRecordingFolderPath();
    const QString url = *recorder->outputWavPath();
    const std::vector<float> twentyMinutes(size_t(16000) * 60 * 20, 0.1f);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        recorder->writeWavFile(url, twentyMinutes);
        writing = false;
    });
    // The write holds the folder once its (unnamed) temporary file is open in it.
    const auto writesIntoTheFolder = [&] {
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget().startsWith(folderPath + QLatin1Char('/')))
                return true;
        return false;
    };
    while (writing && !writesIntoTheFolder())
        std::this_thread::yield();
    std::optional<std::optional<QString>> removed;
    recorder->cancelRecording([&](std::optional<QString> error) { removed = error; });
    const bool returnedDuringTheWrite = writing;
    writer.join();
    EXPECT_TRUE(returnedDuringTheWrite) << "the cancel waited for the write";
    ASSERT_TRUE(testsupport::waitFor([&] { return removed.has_value(); }));
    EXPECT_FALSE(*removed);
    EXPECT_FALSE(QFileInfo::exists(folderPath));
}

// Every periodic write appends what is new, yet the file is at each moment the one a
// whole rewrite of the samples so far gives: microphone alone, and mixed with system
// audio that runs ahead of or behind the microphone.
TEST_F(RecorderTest, PeriodicAppendsEqualTheWholeRewrite)
{
    for (const bool system : {false, true}) {
        SCOPED_TRACE(system ? "with system audio" : "microphone");
        set(SettingsKey::useAudioEngine, false);
        capture.inputFormat = {16000, 1};
        int64_t clock = 1'000'000;
        recorder->setClock([&] { return clock; });
        recorder->startRecording();
        recorder->applyMode(system, false);
        FakeCaptureStream* mic = capture.last(Kind::captureSession);
        FakeCaptureStream* monitor = system ? capture.last(Kind::outputMonitor) : nullptr;
        const QString url = *recorder->outputWavPath();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> value(-0.7f, 0.7f);
        auto noise = [&](size_t n) {
            std::vector<float> v(n);
            for (float& x : v)
                x = value(rng);
            return v;
        };
        for (int round = 0; round < 6; ++round) {
            if (monitor)
                monitor->push(noise(round % 2 ? 4000 : 9000)); // ahead, then behind
            clock += Recorder::wavWriteIntervalMs;
            mic->push(noise(6000));
            recorder->waitForWavWrites();
            const auto micSamples = recorder->microphoneFloatData();
            const std::vector<float> whole
                = system ? mixSamples(micSamples, recorder->systemFloatData()) : micSamples.toVector();
            const QString rewrite = folder->filePath(QStringLiteral("whole.wav"));
            ASSERT_TRUE(writeWavSamples(rewrite, whole));
            QFile a(url), b(rewrite);
            ASSERT_TRUE(a.open(QIODevice::ReadOnly));
            ASSERT_TRUE(b.open(QIODevice::ReadOnly));
            ASSERT_EQ(a.readAll(), b.readAll()) << "round " << round;
        }
        bool stopped = false;
        recorder->stopRecording([&] { stopped = true; });
        ASSERT_TRUE(testsupport::waitFor([&] { return stopped; }));
        // The final write replaces the file whole; appends queued after it are dropped.
        const std::vector<float> trimmed(800, 0.25f);
        ASSERT_TRUE(recorder->writeWavFile(trimmed));
        recorder->writeWavFileIfDue();
        clock += 20000;
        recorder->writeWavFileIfDue();
        recorder->waitForWavWrites();
        EXPECT_EQ(readWavSamples(url).size(), trimmed.size());
    }
    // A write that fails is reported as one.
    QDir(*recorder->activeRecordingFolderPath()).removeRecursively();
    EXPECT_FALSE(recorder->writeWavFile(std::vector<float>(10, 0.1f)));
}

TEST_F(RecorderTest, RecordingsStartedInTheSameSecondGetTheirOwnFolders)
{
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const auto folder = recorder->createRecordingFolder();
        ASSERT_TRUE(folder);
        names << QFileInfo(*folder).fileName();
    }
    names.removeDuplicates();
    ASSERT_EQ(names.size(), 3);
    bool ok = false;
    const qint64 first = names[0].toLongLong(&ok);
    ASSERT_TRUE(ok);
    EXPECT_GE(first, QDateTime::currentSecsSinceEpoch() - 5);
    EXPECT_GT(names[1].toLongLong(), first);
    EXPECT_EQ(QFileInfo(QDir(*recorder->createRecordingFolder()).filePath("..")).canonicalFilePath(),
              QFileInfo(appSubfolderPath(QStringLiteral("recordings"))).canonicalFilePath());
}

TEST_F(RecorderTest, DeviceLossDuringARecordingIsReportedAndKeepsTheSamples)
{
    set(SettingsKey::useAudioEngine, false);
    recorder->startRecording();
    FakeCaptureStream* stream = capture.last(Kind::captureSession);
    stream->push(std::vector<float>(4800, 0.1f));
    QSignalSpy failed(recorder.get(), &Recorder::captureFailed);
    std::thread([&] { stream->fail(QStringLiteral("unplugged")); }).join();
    ASSERT_TRUE(failed.wait(2000));
    EXPECT_EQ(recorder->captureError(), RecorderError::audioDeviceNotAvailable().errorDescription());
    EXPECT_FALSE(recorder->microphoneFloatData().empty());
    recorder->cancelRecording();
}

TEST_F(RecorderTest, InputUnitRestartsOnAFormatChangeOrFailsVisibly)
{
    set(SettingsKey::useAudioEngine, true);
    recorder->startRecording();
    FakeCaptureStream* first = capture.last(Kind::inputUnit);
    first->push(std::vector<float>(4800, 0.1f));

    control.emitFormatChanged(QStringLiteral("fakemic"));
    ASSERT_TRUE(testsupport::waitFor([&] { return capture.count(Kind::inputUnit) == 2; }));
    EXPECT_TRUE(first->isStopped());
    FakeCaptureStream* second = capture.last(Kind::inputUnit);
    const size_t before = recorder->microphoneFloatData().size();
    second->setFormat({16000, 1});
    second->push(std::vector<float>(1600, 0.2f));
    EXPECT_GT(recorder->microphoneFloatData().size(), before + 1500);

    QSignalSpy failed(recorder.get(), &Recorder::captureFailed);
    capture.nextError = CaptureOpenError::notAvailable;
    control.emitFormatChanged(QStringLiteral("fakemic"));
    ASSERT_TRUE(testsupport::waitFor([&] { return failed.size() == 1; }));
    EXPECT_FALSE(recorder->captureError().isEmpty());
    const int opened = capture.count(Kind::inputUnit);
    control.emitFormatChanged(QStringLiteral("othermic")); // not the captured device: ignored
    EXPECT_EQ(capture.count(Kind::inputUnit), opened);
    recorder->cancelRecording();
}

TEST(RecorderSilence, TrimTrailingSilence)
{
    auto signal = [](size_t seconds, std::initializer_list<double> loudAt) {
        std::vector<float> s(seconds * 16000, 0.0f);
        for (double t : loudAt)
            s[size_t(t * 16000)] = 0.5f;
        return s;
    };
    const auto shortOne = signal(4, {1.0});
    EXPECT_EQ(Recorder::trimTrailingSilence(shortOne), shortOne);
    EXPECT_TRUE(Recorder::trimTrailingSilence(signal(10, {})).empty());
    const auto lateSpeech = signal(10, {8.5});
    EXPECT_EQ(Recorder::trimTrailingSilence(lateSpeech), lateSpeech);

    const auto gap = signal(10, {3.0, 9.5});
    const auto trimmed = Recorder::trimTrailingSilence(gap);
    ASSERT_EQ(trimmed.size(), size_t(4 * 16000 + 1) + size_t(0.5 * 16000));
    EXPECT_EQ(trimmed[3 * 16000], 0.5f);
    EXPECT_EQ(trimmed[4 * 16000 + 1], 0.5f); // the next loud sample follows the kept 4 s
}
