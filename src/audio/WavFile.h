#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

inline constexpr int defaultSampleRate = 16000;

// The one float-to-16-bit conversion: x × 32767 limited to [−32768, 32767], truncated
// toward zero; NaN gives −32768.
int16_t sampleToInt16(float x);

// What a WAV file holds.
struct WavInfo {
    int channels = 0;
    int sampleRate = 0;
    uint64_t frames = 0;
};

// The one reader and writer of WAV files, through libsndfile. Reads RIFF/WAVE of the
// common encodings (8/16/24/32-bit integer, 32/64-bit float, plain or extensible header);
// writes 16-bit PCM with exactly a 44-byte header whose sizes match the data, each sample
// limited to [-1, 1] (NaN as silence) before the conversion.
class WavFile {
public:
    static constexpr int headerSize = 44;
    // The RIFF size field (36 + data bytes) must fit 32 bits.
    static constexpr qint64 maxDataBytes = qint64(0xFFFFFFFFu) - 36;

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

    // count samples (frames) from sample index `from`, as read() gives them; none when the
    // file holds fewer (error tells why). The header is read anew, so a file that a
    // WavWriter is growing can be read up to what it has written.
    static std::optional<std::vector<float>> readRange(const QString& path, qint64 from, qint64 count,
                                                       QString* error = nullptr);
};

// Writes a 16-bit mono recording in pieces, as WavFile::write writes it whole: a 44-byte
// header and each sample limited to [-1, 1]. After every append the header's sizes count
// what is on disk, so the file is a valid recording at every moment and can be read while
// it grows. One thread at a time.
class WavWriter {
public:
    // Creates (or truncates) the file; none on failure (error tells why).
    static std::unique_ptr<WavWriter> create(const QString& path, int sampleRate = defaultSampleRate,
                                             QString* error = nullptr);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False when the samples could not all be written (a full disk) or would make the file
    // longer than a WAV file can be; the file then still counts what it held before.
    bool append(std::span<const float> samples, QString* error = nullptr);
    qint64 samples() const { return samples_; }
    const QString& path() const { return path_; }
    // The most samples one file can hold.
    static constexpr qint64 maxSamples = WavFile::maxDataBytes / 2;

private:
    struct Open;
    WavWriter(QString path, std::unique_ptr<Open> open);
    QString path_;
    std::unique_ptr<Open> open_;
    qint64 samples_ = 0;
};

// 16 kHz mono 16-bit PCM, written atomically; false on failure (logged).
bool writeWavSamples(const QString& path, std::span<const float> samples);
// Every sample of a WAV file as stored (interleaved), full scale ±1; empty on failure.
std::vector<float> readWavSamples(const QString& path);

// An in-memory WAV image for uploads: a 44-byte header and one sampleToInt16 value per
// sample (taken as already interleaved). Refuses (nullopt) what the header cannot hold.
std::optional<QByteArray> wavData(const float* samples, std::size_t count, int sampleRate = defaultSampleRate,
                                  int channels = 1);
