#pragma once

#include "audio/PCMBuffer.h"

#include <QString>
#include <optional>
#include <vector>

// Per-channel sample arrays of a float buffer; none for integer buffers.
std::optional<std::vector<std::vector<float>>> floatChannelArrays(const PCMBuffer& buffer);

// A copy of the frames from start to end (seconds; end 0 = the buffer's end), or none.
PCMBufferPtr trimmedBuffer(const PCMBufferPtr& buffer, double startTime, double endTime);

// Fades the ends in and out (seconds), linearly or exponentially. Returns the buffer
// itself when it has no float data or neither time is above 0.
PCMBufferPtr fadedBuffer(const PCMBufferPtr& buffer, double fadeInTime, double fadeOutTime, bool linear);

// Copies up to frameCount frames (0 = the whole source) of source from startFrame behind
// destination's valid frames; the number copied.
uint32_t copyFrames(PCMBuffer& destination, const PCMBuffer& source, uint32_t startFrame = 0, uint32_t frameCount = 0);

// Appends a range the caller has checked: same format, inside the source, room left.
void appendFrames(PCMBuffer& destination, const PCMBuffer& source, uint32_t startFrame = 0,
                  std::optional<uint32_t> frameCount = std::nullopt);

// An audio file, read through libsndfile: WAV or CAF of integer or float linear PCM.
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

    // Trims, fades (exponentially) and writes a CAF copy; none on failure.
    std::optional<AudioFile> exportEditedFile(const QString& outputPath, double startTime, double endTime,
                                              double fadeInTime, double fadeOutTime) const;

private:
    QString path_;
    AudioFormat format_;
    uint64_t frames_ = 0;
};

struct AudioFileError {
    QString message;
};

// Writes the buffer's valid frames as a CAF file in the buffer's own sample format
// (32-bit float, 16- or 32-bit integer), atomically; throws AudioFileError.
AudioFile writeBufferToFile(const PCMBuffer& buffer, const QString& path);

// The output path with its extension replaced by "caf" unless it already is one
// (compared in lower case).
QString cafOutputPath(const QString& path);
