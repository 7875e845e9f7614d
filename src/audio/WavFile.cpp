#include "audio/WavFile.h"

#include "audio/SoundFile.h"
#include "core/Logging.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace {

constexpr size_t blockSamples = 1 << 16; // converted and written in blocks of 128 KiB
constexpr int recordingFormat = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

void fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

bool isWav(const SF_INFO& info)
{
    const int container = info.format & SF_FORMAT_TYPEMASK;
    return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX;
}

std::optional<SoundFile> openWav(const QString& path, QString* error)
{
    QString reason;
    auto file = SoundFile::openRead(path, &reason);
    if (!file) {
        fail(error, QFileInfo::exists(path) ? reason : QStringLiteral("the file does not exist"));
        return std::nullopt;
    }
    if (!isWav(file->info())) {
        fail(error, QStringLiteral("not a WAV file"));
        return std::nullopt;
    }
    if (!file->hasLinearEncoding()) {
        fail(error, QStringLiteral("the encoding of the audio is not supported"));
        return std::nullopt;
    }
    return file;
}

// A sample of a recording: within full scale, NaN as silence.
float limited(float x)
{
    return std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
}

template <typename Transform>
bool writeShorts(const SoundFile& file, std::span<const float> samples, Transform transform)
{
    std::vector<int16_t> block;
    for (size_t at = 0; at < samples.size(); at += blockSamples) {
        const auto part = samples.subspan(at, std::min(samples.size() - at, blockSamples));
        block.resize(part.size());
        std::transform(part.begin(), part.end(), block.begin(), transform);
        if (sf_write_short(file.handle(), block.data(), sf_count_t(block.size())) != sf_count_t(block.size()))
            return false;
    }
    return true;
}

bool writeRecordingSamples(const SoundFile& file, std::span<const float> samples)
{
    return writeShorts(file, samples, [](float x) { return sampleToInt16(limited(x)); });
}

// The samples held by one of our recordings: 16-bit mono at the rate with exactly a
// 44-byte header (the file is that header and its data); none for any other file.
std::optional<qint64> recordingSamples(const QString& path, int sampleRate)
{
    const qint64 size = QFileInfo(path).size();
    const auto file = SoundFile::openRead(path);
    if (!file)
        return std::nullopt;
    const SF_INFO& info = file->info();
    if (info.format != recordingFormat || info.channels != 1 || info.samplerate != sampleRate
        || size != WavFile::headerSize + 2 * qint64(info.frames))
        return std::nullopt;
    return qint64(info.frames);
}

} // namespace

int16_t sampleToInt16(float x)
{
    float v = x * 32767.0f;
    v = 32767.0f < v ? 32767.0f : v; // NaN stays NaN
    v = v > -32768.0f ? v : -32768.0f; // NaN becomes −32768
    return int16_t(v);
}

std::optional<WavInfo> WavFile::info(const QString& path, QString* error)
{
    const auto file = openWav(path, error);
    if (!file)
        return std::nullopt;
    return WavInfo{file->info().channels, file->info().samplerate, uint64_t(file->info().frames)};
}

std::optional<WavFile::Audio> WavFile::read(const QString& path, QString* error)
{
    const auto file = openWav(path, error);
    if (!file)
        return std::nullopt;
    const SF_INFO& info = file->info();
    Audio audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    audio.samples.resize(size_t(info.frames) * size_t(info.channels));
    if (sf_readf_float(file->handle(), audio.samples.data(), info.frames) != info.frames) {
        fail(error, QStringLiteral("the audio data could not be read"));
        return std::nullopt;
    }
    return audio;
}

bool WavFile::write(const QString& path, std::span<const float> samples, int sampleRate, QString* error)
{
    if (qint64(samples.size()) * 2 > maxDataBytes) {
        fail(error, QStringLiteral("the recording is too long for a WAV file"));
        return false;
    }
    QSaveFile out(path);
    // Unbuffered: a write the file system refuses fails at once, with its cause.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(error, out.errorString());
        return false;
    }
    auto file = SoundFile::openWrite(out, recordingFormat, 1, sampleRate, error);
    if (!file)
        return false;
    if (!writeRecordingSamples(*file, samples)) {
        fail(error, file->errorString());
        return false;
    }
    if (!file->close(error))
        return false;
    if (!out.commit()) {
        fail(error, file->deviceWriteError().isEmpty() ? out.errorString() : file->deviceWriteError());
        return false;
    }
    return true;
}

