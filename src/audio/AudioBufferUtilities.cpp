/*
 * Copies, trims and fades PCM audio buffers in memory, and reads and writes them as files through
 * libsndfile. A buffer's frameLength marks its valid frames: the copying functions write behind it
 * and raise it afterwards. An export loads the whole file as float samples, cuts out the wanted
 * range, fades the ends of that cut, writes the result as CAF and opens the new file again.
 * Writing reports failure by throwing AudioFileError, which the export turns into an empty result.
 */
#include "audio/AudioBufferUtilities.h"

#include "core/Logging.h"

#include "audio/SoundFile.h"

#include <QFileInfo>
#include <QSaveFile>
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

// Picks the buffer accessor that fits the sample type, so that copyChannels can be written once
// for all three types. A null pointer from it means that the buffer does not hold that type.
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
    // The accessors chosen by channelOf take a mutable buffer; the source is only read.
    auto& s = const_cast<PCMBuffer&>(src);
    if (!channelOf<T>(dst, 0) || !channelOf<T>(s, 0))
        return false;
    // Writes behind the valid frames of dst without touching its frame length, which the caller
    // raises afterwards. Neither range nor channel count is checked here: callers must have
    // compared the formats and bounded the frames first.
    for (int ch = 0; ch < dst.format().channels; ++ch)
        std::memcpy(channelOf<T>(dst, ch) + dst.frameLength(), channelOf<T>(s, ch) + start, size_t(frames) * sizeof(T));
    return true;
}

bool copyAnyChannels(PCMBuffer& dst, const PCMBuffer& src, uint32_t start, uint32_t frames)
{
    // At most one of the three copies runs: a type the buffers do not hold returns false before
    // writing, and the first success ends the chain.
    return copyChannels<float>(dst, src, start, frames) || copyChannels<int16_t>(dst, src, start, frames)
        || copyChannels<int32_t>(dst, src, start, frames);
}

// A time as a frame index: negative times are 0, and the index fits 32 bits.
uint32_t toFrame(double seconds, double rate)
{
    // The fraction is cut off, not rounded: 0.00999 s at 1000 Hz is frame 9. A NaN time becomes 0,
    // because std::max keeps its first argument when the comparison fails. Large values must be
    // caught before the cast, which is undefined for a double outside the range of uint32_t.
    const double f = std::max(0.0, seconds) * rate;
    return f >= 4294967295.0 ? UINT32_MAX : uint32_t(f);
}

void logError(const QString& message)
{
    qCCritical(lcAudio).noquote() << message;
}

} // namespace

