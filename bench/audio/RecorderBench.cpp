// Prints, for recordings of 10 and 60 minutes fed through the recorder (the fake capture
// backend, 16 kHz mono buffers of 100 ms at 200 times real time, system audio off):
//  - resident memory added per recorded second (the samples at 16 kHz take 64 KB/s);
//  - the time to read the microphone samples (a shared read) against copying them (what
//    a read cost before);
//  - the time of one periodic output.wav write (an append of the last half second, on the
//    writer thread) against rewriting the whole file, and the bytes each writes in all;
//  - the longest time one buffer spent in the capture callback, appends included.
//   bench_recorder [MINUTES...]
#include "audio/AudioManager.h"
#include "audio/Recorder.h"
#include "audio/WavFile.h"
#include "platform/audio/FakeAudio.h"
#include "platform/defaults/DefaultsStore.h"
#include "settings/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point a, Clock::time_point b = Clock::now())
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double residentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

void run(int minutes)
{
    FakeAudioDeviceControl control;
    control.sources = {{1, QStringLiteral("mic"), QStringLiteral("Microphone"), 1, 16000}};
    control.defaultSourceName = QStringLiteral("mic");
    FakeSoundPlayer sounds;
    FakeAudioCaptureProvider capture;
    capture.captureDevices = {QStringLiteral("mic")};
    capture.defaultCaptureDevice = QStringLiteral("mic");
    capture.inputFormat = {16000, 1};
    AudioManager manager(control, sounds);
    Recorder recorder(manager, capture);
    int64_t clock = 1'000'000;
    recorder.setClock([&] { return clock; });

    const double before = residentMB();
    recorder.startRecording();
    FakeCaptureStream* stream = capture.last(FakeAudioCaptureProvider::Kind::captureSession);
    std::vector<float> buffer(1600);
    double longestPush = 0;
    double lastAppendMs = 0;
    const long buffers = long(minutes) * 60 * 10;
    const auto start = Clock::now();
    for (long n = 0; n < buffers; ++n) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(500 * n));
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = float((n * 1600 + long(i)) % 400) / 400.0f - 0.5f;
        clock += 100;
        const auto t = Clock::now();
        stream->push(buffer);
        longestPush = std::max(longestPush, msSince(t));
        if (n == buffers - 1) {
            // The last periodic write: the samples of the last interval appended.
            clock += Recorder::wavWriteIntervalMs;
            const auto a = Clock::now();
            recorder.waitForWavWrites();
            stream->push(buffer);
            recorder.waitForWavWrites();
            lastAppendMs = msSince(a);
        }
        if (n % 600 == 0)
            QCoreApplication::processEvents(); // the level updates
    }
    recorder.waitForWavWrites();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a store growth under way ends
    stream->push(buffer);
    const double seconds = double(minutes) * 60;
    const double heldKBs = (residentMB() - before) * 1000.0 / seconds;

    auto t = Clock::now();
    const SharedSamples shared = recorder.microphoneFloatData();
    const double readMs = msSince(t);
    t = Clock::now();
    const std::vector<float> copy = shared.toVector();
    const double copyMs = msSince(t);

    const QString rewrite = *recorder.activeRecordingFolderPath() + QStringLiteral("/rewrite.wav");
    t = Clock::now();
    WavFile::write(rewrite, shared);
    const double rewriteMs = msSince(t);
    const double writes = seconds / 15.0;
    std::printf("%3d min: held %.1f KB per recorded second (samples alone: 64.0)\n", minutes, heldKBs);
    std::printf("         read of the samples %.3f ms, a copy %.1f ms (%zu samples)\n", readMs, copyMs, copy.size());
    std::printf("         periodic write: append %.2f ms, whole rewrite %.1f ms; over the recording the appends\n"
                "         write %.0f MB, rewrites every 15 s would write %.0f MB\n",
                lastAppendMs, rewriteMs, seconds * 32000 / 1e6, 15.0 * 32000 * writes * (writes + 1) / 2 / 1e6);
    std::printf("         longest capture callback %.2f ms\n", longestPush);
    recorder.cancelRecording();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_LOGGING_RULES", "sayloft.*.info=false");
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    UserDefaults::installStore(std::make_unique<MemoryDefaultsStore>());
    UserDefaults::current().setValue(SettingsKey::appFolderDirectory, folder.path());
    UserDefaults::current().setValue(SettingsKey::useAudioEngine, false);
    UserDefaults::current().setValue(SettingsKey::adjustInputVolume, false);
    std::vector<int> minutes;
    for (int i = 1; i < argc; ++i)
        minutes.push_back(std::atoi(argv[i]));
    if (minutes.empty())
        minutes = {10, 60};
    for (const int m : minutes)
        run(m);
    return 0;
}
