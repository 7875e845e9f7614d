#pragma once

#include <cstdint>
#include <memory>
#include <vector>

enum class PCMCommonFormat { float32, int16, int32 };

struct AudioFormat {
    double sampleRate = 16000;
    int channels = 1;
    PCMCommonFormat common = PCMCommonFormat::float32;
    bool operator==(const AudioFormat&) const = default;
    bool isValid() const { return sampleRate > 0 && channels > 0; }
};

// A PCM buffer with one sample array per channel (non-interleaved), frameCapacity frames
// of room and frameLength valid frames.
class PCMBuffer {
public:
    // None when the format is invalid.
    static std::shared_ptr<PCMBuffer> make(const AudioFormat& format, uint32_t frameCapacity);

    const AudioFormat& format() const { return format_; }
    uint32_t frameCapacity() const { return capacity_; }
    uint32_t frameLength() const { return length_; }
    // Clamped to the capacity.
    void setFrameLength(uint32_t frames) { length_ = frames < capacity_ ? frames : capacity_; }
    // Distance between two frames of one channel in its storage.
    static constexpr int stride() { return 1; }
    double duration() const { return double(length_) / format_.sampleRate; }

    // Channel storage of the buffer's common format; null for the other formats.
    float* floatChannelData(int channel);
    const float* floatChannelData(int channel) const;
    int16_t* int16ChannelData(int channel);
    const int16_t* int16ChannelData(int channel) const;
    int32_t* int32ChannelData(int channel);
    const int32_t* int32ChannelData(int channel) const;

private:
    PCMBuffer(const AudioFormat& format, uint32_t capacity);
    AudioFormat format_;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
    std::vector<float> f32_;
    std::vector<int16_t> i16_;
    std::vector<int32_t> i32_;
};

using PCMBufferPtr = std::shared_ptr<PCMBuffer>;
