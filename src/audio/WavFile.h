#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr int defaultSampleRate = 16000;

// Where a WAV file keeps its audio and how it is encoded.
struct WavInfo {
    int formatTag = 0; // 1: integer PCM, 3: IEEE float (an extensible header's subformat)
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qint64 dataOffset = 0;
    qint64 dataBytes = 0; // as much of the data chunk as the file holds
    uint64_t frames() const
    {
        const qint64 frameBytes = qint64(channels) * (bitsPerSample / 8);
        return frameBytes > 0 ? uint64_t(dataBytes / frameBytes) : 0;
    }
};

// The one reader and writer of WAV files. Reads RIFF/WAVE of any common encoding
// (8/16/24/32-bit integer, 32/64-bit float, plain or extensible header); writes 16-bit
// PCM with exactly a 44-byte header whose sizes match the data.
class WavFile {
public:
    static constexpr int headerSize = 44;
    // The RIFF size field (36 + data bytes) must fit 32 bits.
    static constexpr qint64 maxDataBytes = qint64(0xFFFFFFFFu) - 36;

    // The header of 16-bit PCM with dataBytes of data.
    static QByteArray header(uint32_t dataBytes, int sampleRate = defaultSampleRate, int channels = 1);
    // One sample of a written file: clamped to [-1, 1], times 32767, truncated; NaN gives 0.
    static int16_t pcm16(float x);

    static std::optional<WavInfo> info(const QString& path, QString* error = nullptr);

    struct Audio {
        int sampleRate = 0;
        int channels = 0;
        std::vector<float> samples; // interleaved, full scale ±1
    };
    static std::optional<Audio> read(const QString& path, QString* error = nullptr);

    // The whole file, 16-bit mono, written atomically (a temporary file, then a rename).
    static bool write(const QString& path, std::span<const float> samples, int sampleRate = defaultSampleRate,
                      QString* error = nullptr);

    // Writes samples in place from sample index `from` of a 16-bit mono file that holds at
    // least `from` samples (from 0 the file is made when missing), then the header's sizes:
    // the data before the header, so that at every moment the header describes data that
    // is on disk. The file ends with its data: from + samples.size() samples or the
    // previous count when that is larger.
    static bool writeAt(const QString& path, qint64 from, std::span<const float> samples,
                        int sampleRate = defaultSampleRate, QString* error = nullptr);
};

// 16 kHz mono 16-bit PCM, written atomically; false on failure (logged).
bool writeWavSamples(const QString& path, std::span<const float> samples);
// Every sample of a WAV file as stored (interleaved), full scale ±1; empty on failure.
std::vector<float> readWavSamples(const QString& path);

// In-memory WAV images for uploads.
// One sample as a signed 16-bit value: x × 32767 clamped to [−32768, 32767], truncated;
// NaN gives −32768.
short sampleToInt16(float x);
// A 44-byte header and one signed 16-bit value per sample (samples taken as already
// interleaved). Refuses (nullopt) what the header cannot hold.
std::optional<QByteArray> wavData(const float* samples, std::size_t count, int sampleRate = defaultSampleRate,
                                  int channels = 1);
