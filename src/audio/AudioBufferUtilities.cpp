#include "audio/AudioBufferUtilities.h"

#include "core/Logging.h"

#include "audio/WavFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

std::optional<std::vector<std::vector<float>>> floatChannelArrays(const PCMBuffer& buffer)
{
    if (!buffer.floatChannelData(0))
        return std::nullopt;
    std::vector<std::vector<float>> out(size_t(buffer.format().channels));
    for (int ch = 0; ch < buffer.format().channels; ++ch) {
        const float* data = buffer.floatChannelData(ch);
        out[size_t(ch)].resize(buffer.frameLength());
        for (uint32_t j = 0; j < buffer.frameLength(); ++j)
            out[size_t(ch)][j] = data[size_t(j) * PCMBuffer::stride()];
    }
    return out;
}

namespace {

template <typename T> T* channelOf(PCMBuffer& b, int ch);
template <> float* channelOf<float>(PCMBuffer& b, int ch)
{
    return b.floatChannelData(ch);
}
template <> int16_t* channelOf<int16_t>(PCMBuffer& b, int ch)
{
    return b.int16ChannelData(ch);
}
template <> int32_t* channelOf<int32_t>(PCMBuffer& b, int ch)
{
    return b.int32ChannelData(ch);
}

template <typename T> bool copyChannels(PCMBuffer& dst, const PCMBuffer& src, uint32_t start, uint32_t frames)
{
    auto& s = const_cast<PCMBuffer&>(src);
    if (!channelOf<T>(dst, 0) || !channelOf<T>(s, 0))
        return false;
    for (int ch = 0; ch < dst.format().channels; ++ch)
        std::memcpy(channelOf<T>(dst, ch) + dst.frameLength(), channelOf<T>(s, ch) + start, size_t(frames) * sizeof(T));
    return true;
}

bool copyAnyChannels(PCMBuffer& dst, const PCMBuffer& src, uint32_t start, uint32_t frames)
{
    return copyChannels<float>(dst, src, start, frames) || copyChannels<int16_t>(dst, src, start, frames)
        || copyChannels<int32_t>(dst, src, start, frames);
}

} // namespace

uint32_t copyFrames(PCMBuffer& destination, const PCMBuffer& source, uint32_t startFrame, uint32_t frameCount)
{
    if (destination.frameLength() == destination.frameCapacity()) {
        qCCritical(lcAudio).noquote() << QStringLiteral("AVAudioBuffer copy(from) - no capacity!");
        return 0;
    }
    if (!(destination.format() == source.format())) {
        qCCritical(lcAudio).noquote() << QStringLiteral("AVAudioBuffer copy(from) - formats must match!");
        return 0;
    }
    if (frameCount == 0)
        frameCount = source.frameLength();
    const uint32_t available = startFrame <= source.frameLength() ? source.frameLength() - startFrame : 0;
    const uint32_t room = destination.frameCapacity() - destination.frameLength();
    const uint32_t frames = std::min({room, frameCount, available});
    if (frames == 0) {
        qCCritical(lcAudio).noquote() << QStringLiteral("AVAudioBuffer copy(from) - No frames to copy!");
        return 0;
    }
    if (!copyAnyChannels(destination, source, startFrame, frames))
        return 0;
    destination.setFrameLength(destination.frameLength() + frames);
    return frames;
}

void appendFrames(PCMBuffer& destination, const PCMBuffer& source, uint32_t startFrame,
                  std::optional<uint32_t> frameCount)
{
    const uint32_t frames = frameCount.value_or(source.frameLength());
    if (frames == 0 || !(destination.format() == source.format())
        || startFrame + uint64_t(frames) > source.frameLength()
        || destination.frameLength() + uint64_t(frames) > destination.frameCapacity())
        return; // outside the caller's guarantee: nothing is written
    copyAnyChannels(destination, source, startFrame, frames);
    destination.setFrameLength(destination.frameLength() + frames);
}

// --- files

namespace {

constexpr uint32_t fourcc(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8)
        | uint32_t(uint8_t(s[3]));
}

struct CafInfo {
    double rate = 0;
    uint32_t flags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t channels = 0;
    uint32_t bits = 0;
    qint64 dataOffset = -1;
    qint64 dataBytes = 0;
};

constexpr uint32_t cafFloat = 1;
constexpr uint32_t cafLittleEndian = 2;

