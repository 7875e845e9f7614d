#pragma once

#include "audio/PCMBuffer.h"

#include <vector>

// Converts buffers of one input format to mono float at another rate. Channels are
// averaged; the rate is changed by a windowed-sinc filter whose state carries over from
// one buffer to the next, so a stream converted in pieces equals the stream converted whole.
class SampleConverter {
public:
    SampleConverter(const AudioFormat& input, double outputRate);

    const AudioFormat& inputFormat() const { return input_; }
    double outputRate() const { return outRate_; }

    // Appends the converted samples of the buffer's valid frames to out.
    void convert(const PCMBuffer& buffer, std::vector<float>& out);
    // Interleaved floats of the input format.
    void convertInterleaved(const float* samples, size_t frames, std::vector<float>& out);
    // Mono samples at the input rate.
    void convertMono(const float* samples, size_t count, std::vector<float>& out);

private:
    AudioFormat input_;
    double outRate_;
    double ratio_; // input samples per output sample
    bool passThrough_;
    int halfWidth_ = 0; // filter half-length in input samples
    int phases_ = 512; // table steps per input sample
    float scale_ = 1.0f; // cutoff normalisation
    std::vector<float> table_;
    std::vector<float> history_;
    double position_ = 0; // input position of the next output, relative to history_[0]
    std::vector<float> mono_;
};