uint32_t copyFrames(PCMBuffer& destination, const PCMBuffer& source, uint32_t startFrame, uint32_t frameCount)
{
    if (destination.frameLength() == destination.frameCapacity()) {
        logError(QStringLiteral("AVAudioBuffer copy(from) - no capacity!"));
        return 0;
    }
    if (!(destination.format() == source.format())) {
        logError(QStringLiteral("AVAudioBuffer copy(from) - formats must match!"));
        return 0;
    }
    // A request for more than fits is shortened, not refused. With 80 of 100 destination frames
    // used and a 50-frame source read from frame 40, a count of 0 becomes 50, 10 frames are
    // available, there is room for 20, and 10 are copied.
    if (frameCount == 0)
        frameCount = source.frameLength();
    // A start behind the source's end gives 0 here; the bare unsigned subtraction would wrap to a
    // huge count.
    const uint32_t available = startFrame <= source.frameLength() ? source.frameLength() - startFrame : 0;
    const uint32_t room = destination.frameCapacity() - destination.frameLength();
    const uint32_t frames = std::min({room, frameCount, available});
    if (frames == 0) {
        logError(QStringLiteral("AVAudioBuffer copy(from) - No frames to copy!"));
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
    // Both sums are made in 64 bits, so a large start or count cannot wrap around and pass the
    // check. Unlike copyFrames, a range that does not fit is dropped whole.
    if (frames == 0 || !(destination.format() == source.format())
        || startFrame + uint64_t(frames) > source.frameLength()
        || destination.frameLength() + uint64_t(frames) > destination.frameCapacity())
        return; // outside the caller's guarantee: nothing is written
    copyAnyChannels(destination, source, startFrame, frames);
    destination.setFrameLength(destination.frameLength() + frames);
}

// An end beyond the buffer is not an error: copyFrames stops at the last valid frame, and the
// result has spare capacity. Trimming one second at 48000 Hz from 0.5 to 2 s allocates 96000 -
// 24000 = 72000 frames and fills 24000 of them.
PCMBufferPtr trimmedBuffer(const PCMBufferPtr& buffer, double startTime, double endTime)
{
    if (!buffer)
        return nullptr;
    const double rate = buffer->format().sampleRate;
    const uint32_t start = toFrame(startTime, rate);
    uint32_t end = toFrame(endTime, rate);
    if (end == 0)
        end = buffer->frameLength();
    // Must come before the allocation, since end - start is unsigned and would wrap. It also
    // catches a start at or behind the buffer's end when the end was given as 0.
    if (end <= start) {
        logError(QStringLiteral("startSample must be before endSample"));
        return nullptr;
    }
    auto out = PCMBuffer::make(buffer->format(), end - start);
    if (!out) {
        logError(QStringLiteral("Failed to create edited buffer"));
        return nullptr;
    }
    if (copyFrames(*out, *buffer, start, end - start) == 0) {
        logError(QStringLiteral("Failed to write to edited buffer"));
        return nullptr;
    }
    return out;
}

namespace {

// ln 10 and −ln 25: an exponential fade-in multiplies the gain tenfold over its time, a
// fade-out divides it by 25.
constexpr double fadeInLog = 2.302585092994046;
constexpr double fadeOutLog = -3.2188758248682006;

// Steps the gain from `gain` once per frame (added step when linear, else multiplied),
// clamped to 0…1, and scales each frame of every channel by it.
void applyGain(PCMBuffer& part, double gain, double step, bool linear)
{
    for (uint32_t f = 0; f < part.frameLength(); ++f) {
        // The gain moves before it is applied, so the first frame already carries one step. The
        // clamp stops a linear fade-in, which starts at 0.01, from rising past 1.
        gain = std::clamp(linear ? gain + step : gain * step, 0.0, 1.0);
        for (int ch = 0; ch < part.format().channels; ++ch)
            part.floatChannelData(ch)[f] = float(part.floatChannelData(ch)[f] * gain);
    }
}

} // namespace

// Builds the result from three pieces: a faded copy of the start, the untouched middle and a faded
// copy of the end. The gain is applied to copies made by trimmedBuffer, so the input samples stay
// as they were.
PCMBufferPtr fadedBuffer(const PCMBufferPtr& buffer, double fadeInTime, double fadeOutTime, bool linear)
{
    if (!buffer || !buffer->floatChannelData(0) || !(fadeInTime > 0 || fadeOutTime > 0)) {
        logError(QStringLiteral("Error fading buffer, returning original..."));
        return buffer;
    }
    const double sr = buffer->format().sampleRate;
    const double total = double(buffer->frameLength()) / sr;
    const double dt = 1.0 / sr;

    // The fade-out part runs to the buffer's end (end 0), which the truncated T × sr
    // could miss by a frame.
    PCMBufferPtr fadeIn = fadeInTime > 0 ? trimmedBuffer(buffer, 0, fadeInTime) : nullptr;
    // For a fade-out longer than the buffer the start time is negative, which toFrame turns into
    // 0, so the fade covers the whole buffer.
    PCMBufferPtr fadeOut = fadeOutTime > 0 ? trimmedBuffer(buffer, total - fadeOutTime, 0) : nullptr;
    if (fadeIn)
        applyGain(*fadeIn, 0.01, linear ? dt / fadeInTime : std::exp(fadeInLog * dt / fadeInTime), linear);
    // The step is the whole change spread over the frames of the fade. A linear fade-out of 0.5 s
    // at 48000 Hz lowers the gain by 1/24000 per frame; the exponential factor, multiplied as many
    // times, comes to 1/25.
    if (fadeOut)
        applyGain(*fadeOut, 1.0, linear ? -dt / fadeOutTime : std::exp(fadeOutLog * dt / fadeOutTime), linear);

    auto out = PCMBuffer::make(buffer->format(), buffer->frameCapacity());
    if (!out)
        return nullptr;
    if (fadeIn)
        appendFrames(*out, *fadeIn);
    // The middle is measured from the actual lengths of the faded pieces, not from the times, so
    // rounding cannot leave a gap or repeat a frame at the joins. For 48000 frames at 48000 Hz
    // with fades of 0.25 and 0.5 s it runs from 12000 to 24000.
    const uint32_t middleStart = fadeIn ? fadeIn->frameLength() : 0;
    const uint32_t middleEnd
        = buffer->frameLength() - (fadeOut ? std::min(fadeOut->frameLength(), buffer->frameLength()) : 0);
    // Fades that meet or overlap leave no middle, and the unsigned difference would wrap.
    if (middleEnd > middleStart)
        appendFrames(*out, *buffer, middleStart, middleEnd - middleStart);
    if (fadeOut)
        appendFrames(*out, *fadeOut);
    return out;
}

// --- files

std::optional<AudioFile> AudioFile::open(const QString& path)
{
    // Takes only the properties from the file and keeps its path; samples are read anew by each
    // load. The format is float32 whatever the file stores, because loading goes through
    // sf_readf_float, which converts.
    const auto file = SoundFile::openRead(path);
    if (!file)
        return std::nullopt;
    const SF_INFO& info = file->info();
    const int container = info.format & SF_FORMAT_TYPEMASK;
    if (!(container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_CAF)
        || !file->hasLinearEncoding())
        return std::nullopt;
    AudioFile audio;
    audio.path_ = path;
    audio.format_ = {double(info.samplerate), info.channels, PCMCommonFormat::float32};
    audio.frames_ = uint64_t(info.frames);
    if (!audio.format_.isValid())
        return std::nullopt;
    return audio;
}

PCMBufferPtr AudioFile::loadPCMBuffer() const
{
    // Buffers count frames in 32 bits, so a longer file cannot be loaded whole.
    if (frames_ > UINT32_MAX)
        return nullptr;
    auto buffer = PCMBuffer::make(format_, uint32_t(frames_));
    if (!buffer)
        return nullptr;
    const int channels = format_.channels;
    std::vector<float> interleaved(size_t(frames_) * size_t(channels));
    QString error;
    auto file = SoundFile::openRead(path_, &error);
    if (file && sf_readf_float(file->handle(), interleaved.data(), sf_count_t(frames_)) != sf_count_t(frames_))
        error = file->errorString();
    if (!file || !error.isEmpty()) {
        // A failed read returns the allocated buffer, not null, and leaves before its frame length
        // is set.
        logError(QStringLiteral("Cannot read into buffer ") + error);
        return buffer;
    }
    for (int ch = 0; ch < channels; ++ch) {
        float* out = buffer->floatChannelData(ch);
        // libsndfile delivers the channels interleaved, while the buffer keeps each one apart. In
        // a stereo file, frame 3 of channel 1 is at 3 * 2 + 1 = 7.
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

QString cafOutputPath(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix().toLower() == QLatin1String("caf"))
        return path;
    const QString dir = info.path();
    // Only the last extension is replaced: "a.b.wav" gives "a.b.caf", and a name without one just
    // gains it. QFileInfo reports "." as the folder of a bare name, so the folder is put back only
    // if the caller wrote "./" or another one.
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return (dir == QLatin1String(".") && !path.startsWith(QLatin1String("./")) ? base : dir + QLatin1Char('/') + base)
        + QStringLiteral(".caf");
}

namespace {

// Does the reverse of the loop in loadPCMBuffer; the accessor passed in decides the sample type.
template <typename T>
std::vector<T> interleavedFrames(const PCMBuffer& buffer, const T* (PCMBuffer::*channel)(int) const)
{
    const int channels = buffer.format().channels;
    std::vector<T> out(size_t(buffer.frameLength()) * size_t(channels));
    for (int ch = 0; ch < channels; ++ch) {
        const T* data = (buffer.*channel)(ch);
        for (uint32_t f = 0; f < buffer.frameLength(); ++f)
            out[size_t(f) * size_t(channels) + size_t(ch)] = data[f];
    }
    return out;
}

// The buffer's frames written to the file in its own sample format.
bool writeFrames(const SoundFile& file, const PCMBuffer& buffer)
{
    const sf_count_t frames = buffer.frameLength();
    switch (buffer.format().common) {
    case PCMCommonFormat::float32:
        // The temporary vector lives until the whole expression is evaluated, so its data stays
        // valid during the write. The counts are frames, not samples, and a short write counts as
        // failure.
        return sf_writef_float(file.handle(), interleavedFrames(buffer, &PCMBuffer::floatChannelData).data(), frames)
            == frames;
    case PCMCommonFormat::int16:
        return sf_writef_short(file.handle(), interleavedFrames(buffer, &PCMBuffer::int16ChannelData).data(), frames)
            == frames;
    case PCMCommonFormat::int32:
        return sf_writef_int(file.handle(), interleavedFrames(buffer, &PCMBuffer::int32ChannelData).data(), frames)
            == frames;
    }
    return false;
}

int cafEncoding(PCMCommonFormat common)
{
    switch (common) {
    case PCMCommonFormat::int16: return SF_FORMAT_PCM_16;
    case PCMCommonFormat::int32: return SF_FORMAT_PCM_32;
    case PCMCommonFormat::float32: break;
    }
    return SF_FORMAT_FLOAT;
}

} // namespace

AudioFile writeBufferToFile(const PCMBuffer& buffer, const QString& path)
{
    // QSaveFile collects the data in a temporary file and replaces the target only on commit, so a
    // throw before that leaves an existing file at the path unchanged.
    QSaveFile out(path);
    // Unbuffered: a write the file system refuses fails at once, with its cause.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw AudioFileError{out.errorString()};
    const AudioFormat& format = buffer.format();
    QString error;
    auto file = SoundFile::openWrite(out, SF_FORMAT_CAF | cafEncoding(format.common), format.channels,
                                     int(std::lround(format.sampleRate)), &error);
    if (!file)
        throw AudioFileError{error};
    // The order matters: the sound file must be closed, with everything written out, before commit
    // puts the file in place. The first failure skips the remaining steps.
    if (!writeFrames(*file, buffer) || !file->close(&error) || !out.commit()) {
        // Picks the message closest to the cause: a refused device write first, then the save
        // file's own error, then the one from closing, and last the sound file's.
        const AudioFileError failure{!file->deviceWriteError().isEmpty()       ? file->deviceWriteError()
                                         : out.error() != QFileDevice::NoError ? out.errorString()
                                         : error.isEmpty()                     ? file->errorString()
                                                                               : error};
        logError(failure.message);
        throw failure;
    }
    // Runs after the commit, so a failure here leaves the new file in place. The returned object
    // describes the file as read back, with float32 as its processing format even for integer
    // samples.
    auto written = AudioFile::open(path);
    if (!written)
        throw AudioFileError{QStringLiteral("The written file cannot be read back")};
    return *written;
}

std::optional<AudioFile> AudioFile::exportEditedFile(const QString& outputPath, double startTime, double endTime,
                                                     double fadeInTime, double fadeOutTime) const
{
    PCMBufferPtr buffer = loadPCMBuffer();
    if (!buffer) {
        logError(QStringLiteral("Error reading into input buffer"));
        return std::nullopt;
    }
    // Trimming comes first, so the fade times count from the ends of the cut: with a range of 10
    // to 20 s, a fade-out of 2 s covers 18 to 20 s of the file.
    PCMBufferPtr edited = trimmedBuffer(buffer, startTime, endTime);
    if (!edited) {
        logError(QStringLiteral("Failed to create edited buffer"));
        return std::nullopt;
    }
    if (fadeInTime != 0 || fadeOutTime != 0)
        edited = fadedBuffer(edited, fadeInTime, fadeOutTime, false);
    const QString target = cafOutputPath(outputPath);
    try {
        // Null if fadedBuffer could not allocate its result. That case and a caught write error
        // both fall through to the shared message below.
        if (edited)
            return writeBufferToFile(*edited, target);
    } catch (const AudioFileError&) {
    }
    logError(QStringLiteral("Failed to write new file at ") + target);
    return std::nullopt;
}
