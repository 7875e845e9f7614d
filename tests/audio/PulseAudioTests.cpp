// Against the sound server of scripts/headless-session: sink "testsink", a 16 kHz sink
// "micsink" and the default source "virtmic" fed by what is played into micsink.
#include "AudioTestSignals.h"
#include "audio/AudioManager.h"
#include "audio/Recorder.h"
#include "audio/WavFile.h"
#include "platform/audio/AudioDeviceControl.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>

using namespace audiotest;

namespace {

// The probe runs once per process, on the first call, and later calls return the stored answer. A
// missing paplay gives false before pactl is tried, since a server alone could not play the test
// files.
bool haveServer()
{
    static const bool have = [] {
        if (QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty())
            return false;
        QProcess p;
        p.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        // Order matters: the exit code means something only once pactl has ended, so a server that
        // hangs for 3 s counts as absent.
        return p.waitForFinished(3000) && p.exitCode() == 0;
    }();
    return have;
}

// Blocks until paplay has ended. An ASSERT that fails here marks the test failed but returns only
// from this helper, so the calling test runs on to its own checks.
void play(const QString& device, const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + device, file});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

class PulseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so without a server each test
        // fails here with this hint.
        ASSERT_TRUE(haveServer()) << "no sound server: run under scripts/headless-session";
        testsupport::resetUserDefaults();
        folder = std::make_unique<testsupport::TempFolder>(true);
    }
    std::unique_ptr<testsupport::TempFolder> folder;
};

} // namespace

TEST_F(PulseTest, DevicesExcludeMonitorsAndTheMicrophoneCanBeOpened)
{
    AudioDeviceControl& control = systemAudioDeviceControl();
    const auto sources = control.inputSources();
    QStringList names;
    for (const auto& s : sources)
        names << s.uniqueID;
    EXPECT_TRUE(names.contains(QStringLiteral("virtmic"))) << names.join(',').toStdString();
    // PulseAudio gives each sink a source named after it with ".monitor" added, so
    // testsink.monitor and micsink.monitor exist on the server and have to be filtered out of the
    // list.
    for (const auto& n : names)
        EXPECT_FALSE(n.endsWith(QStringLiteral(".monitor"))) << n.toStdString();
    ASSERT_TRUE(control.defaultInputSource());
    EXPECT_EQ(control.defaultInputSource()->uniqueID, QStringLiteral("virtmic"));
    ASSERT_TRUE(control.defaultOutputSink());
    EXPECT_EQ(control.defaultOutputSink()->name, QStringLiteral("testsink"));
    EXPECT_TRUE(control.canOpenInputSource());
}

TEST_F(PulseTest, SpeechOnTheMicrophoneArrivesThroughBothPathsAndIsWritten)
{
    const QString speech = testsupport::testDataPath(QStringLiteral("speech_one_voice.wav"));
    const auto original = readWavSamples(speech);
    ASSERT_FALSE(original.empty());
    AudioManager manager;
    Recorder recorder(manager);
    // One recorder serves both rounds, so the second also shows that a start after a stop begins
    // with empty samples.
    for (const bool engine : {false, true}) {
        SCOPED_TRACE(engine ? "input unit" : "capture session");
        // Written before startRecording, which picks the capture path from it.
        UserDefaults::current().setValue(SettingsKey::useAudioEngine, engine);
        UserDefaults::current().setValue(SettingsKey::adjustInputVolume, false);
        recorder.startRecording();
        // Gives the capture stream time to run before the first sample is played. The 300 ms after
        // playback let the audio still in the server's buffers arrive.
        testsupport::spin(std::chrono::milliseconds(150));
        play(QStringLiteral("micsink"), speech);
        testsupport::spin(std::chrono::milliseconds(300));
        bool stopped = false;
        recorder.stopRecording([&] { stopped = true; });
        // The stop is asynchronous: capture goes on for about a quarter second and the resampler
        // then adds its last samples, so the data is read only after the callback.
        ASSERT_TRUE(testsupport::waitFor([&] { return stopped; }));

        const auto samples = recorder.microphoneFloatData();
        // Only a lower bound, because the recording also holds the silence around the speech: the
        // two pauses alone are 450 ms, or 7200 samples at 16 kHz. That silence also lowers the
        // level, hence the 30 % tolerance on the next check.
        EXPECT_GE(double(samples.size()), double(original.size()) * 0.95);
        EXPECT_NEAR(rms(samples), rms(original), rms(original) * 0.3);
        const auto url = recorder.writeWavFile(samples);
        ASSERT_TRUE(url);
        QFile f(*url);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // A 44-byte header and two bytes a sample: 16000 samples make 32044 bytes. Being fatal, it
        // also keeps the header reads below within the array.
        ASSERT_EQ(bytes.size(), 44 + qsizetype(samples.size()) * 2);
        EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
        EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 20), 1); // PCM
        EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 22), 1); // mono
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 24), 16000u);
        EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 34), 16);
        EXPECT_FALSE(recorder.reducedSamples().isEmpty());
    }
}

