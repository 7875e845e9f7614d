/*
 * Passes sample vectors to and from the library's WAV functions, converting paths to the local
 * 8-bit encoding.
 */
#include "diarization/WavSamples.h"

#include "loftdiarize/loftdiarize.h"

bool writeWavSamples(const QString& path, const std::vector<float>& samples)
{
    const QByteArray native = path.toLocal8Bit();
    return loftdiarize_wav_write(native.constData(), samples.data(), int32_t(samples.size())) == 1;
}

std::vector<float> readWavSamples(const QString& path)
{
    const QByteArray native = path.toLocal8Bit();
    int32_t count = 0;
    float* data = loftdiarize_wav_read(native.constData(), &count);
    std::vector<float> samples;
    // A failed read returns an empty vector. The buffer is the library's, so its own function must
    // release it.
    if (data) {
        samples.assign(data, data + count);
        loftdiarize_free(data);
    }
    return samples;
}