std::optional<CafInfo> readCafHeader(QFile& f)
{
    char head[8];
    if (f.read(head, 8) != 8 || qFromBigEndian<quint32>(head) != fourcc("caff"))
        return std::nullopt;
    CafInfo info;
    bool haveDesc = false;
    while (!f.atEnd()) {
        char ch[12];
        if (f.read(ch, 12) != 12)
            break;
        const quint32 type = qFromBigEndian<quint32>(ch);
        const qint64 size = qFromBigEndian<qint64>(ch + 4);
        if (type == fourcc("desc")) {
            char d[32];
            if (size < 32 || f.read(d, 32) != 32)
                return std::nullopt;
            const quint64 rateBits = qFromBigEndian<quint64>(d);
            std::memcpy(&info.rate, &rateBits, 8);
            if (qFromBigEndian<quint32>(d + 8) != fourcc("lpcm"))
                return std::nullopt;
            info.flags = qFromBigEndian<quint32>(d + 12);
            info.bytesPerPacket = qFromBigEndian<quint32>(d + 16);
            info.channels = qFromBigEndian<quint32>(d + 24);
            info.bits = qFromBigEndian<quint32>(d + 28);
            haveDesc = true;
            if (!f.seek(f.pos() + size - 32))
                return std::nullopt;
        } else if (type == fourcc("data")) {
            info.dataOffset = f.pos() + 4; // edit count
            info.dataBytes = size < 0 ? f.size() - info.dataOffset : size - 4;
            break;
        } else if (size < 0 || !f.seek(f.pos() + size)) {
            break;
        }
    }
    if (!haveDesc || info.dataOffset < 0 || info.channels == 0 || !(info.rate > 0)
        || !(info.bits == 16 || info.bits == 32 || info.bits == 64) || (info.bits == 64 && !(info.flags & cafFloat)))
        return std::nullopt;
    if (info.bytesPerPacket == 0)
        info.bytesPerPacket = info.channels * info.bits / 8;
    return info;
}

float cafSample(const char* p, const CafInfo& info)
{
    const bool le = info.flags & cafLittleEndian;
    auto u32 = [&](const char* q) { return le ? qFromLittleEndian<quint32>(q) : qFromBigEndian<quint32>(q); };
    if (info.flags & cafFloat) {
        if (info.bits == 32) {
            const quint32 bits = u32(p);
            float v;
            std::memcpy(&v, &bits, 4);
            return v;
        }
        const quint64 bits = le ? qFromLittleEndian<quint64>(p) : qFromBigEndian<quint64>(p);
        double v;
        std::memcpy(&v, &bits, 8);
        return float(v);
    }
    if (info.bits == 16)
        return float(qint16(le ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p))) / 32768.0f;
    return float(double(qint32(u32(p))) / 2147483648.0);
}

} // namespace

std::optional<AudioFile> AudioFile::open(const QString& path)
{
    AudioFile file;
    file.path_ = path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (auto caf = readCafHeader(f)) {
        file.format_ = {caf->rate, int(caf->channels), PCMCommonFormat::float32};
        file.frames_ = uint64_t(caf->dataBytes) / caf->bytesPerPacket;
        return file;
    }
    f.close();
    const auto wav = WavFile::info(path);
    if (!wav)
        return std::nullopt;
    file.format_ = {double(wav->sampleRate), wav->channels, PCMCommonFormat::float32};
    file.frames_ = wav->frames();
    if (!file.format_.isValid())
        return std::nullopt;
    return file;
}

PCMBufferPtr AudioFile::loadPCMBuffer() const
{
    if (frames_ > UINT32_MAX)
        return nullptr;
    auto buffer = PCMBuffer::make(format_, uint32_t(frames_));
    if (!buffer)
        return nullptr;
    const int channels = format_.channels;
    std::vector<float> interleaved;
    bool ok = false;
    QFile f(path_);
    std::optional<CafInfo> caf;
    if (f.open(QIODevice::ReadOnly))
        caf = readCafHeader(f);
    if (caf) {
        const qint64 frameBytes = caf->bytesPerPacket;
        f.seek(caf->dataOffset);
        const QByteArray data = f.read(qint64(frames_) * frameBytes);
        ok = data.size() == qint64(frames_) * frameBytes;
        interleaved.resize(size_t(frames_) * size_t(channels));
        const int sampleBytes = int(caf->bits / 8);
        for (size_t i = 0; ok && i < interleaved.size(); ++i)
            interleaved[i] = cafSample(data.constData() + i * size_t(sampleBytes), *caf);
    } else if (auto wav = WavFile::read(path_)) {
        interleaved = std::move(wav->samples);
        ok = interleaved.size() == size_t(frames_) * size_t(channels);
    }
    if (!ok) {
        qCCritical(lcAudio).noquote() << QStringLiteral("Cannot read into buffer ")
                + QStringLiteral("could not read the audio data of ") + path_;
        return buffer;
    }
    for (int ch = 0; ch < channels; ++ch) {
        float* out = buffer->floatChannelData(ch);
        for (uint64_t fr = 0; fr < frames_; ++fr)
            out[fr] = interleaved[size_t(fr) * size_t(channels) + size_t(ch)];
    }
    buffer->setFrameLength(uint32_t(frames_));
    qCDebug(lcAudio).noquote()
        << QStringLiteral("Created buffer with format %1 Hz, %2 ch, float32").arg(format_.sampleRate).arg(channels);
    return buffer;
}

std::optional<std::vector<std::vector<float>>> AudioFile::fileChannelArrays() const
{
    const auto buffer = loadPCMBuffer();
    if (!buffer)
        return std::nullopt;
    return floatChannelArrays(*buffer);
}