TEST_F(PulseTest, SystemAudioRecorderHearsWhatIsPlayed)
{
    // Declared before the recorder so that they outlive it: locals are destroyed in reverse order,
    // and the callback writes to both.
    std::vector<float> captured;
    std::mutex mutex;
    SystemAudioRecorder screen(systemAudioCaptureProvider());
    screen.startSystemAudioCapture([&](const PCMBufferPtr& buffer) {
        // Inside the lambda a failed ASSERT leaves only the callback, dropping that buffer; the
        // test itself goes on.
        ASSERT_EQ(buffer->format().sampleRate, 16000);
        ASSERT_EQ(buffer->format().channels, 1);
        std::lock_guard lock(mutex);
        captured.insert(captured.end(), buffer->floatChannelData(0),
                        buffer->floatChannelData(0) + buffer->frameLength());
    });
    ASSERT_TRUE(screen.isRunning());
    play(QStringLiteral("testsink"), testsupport::testDataPath(QStringLiteral("tone_1k_44k_stereo.wav")));
    testsupport::spin(std::chrono::milliseconds(200));
    screen.stopSystemAudioCapture();
    EXPECT_FALSE(screen.isRunning());
    std::lock_guard lock(mutex);
    // More than one second is needed for the search below to have a full window to measure.
    ASSERT_GT(captured.size(), 16000u);
    // Find the loudest second and check it is the tone (played at half scale).
    double best = 0;
    // One-second windows a quarter second apart, since the tone's start within the capture is not
    // known: 24000 samples give windows at 0, 4000 and 8000. Adding to the offset, not subtracting
    // from the size, keeps the unsigned arithmetic from wrapping.
    for (size_t at = 0; at + 16000 <= captured.size(); at += 4000)
        best = std::max(best, goertzel(captured, 1000, 16000, at, 16000));
    EXPECT_GT(best, 0.2);
}

TEST_F(PulseTest, DuckingTheRealOutputComesBackExactly)
{
    AudioDeviceControl& control = systemAudioDeviceControl();
    const auto sink = control.defaultOutputSink();
    ASSERT_TRUE(sink);
    // The channels differ so that a restore that gave both the same level would be noticed.
    ASSERT_EQ(control.setSinkChannelVolume(sink->name, 0, 0.7f), AudioDeviceControl::Result::ok);
    ASSERT_EQ(control.setSinkChannelVolume(sink->name, 1, 0.55f), AudioDeviceControl::Result::ok);
    // Read back instead of reusing 0.7 and 0.55: the server keeps volumes as integers, so the
    // floats may return slightly changed, and the last comparison is exact.
    const auto before = control.sinkChannelVolumes(sink->name);
    ASSERT_TRUE(before);

    AudioManager manager;
    QSignalSpy fades(&manager, &AudioManager::fadeFinished);
    manager.muteOutput();
    // The spy's count adds up over the test: 1 once the mute has faded out, 2 once the unmute has
    // faded in.
    ASSERT_TRUE(testsupport::waitFor([&] { return fades.size() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(control.sinkMute(sink->name), true);
    EXPECT_EQ(control.sinkChannelVolumes(sink->name), (QVector<float>{0.0f, 0.0f}));
    manager.unmuteOutput();
    ASSERT_TRUE(testsupport::waitFor([&] { return fades.size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(control.sinkMute(sink->name), false);
    EXPECT_EQ(control.sinkChannelVolumes(sink->name), before);
    // The sink belongs to the server and outlives this test, so its volume is set to full again
    // for what runs next.
    control.setSinkChannelVolume(sink->name, 0, 1.0f);
    control.setSinkChannelVolume(sink->name, 1, 1.0f);
}

// No timer polls the server: a source added or removed reaches the device list through
// the server's change events alone.
TEST_F(PulseTest, AddedAndRemovedSourcesReachTheDeviceListWithoutPolling)
{
    AudioManager manager;
    const auto listed = [&manager](const QString& uniqueID) {
        const auto devices = manager.audioInputDevices();
        return std::any_of(devices.begin(), devices.end(),
                           [&](const AudioDevice& d) { return d.uniqueID == uniqueID; });
    };
    // The list fills asynchronously after construction, so a source known to exist is awaited
    // before the absence of the new one is checked.
    ASSERT_TRUE(testsupport::waitFor([&] { return listed(QStringLiteral("virtmic")); }, std::chrono::seconds(5)));
    // The process id keeps the name apart from those of other runs on the same server.
    const QString name = QStringLiteral("addedsource%1").arg(QCoreApplication::applicationPid());
    ASSERT_FALSE(listed(name));

    QProcess load;
    load.start(
        QStringLiteral("pactl"),
        {QStringLiteral("load-module"), QStringLiteral("module-null-source"), QStringLiteral("source_name=") + name});
    ASSERT_TRUE(load.waitForFinished(5000));
    ASSERT_EQ(load.exitCode(), 0) << load.readAllStandardError().toStdString();
    // pactl prints the index of the loaded module, which the unload below needs without its
    // newline.
    const QString module = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
    // Kept in a variable and checked after the unload, so that a source that never appears does
    // not leave its module loaded in the server.
    const bool appeared = testsupport::waitFor([&] { return listed(name); }, std::chrono::seconds(4));

    QProcess unload;
    unload.start(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
    ASSERT_TRUE(unload.waitForFinished(5000));
    EXPECT_TRUE(appeared) << "the new source never reached the list";
    EXPECT_TRUE(testsupport::waitFor([&] { return !listed(name); }, std::chrono::seconds(4)))
        << "the removed source stayed in the list";
}
