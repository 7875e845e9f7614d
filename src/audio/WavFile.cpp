#include "audio/WavFile.h"

#include "core/Logging.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int pcmTag = 1;
constexpr int floatTag = 3;
constexpr int extensibleTag = 0xFFFE;
constexpr qint64 blockBytes = 1 << 20; // read and written in blocks of 1 MiB

void putU32(char* p, uint32_t v)
{
    qToLittleEndian<quint32>(v, p);
}

void putU16(char* p, uint16_t v)
{
    qToLittleEndian<quint16>(v, p);
}

void fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

float decode(const char* p, const WavInfo& info)
{
    if (info.formatTag == floatTag) {
        if (info.bitsPerSample == 32) {
            const quint32 bits = qFromLittleEndian<quint32>(p);
            float v;
            std::memcpy(&v, &bits, 4);
            return v;
        }
        const quint64 bits = qFromLittleEndian<quint64>(p);
        double v;
        std::memcpy(&v, &bits, 8);
        return float(v);
    }
    switch (info.bitsPerSample) {
    case 8: return (float(uint8_t(p[0])) - 128.0f) / 128.0f;
    case 16: return float(qint16(qFromLittleEndian<quint16>(p))) / 32768.0f;
    case 24: {
        const int32_t v
            = int32_t(uint32_t(uint8_t(p[0])) << 8 | uint32_t(uint8_t(p[1])) << 16 | uint32_t(uint8_t(p[2])) << 24)
            >> 8;
        return float(double(v) / 8388608.0);
    }
    default: return float(double(qint32(qFromLittleEndian<quint32>(p))) / 2147483648.0);
    }
}

bool supported(const WavInfo& info)
{
    if (info.channels < 1 || info.sampleRate < 1)
        return false;
    if (info.formatTag == pcmTag)
        return info.bitsPerSample == 8 || info.bitsPerSample == 16 || info.bitsPerSample == 24
            || info.bitsPerSample == 32;
    return info.formatTag == floatTag && (info.bitsPerSample == 32 || info.bitsPerSample == 64);
}

std::optional<WavInfo> parse(QFile& f, QString* error)
{
    char head[12];
    if (f.read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        fail(error, QStringLiteral("not a WAV file"));
        return std::nullopt;
    }
    WavInfo info;
    bool haveFormat = false;
    qint64 dataOffset = -1;
    qint64 dataSize = 0;
    while (!(haveFormat && dataOffset >= 0)) {
        char chunk[8];
        if (f.read(chunk, 8) != 8)
            break;
        const quint32 size = qFromLittleEndian<quint32>(chunk + 4);
        const qint64 body = f.pos();
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            char fmt[40] = {};
            if (size < 16 || f.read(fmt, std::min<qint64>(size, 40)) < 16) {
                fail(error, QStringLiteral("the format chunk is damaged"));
                return std::nullopt;
            }
            info.formatTag = qFromLittleEndian<quint16>(fmt);
            info.channels = qFromLittleEndian<quint16>(fmt + 2);
            info.sampleRate = int(std::min<quint32>(qFromLittleEndian<quint32>(fmt + 4), 0x7fffffff));
            info.bitsPerSample = qFromLittleEndian<quint16>(fmt + 14);
            if (info.formatTag == extensibleTag && size >= 40)
                info.formatTag = qFromLittleEndian<quint16>(fmt + 24); // the subformat GUID's first field
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataOffset = body;
            dataSize = size;
        }
        if (!f.seek(body + qint64(size) + (size & 1)))
            break;
    }
    if (!haveFormat || dataOffset < 0) {
        fail(error, QStringLiteral("the file has no audio"));
        return std::nullopt;
    }
    if (!supported(info)) {
        fail(error, QStringLiteral("the encoding of the audio is not supported"));
        return std::nullopt;
    }
    info.dataOffset = dataOffset;
    info.dataBytes = std::clamp<qint64>(f.size() - dataOffset, 0, dataSize);
    return info;
}

// The header of one of our files, or none when the file is not one.
std::optional<uint32_t> ownDataBytes(QFile& f, int sampleRate)
{
    if (f.size() < WavFile::headerSize || !f.seek(0))
        return std::nullopt;
    const QByteArray head = f.read(WavFile::headerSize);
    if (head.size() != WavFile::headerSize)
        return std::nullopt;
    const QByteArray expected = WavFile::header(qFromLittleEndian<quint32>(head.constData() + 40), sampleRate, 1);
    if (head != expected)
        return std::nullopt;
    return qFromLittleEndian<quint32>(head.constData() + 40);
}

QByteArray pcm16Bytes(std::span<const float> samples)
{
    QByteArray out(qsizetype(samples.size() * 2), Qt::Uninitialized);
    char* p = out.data();
    for (size_t i = 0; i < samples.size(); ++i)
        putU16(p + 2 * i, uint16_t(WavFile::pcm16(samples[i])));
    return out;
}

