#include "audio/AudioFileImport.h"

#include "audio/AudioBufferUtilities.h"
#include "audio/SampleConverter.h"
#include "audio/WavFile.h"
#include "core/Logging.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <memory>

namespace {

// Interleaved float samples of a decoded buffer, whatever its sample type.
std::vector<float> interleavedFloats(const QAudioBuffer& buffer)
{
    const QAudioFormat format = buffer.format();
    const qsizetype n = buffer.sampleCount();
    std::vector<float> out(size_t(std::max<qsizetype>(n, 0)));
    switch (format.sampleFormat()) {
    case QAudioFormat::Float: {
        const float* d = buffer.constData<float>();
        std::copy(d, d + n, out.begin());
        break;
    }
    case QAudioFormat::Int16: {
        const qint16* d = buffer.constData<qint16>();
        for (qsizetype i = 0; i < n; ++i)
            out[size_t(i)] = float(d[i]) / 32768.0f;
        break;
    }
    case QAudioFormat::Int32: {
        const qint32* d = buffer.constData<qint32>();
        for (qsizetype i = 0; i < n; ++i)
            out[size_t(i)] = float(double(d[i]) / 2147483648.0);
        break;
    }
    case QAudioFormat::UInt8: {
        const quint8* d = buffer.constData<quint8>();
        for (qsizetype i = 0; i < n; ++i)
            out[size_t(i)] = (float(d[i]) - 128.0f) / 128.0f;
        break;
    }
    default: out.clear();
    }
    return out;
}

} // namespace

std::optional<std::vector<float>> AudioFileImport::readDirectly(const QString& path)
{
    if (WavFile::info(path)) {
        QString error;
        auto audio = WavFile::read(path, &error);
        if (!audio) {
            qCWarning(lcAudio).noquote() << "Could not read" << path << ":" << error;
            return std::vector<float>{};
        }
        if (audio->sampleRate == sampleRate && audio->channels == 1)
            return std::move(audio->samples); // already the recording format
        SampleConverter converter({double(audio->sampleRate), audio->channels, PCMCommonFormat::float32}, sampleRate);
        const size_t frames = audio->samples.size() / size_t(audio->channels);
        std::vector<float> samples;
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
    struct State {
        std::vector<float> samples;
        std::unique_ptr<SampleConverter> converter;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    auto* decoder = new QAudioDecoder(this);
    decoder->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    connect(decoder, &QAudioDecoder::bufferReady, this, [decoder, state] {
        const QAudioBuffer buffer = decoder->read();
        if (!buffer.isValid())
            return;
        const QAudioFormat f = buffer.format();
        const AudioFormat format{double(f.sampleRate()), f.channelCount(), PCMCommonFormat::float32};
        const std::vector<float> interleaved = interleavedFloats(buffer);
        if (interleaved.empty() || !format.isValid()) {
            qCWarning(lcAudio).noquote() << "Could not convert to PCMBuffer";
            return;
        }
        if (!state->converter || !(state->converter->inputFormat() == format)) {
            if (state->converter)
                state->converter->finish(state->samples);
            state->converter = std::make_unique<SampleConverter>(format, sampleRate);
        }
        state->converter->convertInterleaved(interleaved.data(), interleaved.size() / size_t(format.channels),
                                             state->samples);
    });
    connect(decoder, &QAudioDecoder::finished, this, [decoder, state, completion] {
        if (std::exchange(state->done, true))
            return;
        decoder->deleteLater();
        if (state->converter)
            state->converter->finish(state->samples);
        if (completion)
            completion(std::move(state->samples));
    });
    connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            [decoder, state, completion](QAudioDecoder::Error) {
                if (std::exchange(state->done, true))
                    return;
                qCWarning(lcAudio).noquote() << "Could not decode the file:" << decoder->errorString();
                decoder->deleteLater();
                if (completion)
                    completion({});
            });
    decoder->start();
}