bool WavFile::writeAt(const QString& path, qint64 from, std::span<const float> samples, int sampleRate, QString* error)
{
    if (from < 0 || (from + qint64(samples.size())) * 2 > maxDataBytes) {
        fail(error, QStringLiteral("the recording is too long for a WAV file"));
        return false;
    }
    const std::optional<qint64> held = recordingSamples(path, sampleRate);
    if (!held) {
        if (from != 0) {
            fail(error, QStringLiteral("the file is not a recording of this program"));
            return false;
        }
        // Missing or not ours: the whole file at once.
        return write(path, samples, sampleRate, error);
    }
    if (from > *held) {
        fail(error, QStringLiteral("the file holds fewer samples than the write starts at"));
        return false;
    }
    // libsndfile writes the data where it goes and the header's sizes only when it closes
    // the file, with one write of the header: a stop in between leaves the old header,
    // which still describes data that is on disk.
    auto file = SoundFile::openReadWrite(path, error);
    if (!file)
        return false;
    if (sf_seek(file->handle(), from, SEEK_SET) != from || !writeRecordingSamples(*file, samples)) {
        fail(error, file->errorString());
        return false;
    }
    return file->close(error);
}

bool writeWavSamples(const QString& path, std::span<const float> samples)
{
    QString error;
    if (WavFile::write(path, samples, defaultSampleRate, &error))
        return true;
    qCWarning(lcAudio).noquote() << "Could not write" << path << ":" << error;
    return false;
}

std::vector<float> readWavSamples(const QString& path)
{
    QString error;
    auto audio = WavFile::read(path, &error);
    if (!audio) {
        qCWarning(lcAudio).noquote() << "Could not read" << path << ":" << error;
        return {};
    }
    return std::move(audio->samples);
}

std::optional<QByteArray> wavData(const float* samples, std::size_t count, int sampleRate, int channels)
{
    constexpr std::size_t maxSamples = 2147483629u; // 36 + 2n must fit 32 bits, and a QByteArray
    if (count > maxSamples || channels < 1 || channels > 32767 || sampleRate < 1 || count % size_t(channels) != 0)
        return std::nullopt;
    if (std::uint64_t(sampleRate) * std::uint64_t(channels) * 2u > 0xffffffffu)
        return std::nullopt;
    QByteArray image;
    image.reserve(qsizetype(WavFile::headerSize + 2 * count));
    QBuffer device(&image);
    device.open(QIODevice::WriteOnly);
    QString error;
    auto file = SoundFile::openWrite(device, recordingFormat, channels, sampleRate, &error);
    if (!file || !writeShorts(*file, std::span(samples, count), sampleToInt16) || !file->close(&error)) {
        qCWarning(lcAudio).noquote() << "Could not make a WAV image:" << error;
        return std::nullopt;
    }
    return image;
}

std::optional<std::vector<float>> WavFile::readRange(const QString& path, qint64 from, qint64 count, QString* error)
{
    const auto file = openWav(path, error);
    if (!file)
        return std::nullopt;
    const SF_INFO& info = file->info();
    if (from < 0 || count < 0 || from + count > qint64(info.frames)) {
        fail(error, QStringLiteral("the file holds fewer samples than asked for"));
        return std::nullopt;
    }
    std::vector<float> samples(size_t(count) * size_t(info.channels));
    if (sf_seek(file->handle(), from, SEEK_SET) != from
        || sf_readf_float(file->handle(), samples.data(), count) != count) {
        fail(error, QStringLiteral("the audio data could not be read"));
        return std::nullopt;
    }
    return samples;
}

struct WavWriter::Open {
    QFile device;
    std::optional<SoundFile> file;
};

WavWriter::WavWriter(QString path, std::unique_ptr<Open> open)
    : path_(std::move(path))
    , open_(std::move(open))
{
}

WavWriter::~WavWriter()
{
    if (open_ && open_->file)
        open_->file->close();
}

std::unique_ptr<WavWriter> WavWriter::create(const QString& path, int sampleRate, QString* error)
{
    auto open = std::make_unique<Open>();
    open->device.setFileName(path);
    // Unbuffered: a write the file system refuses fails at once, with its cause.
    if (!open->device.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(error, open->device.errorString());
        return nullptr;
    }
    std::optional<SoundFile> file = SoundFile::openWrite(open->device, recordingFormat, 1, sampleRate, error);
    if (!file)
        return nullptr;
    open->file.emplace(std::move(*file));
    std::unique_ptr<WavWriter> writer(new WavWriter(path, std::move(open)));
    if (!writer->append({}, error)) // the header of an empty recording
        return nullptr;
    return writer;
}

bool WavWriter::append(std::span<const float> samples, QString* error)
{
    SoundFile& file = *open_->file;
    if (samples_ + qint64(samples.size()) > maxSamples) {
        fail(error, QStringLiteral("the recording is too long for a WAV file"));
        return false;
    }
    // The data first, then the header's sizes: a stop in between leaves a header that
    // counts data that is on disk.
    const bool written = writeRecordingSamples(file, samples);
    if (written)
        sf_command(file.handle(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    if (!written || !file.deviceWriteError().isEmpty()) {
        fail(error, file.errorString());
        // What did not fit goes (shortening needs no space), so that the file and its
        // header count the same data, and a later append goes on from there.
        open_->device.resize(WavFile::headerSize + 2 * samples_);
        sf_seek(file.handle(), samples_, SEEK_SET);
        file.clearDeviceWriteError();
        return false;
    }
    samples_ += qint64(samples.size());
    return true;
}
