#pragma once

#include "audio/PCMBuffer.h"

#include <QString>
#include <optional>
#include <vector>

// Per-channel sample arrays of a float buffer; none for integer buffers.
std::optional<std::vector<std::vector<float>>> floatChannelArrays(const PCMBuffer& buffer);

// Copies up to frameCount frames (0 = the whole source) of source from startFrame behind
// destination's valid frames; the number copied.
uint32_t copyFrames(PCMBuffer& destination, const PCMBuffer& source, uint32_t startFrame = 0, uint32_t frameCount = 0);

// Appends a range the caller has checked: same format, inside the source, room left.
void appendFrames(PCMBuffer& destination, const PCMBuffer& source, uint32_t startFrame = 0,
                  std::optional<uint32_t> frameCount = std::nullopt);

// An audio file for reading: WAV (any PCM or float encoding) or CAF (linear PCM).
class AudioFile {
public:
    static std::optional<AudioFile> open(const QString& path);

    const QString& path() const { return path_; }
    // The file's own rate and channels; processing format is 32-bit float of the same.
    const AudioFormat& processingFormat() const { return format_; }
    uint64_t length() const { return frames_; }
    double fileDuration() const { return double(frames_) / format_.sampleRate; }

    PCMBufferPtr loadPCMBuffer() const;
    std::optional<std::vector<std::vector<float>>> fileChannelArrays() const;

private:
    QString path_;
    AudioFormat format_;
    uint64_t frames_ = 0;
};
