#pragma once

#include <complex>
#include <vector>

namespace loftdiarize {

using FeatureMatrix = std::vector<std::vector<float>>;

// Log mel filter-bank frames of one waveform; a waveform shorter than one frame is padded
// with zeros (the caller's list is lengthened).
FeatureMatrix computeFbank(std::vector<float>& samples, int numMelBins, bool usePower, bool useLog, bool removeDcOffset,
                           float frameLengthMs, float frameShiftMs, float sampleRate, float lowFreq, float highFreq,
                           float preemphasis);
std::vector<std::vector<float>> melFilterBank(int numMelBins, int fftBins, float sampleRate, float lowFreq,
                                              float highFreq);
std::vector<std::complex<float>> realFft(const std::vector<float>& frame);
void fft(std::vector<std::complex<float>>& values);
void meanNormalize(FeatureMatrix& features);
std::vector<FeatureMatrix> computeFbankBatches(const std::vector<std::vector<float>>& waveforms, bool normalize,
                                               int sampleRate, int numMelBins, int frameLengthMs, int frameShiftMs);
FeatureMatrix computeFbankSingle(std::vector<float> samples, bool normalize, int sampleRate, int numMelBins,
                                 int frameLengthMs, int frameShiftMs);

} // namespace loftdiarize
