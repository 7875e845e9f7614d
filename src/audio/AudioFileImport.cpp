/*
 * Loads a whole file into one vector of 16 kHz mono floats. load tries readDirectly on the thread
 * pool and goes back to the object's thread with the result; only when the file is of another
 * format does decode gather the pieces of the AudioFileDecoder there. An empty vector stands for
 * failure, while no value at all means that the other way is to be tried.
 */
#include "audio/AudioFileImport.h"

#include "audio/AudioBufferUtilities.h"
#include "audio/SampleConverter.h"
#include "audio/WavFile.h"
#include "core/Logging.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <memory>

std::optional<std::vector<float>> AudioFileImport::readDirectly(const QString& path)
{
    if (WavFile::info(path)) {
        QString error;
        auto audio = WavFile::read(path, &error);
        if (!audio) {
            qCWarning(lcAudio).noquote() << "Could not read" << path << ":" << error;
            // Empty rather than nullopt: a broken WAV file counts as failed and is not tried again
            // with Qt's decoder.
            return std::vector<float>{};
        }
        if (audio->sampleRate == sampleRate && audio->channels == 1)
            return std::move(audio->samples); // already the recording format
        SampleConverter converter({double(audio->sampleRate), audio->channels, PCMCommonFormat::float32}, sampleRate);
        const size_t frames = audio->samples.size() / size_t(audio->channels);
        std::vector<float> samples;
        // One more than the rounded-down estimate: 1000 frames at 44100 Hz give 362.8, so 363 are
        // reserved.
        samples.reserve(size_t(double(frames) * sampleRate / audio->sampleRate) + 1);
        converter.convertInterleaved(audio->samples.data(), frames, samples);
        converter.finish(samples);
        return samples;
    }
    const auto file = AudioFile::open(path); // CAF
    if (!file)
        return std::nullopt;
    const auto buffer = file->loadPCMBuffer();
    std::vector<float> samples;
    // A buffer shorter than the file counts as a failed read, so no truncated audio is returned.
    if (buffer && buffer->frameLength() == file->length()) {
        SampleConverter converter(buffer->format(), sampleRate);
        samples.reserve(size_t(double(buffer->frameLength()) * sampleRate / buffer->format().sampleRate) + 1);
        converter.convert(*buffer, samples);
        converter.finish(samples);
    } else {
        qCWarning(lcAudio).noquote() << "Could not read" << path;
    }
    return samples;
}

void AudioFileImport::load(const QString& path, std::function<void(std::vector<float>)> completion)
{
    QPointer<AudioFileImport> self(this);
    QThreadPool::globalInstance()->start([self, path, completion = std::move(completion)]() mutable {
        auto samples = readDirectly(path);
        // When the object is gone, the completion is not called.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, path, completion = std::move(completion), samples = std::move(samples)]() mutable {
                if (!self)
                    return;
                if (samples) {
                    if (completion)
                        completion(std::move(*samples));
                    return;
                }
                self->decode(path, std::move(completion));
            },
            Qt::QueuedConnection);
    });
}

void AudioFileImport::decode(const QString& path, std::function<void(std::vector<float>)> completion)
{
    // The pieces are gathered on the decoder's worker; the vector goes to the completion.
    auto samples = std::make_shared<std::vector<float>>();
    // decoder_ handles one file at a time: starting it drops a decoding still under way, whose
    // completion then does not run.
    decoder_.start(
        path,
        [samples](std::span<const float> piece, QString*) {
            samples->insert(samples->end(), piece.begin(), piece.end());
            return true;
        },
        [samples, completion = std::move(completion)](const AudioFileDecoder::Outcome& outcome) {
            // Pieces gathered before an error are discarded. Otherwise the vector can be moved
            // out, because the last piece has been added by now.
            if (completion)
                completion(outcome.error ? std::vector<float>{} : std::move(*samples));
        });
}