bool writeBlocks(QIODevice& file, std::span<const float> samples)
{
    for (size_t at = 0; at < samples.size(); at += size_t(blockBytes / 2)) {
        const auto part = samples.subspan(at, std::min(samples.size() - at, size_t(blockBytes / 2)));
        const QByteArray bytes = pcm16Bytes(part);
        if (file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

} // namespace

QByteArray WavFile::header(uint32_t dataBytes, int sampleRate, int channels)
{
    QByteArray out(headerSize, Qt::Uninitialized);
    char* p = out.data();
    std::memcpy(p, "RIFF", 4);
    putU32(p + 4, uint32_t(std::min<uint64_t>(36u + uint64_t(dataBytes), 0xFFFFFFFFu)));
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    putU32(p + 16, 16);
    putU16(p + 20, pcmTag);
    putU16(p + 22, uint16_t(channels));
    putU32(p + 24, uint32_t(sampleRate));
    putU32(p + 28, uint32_t(uint64_t(sampleRate) * uint64_t(channels) * 2u));
    putU16(p + 32, uint16_t(channels * 2));
    putU16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    putU32(p + 40, dataBytes);
    return out;
}

int16_t WavFile::pcm16(float x)
{
    if (std::isnan(x))
        return 0;
    return int16_t(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
}

std::optional<WavInfo> WavFile::info(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        fail(error, f.errorString());
        return std::nullopt;
    }
    return parse(f, error);
}

std::optional<WavFile::Audio> WavFile::read(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        fail(error, f.errorString());
        return std::nullopt;
    }
    const auto info = parse(f, error);
    if (!info)
        return std::nullopt;
    const int sampleBytes = info->bitsPerSample / 8;
    const uint64_t count = info->frames() * uint64_t(info->channels);
    Audio audio;
    audio.sampleRate = info->sampleRate;
    audio.channels = info->channels;
    audio.samples.resize(size_t(count));
    if (!f.seek(info->dataOffset)) {
        fail(error, f.errorString());
        return std::nullopt;
    }
    const qint64 block = blockBytes - blockBytes % (qint64(sampleBytes) * info->channels);
    QByteArray bytes;
    for (uint64_t done = 0; done < count;) {
        const qint64 want = std::min<qint64>(block, qint64(count - done) * sampleBytes);
        bytes = f.read(want);
        if (bytes.size() != want) {
            fail(error, QStringLiteral("the audio data could not be read"));
            return std::nullopt;
        }
        const qint64 n = want / sampleBytes;
        for (qint64 i = 0; i < n; ++i)
            audio.samples[size_t(done) + size_t(i)] = decode(bytes.constData() + i * sampleBytes, *info);
        done += uint64_t(n);
    }
    return audio;
}

bool WavFile::write(const QString& path, std::span<const float> samples, int sampleRate, QString* error)
{
    if (qint64(samples.size()) * 2 > maxDataBytes) {
        fail(error, QStringLiteral("the recording is too long for a WAV file"));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(error, file.errorString());
        return false;
    }
    const QByteArray head = header(uint32_t(samples.size() * 2), sampleRate, 1);
    if (file.write(head) != head.size() || !writeBlocks(file, samples) || !file.commit()) {
        fail(error, file.errorString());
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
    QFile file(path);
    std::optional<uint32_t> bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = ownDataBytes(file, sampleRate);
    file.close();
    if (!bytes) {
        if (from != 0) {
            fail(error, QStringLiteral("the file is not a recording of this program"));
            return false;
        }
        // Missing or not ours: the whole file at once.
        return write(path, samples, sampleRate, error);
    }
    // Unbuffered: each write below is one system call, so a killed process leaves each
    // of them whole or not done.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        fail(error, file.errorString());
        return false;
    }
    const qint64 held = qint64(*bytes / 2);
    if (from > held) {
        fail(error, QStringLiteral("the file holds fewer samples than the write starts at"));
        return false;
    }
    const qint64 total = std::max(held, from + qint64(samples.size()));
    // Data first, then the sizes: a stop in between leaves the old header, which still
    // describes data that is on disk.
    if (!file.seek(headerSize + from * 2) || !writeBlocks(file, samples)) {
        fail(error, file.errorString());
        return false;
    }
    const QByteArray head = header(uint32_t(total * 2), sampleRate, 1);
    if (!file.seek(4) || file.write(head.constData() + 4, headerSize - 4) != headerSize - 4) {
        fail(error, file.errorString());
        return false;
    }
    if (file.size() > headerSize + total * 2 && !file.resize(headerSize + total * 2)) {
        fail(error, file.errorString());
        return false;
    }
    return true;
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

short sampleToInt16(float x)
{
    float v = x * 32767.0f;
    v = 32767.0f < v ? 32767.0f : v; // NaN stays NaN
    v = v > -32768.0f ? v : -32768.0f; // NaN becomes −32768
    return short(v);
}

std::optional<QByteArray> wavData(const float* samples, std::size_t count, int sampleRate, int channels)
{
    constexpr std::size_t maxSamples = 2147483629u; // 36 + 2n must fit 32 bits, and a QByteArray
    if (count > maxSamples || channels < 1 || channels > 32767 || sampleRate < 1)
        return std::nullopt;
    const std::uint64_t byteRate = std::uint64_t(sampleRate) * std::uint64_t(channels) * 2u;
    if (byteRate > 0xffffffffu)
        return std::nullopt;
    const auto dataSize = std::uint32_t(count * 2u);
    QByteArray out = WavFile::header(dataSize, sampleRate, channels);
    out.resize(qsizetype(WavFile::headerSize + std::size_t(dataSize)));
    char* data = out.data() + WavFile::headerSize;
    for (std::size_t i = 0; i < count; ++i)
        putU16(data + 2 * i, std::uint16_t(sampleToInt16(samples[i])));
    return out;
}
