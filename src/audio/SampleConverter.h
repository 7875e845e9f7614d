#pragma once

#include "audio/PCMBuffer.h"

#include <memory>
#include <vector>

struct soxr;

// Converts buffers of one input format to mono float at another rate. Channels are
// averaged; the rate is changed by libsoxr at high quality (linear phase, the quality of
// sox's own rate effect), whose state carries over from one buffer to the next, so a
// stream converted in pieces equals the stream converted whole. The output is aligned
// with the input; the filter's last samples come out with finish().
class SampleConverter {
public:
    SampleConverter(const AudioFormat& input, double outputRate);
    ~SampleConverter();
    SampleConverter(const SampleConverter&) = delete;
    SampleConverter& operator=(const SampleConverter&) = delete;

    const AudioFormat& inputFormat() const { return input_; }
    double outputRate() const { return outRate_; }

    // Appends the converted samples of the buffer's valid frames to out.
    void convert(const PCMBuffer& buffer, std::vector<float>& out);
    // Interleaved floats of the input format.
    void convertInterleaved(const float* samples, size_t frames, std::vector<float>& out);
    // Mono samples at the input rate.
    void convertMono(const float* samples, size_t count, std::vector<float>& out);
    // Ends the stream: appends what the filter still holds, so that the whole output is
    // as long as the input at the output rate. The next conversion starts a new stream.
    void finish(std::vector<float>& out);

private:
    struct Deleter {
        void operator()(soxr* resampler) const;
    };
    void resample(const float* samples, size_t count, std::vector<float>& out);

    AudioFormat input_;
    double outRate_;
    std::unique_ptr<soxr, Deleter> resampler_; // none when the rates are equal
    std::vector<float> mono_;
};
