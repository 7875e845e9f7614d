/*
 * Turns an audio file into 16 kHz mono pieces on a thread-pool worker and reports back on the
 * object's thread. Each start makes a new Shared, which the posted jobs keep alive; answers come
 * back as queued calls and are dropped once shared_ points to another decoding. The first job
 * either reads the whole file through libsndfile or sends the path back so that Qt's decoder runs
 * on the object's thread and posts one job per buffer. Both ways end in finish, which runs done,
 * while stop ends a decoding without it.
 */
#include "audio/AudioFileDecoder.h"

#include "audio/AudioBufferUtilities.h"
#include "audio/SampleConverter.h"
#include "audio/SoundFile.h"
#include "core/Logging.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

namespace {

constexpr sf_count_t framesPerRead = 1 << 15;
constexpr qint64 progressStep = 10 * AudioFileDecoder::sampleRate; // a progress signal per 10 s of audio
constexpr int piecesInFlight = 2; // Qt's decoder waits while this many pieces are with the sink

qint64 samplesAt16k(qint64 frames, double rate)
{
    // Rounded to the nearest sample: 100 frames at 44100 Hz are 36.28 samples, so 36.
    return qint64(std::llround(double(frames) * AudioFileDecoder::sampleRate / rate));
}

// Interleaved float samples of a decoded buffer, whatever its sample type.
std::vector<float> interleavedFloats(const QAudioBuffer& buffer)
{
    const QAudioFormat format = buffer.format();
    const qsizetype n = buffer.sampleCount();
    // sampleCount counts the samples of all channels: 1024 stereo frames make 2048 floats.
    std::vector<float> out(size_t(std::max<qsizetype>(n, 0)));
    switch (format.sampleFormat()) {
    case QAudioFormat::Float: {
        const float* d = buffer.constData<float>();
        std::copy(d, d + n, out.begin());
        break;
    }
    case QAudioFormat::Int16: {
        const qint16* d = buffer.constData<qint16>();
        // Full scale is the negative end: -32768 becomes -1.0 and 32767 just under 1.0.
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
        // Unsigned samples have their silence at 128: 0 becomes -1.0, 128 becomes 0.0 and 255
        // about 0.992.
        for (qsizetype i = 0; i < n; ++i)
            out[size_t(i)] = (float(d[i]) - 128.0f) / 128.0f;
        break;
    }
    // An empty result tells the caller that the sample type is unknown; pull's job then logs it
    // and feeds nothing.
    default: out.clear();
    }
    return out;
}

} // namespace

// What the object is told after each job of Qt's decoder.
struct AudioFileDecoder::Taken {
    qint64 samples = 0;
    std::optional<QString> error;
};

// What the worker and the decoder's object share. The worker's jobs run one at a time,
// in the order posted, on the thread pool.
struct AudioFileDecoder::Shared {
    Sink sink;
    // Set by the object's thread and read by the worker, hence atomic. It is never set back; a new
    // decoding gets a new Shared.
    std::atomic<bool> stopped{false};

    // The worker's alone.
    std::unique_ptr<SampleConverter> converter;
    // Scratch space between converter and sink: take empties it after each delivery, so a piece is
    // not handed over twice.
    std::vector<float> converted;
    qint64 taken = 0;
    std::optional<QString> error;
    // A copy made on the worker, so that the object's thread never reads taken or error while a
    // job changes them.
    Taken told() const { return {taken, error}; }

    // Hands interleaved samples of a format to the converter and what it gives to the sink.
    void feed(const AudioFormat& format, const float* interleaved, size_t frames)
    {
        if (stopped || error)
            return;
        // When the format changes in mid-file, the old converter is drained first, so that its
        // last samples reach the sink before those of the new format.
        if (!converter || !(converter->inputFormat() == format)) {
            if (converter) {
                converter->finish(converted);
                take();
            }
            converter = std::make_unique<SampleConverter>(format, sampleRate);
        }
        converter->convertInterleaved(interleaved, frames, converted);
        take();
    }
    void end()
    {
        if (converter && !stopped && !error) {
            converter->finish(converted);
            take();
        }
    }
    void take()
    {
        if (converted.empty() || stopped || error)
            return;
        QString reason;
        // A refused piece is not counted in taken, and the error it sets makes every later feed,
        // take and end return at once.
        if (!sink(converted, &reason))
            error = reason.isEmpty() ? QStringLiteral("the samples could not be kept") : reason;
        else
            taken += qint64(converted.size());
        converted.clear();
    }

    // Guards jobs and running, nothing else.
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool running = false;

    static void post(const std::shared_ptr<Shared>& self, std::function<void()> job)
    {
        std::lock_guard lock(self->mutex);
        self->jobs.push_back(std::move(job));
        // running is set under the lock that covers the push and cleared under the same lock only
        // when the queue is empty. So no job is left without a runner, and two runners never work
        // on one Shared.
        if (std::exchange(self->running, true))
            return;
        QThreadPool::globalInstance()->start([self] {
            for (;;) {
                std::function<void()> next;
                {
                    std::lock_guard lock(self->mutex);
                    if (self->jobs.empty()) {
                        self->running = false;
                        return;
                    }
                    next = std::move(self->jobs.front());
                    self->jobs.pop_front();
                }
                // Runs without the lock, so that posting from the object's thread does not wait
                // for a piece to be converted.
                next();
            }
        });
    }
};

AudioFileDecoder::Probe AudioFileDecoder::probe(const QString& path)
{
    const std::optional<AudioFile> file = AudioFile::open(path);
    if (!file)
        return {};
    return Probe{true, samplesAt16k(qint64(file->length()), file->processingFormat().sampleRate)};
}

AudioFileDecoder::AudioFileDecoder(QObject* parent)
    : QObject(parent)
{
}

AudioFileDecoder::~AudioFileDecoder()
{
    // Does not wait for the worker: a sink call under way may outlast this object, so the sink
    // must own or share what it writes to.
    stop();
}

void AudioFileDecoder::stop()
{
    ended_ = true;
    done_ = nullptr;
    // shared_ is kept, so calls already queued still match it; ended_ is what makes finish and
    // pieceTaken ignore them.
    if (shared_)
        shared_->stopped = true;
    if (decoder_) {
        // Disconnected first, so that stopping the decoder calls nothing here. It is deleted later
        // because its own error signal can lead here through finish.
        decoder_->disconnect(this);
        decoder_->stop();
        decoder_->deleteLater();
        decoder_ = nullptr;
    }
}

void AudioFileDecoder::start(const QString& path, Sink sink, std::function<void(Outcome)> done)
{
    // An earlier decoding is dropped without its done being run.
    stop();
    shared_ = std::make_shared<Shared>();
    shared_->sink = std::move(sink);
    done_ = std::move(done);
    ended_ = false;
    endPosted_ = false;
    decoderFinished_ = false;
    inFlight_ = 0;
    told_ = 0;
    readDirectly(path);
}

void AudioFileDecoder::readDirectly(const QString& path)
{
    QPointer<AudioFileDecoder> self(this);
    const std::shared_ptr<Shared> shared = shared_;
    Shared::post(shared, [self, shared, path] {
        auto tell = [self, shared](std::function<void(AudioFileDecoder&)> work) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, shared, work] {
                    if (self && self->shared_ == shared) // not a decoding started since
                        work(*self);
                },
                Qt::QueuedConnection);
        };
        // Any other format goes to Qt's decoder, on the object's thread.
        if (!probe(path).direct) {
            // stop may have been called while the file was probed, so ended_ is checked before a
            // decoder is made.
            tell([path](AudioFileDecoder& d) {
                if (!d.ended_)
                    d.decodeWithQt(path);
            });
            return;
        }
        QString reason;
        const std::optional<SoundFile> file = SoundFile::openRead(path, &reason);
        if (!file) {
            tell([reason](AudioFileDecoder& d) { d.finish({0, reason}); });
            return;
        }
        const SF_INFO& info = file->info();
        const AudioFormat format{double(info.samplerate), info.channels, PCMCommonFormat::float32};
        // Room for whole frames of all channels: 32768 stereo frames take 65536 floats.
        std::vector<float> block(size_t(framesPerRead) * size_t(std::max(1, info.channels)));
        for (;;) {
            // Counts frames, not samples, and gives 0 both at the end and on a failure; sf_error
            // tells them apart after the loop.
            const sf_count_t frames = sf_readf_float(file->handle(), block.data(), framesPerRead);
            if (frames <= 0)
                break;
            shared->feed(format, block.data(), size_t(frames));
            if (shared->stopped || shared->error)
                break;
            tell([taken = shared->taken](AudioFileDecoder& d) { d.tellProgress(taken); });
        }
        // An error of the sink takes precedence. With either error set, end leaves the converter's
        // remaining samples undelivered.
        if (!shared->error && sf_error(file->handle()) != SF_ERR_NO_ERROR)
            shared->error = file->errorString();
        shared->end();
        tell([outcome = Outcome{shared->taken, shared->error}](AudioFileDecoder& d) { d.finish(outcome); });
    });
}

void AudioFileDecoder::decodeWithQt(const QString& path)
{
    decoder_ = new QAudioDecoder(this);
    decoder_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    connect(decoder_, &QAudioDecoder::bufferReady, this, &AudioFileDecoder::pull);
    connect(decoder_, &QAudioDecoder::finished, this, [this] {
        decoderFinished_ = true;
        pull(); // what the decoder still holds, then the end
    });
    connect(decoder_, &QAudioDecoder::durationChanged, this, [this](qint64 ms) {
        // An unknown duration is not passed on; 2500 ms become 40000 samples.
        if (ms > 0)
            emit lengthKnown(ms * sampleRate / 1000);
    });
    connect(decoder_, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this, [this](QAudioDecoder::Error) {
        const QString reason = decoder_->errorString();
        qCWarning(lcAudio).noquote() << "Could not decode the file:" << reason;
        finish({told_, reason});
    });
    decoder_->start();
}

void AudioFileDecoder::pull()
{
    if (ended_ || endPosted_ || !decoder_)
        return;
    const std::shared_ptr<Shared> shared = shared_;
    QPointer<AudioFileDecoder> self(this);
    auto tell = [self, shared](Taken taken, bool last) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, shared, taken, last] {
                if (self && self->shared_ == shared)
                    self->pieceTaken(taken, last);
            },
            Qt::QueuedConnection);
    };
    // With two pieces at the worker, a third buffer stays in Qt's decoder until pieceTaken lowers
    // inFlight_ and pulls again.
    while (inFlight_ < piecesInFlight && decoder_->bufferAvailable()) {
        const QAudioBuffer buffer = decoder_->read();
        const QAudioFormat f = buffer.format();
        const AudioFormat format{double(f.sampleRate()), f.channelCount(), PCMCommonFormat::float32};
        // Skipped before it is counted, because no job would be posted to bring inFlight_ down
        // again.
        if (!buffer.isValid() || !format.isValid())
            continue;
        ++inFlight_;
        Shared::post(shared, [shared, buffer, format, tell] {
            const std::vector<float> interleaved = interleavedFloats(buffer);
            if (interleaved.empty())
                qCWarning(lcAudio).noquote() << "Could not convert to PCMBuffer";
            else
                shared->feed(format, interleaved.data(), interleaved.size() / size_t(format.channels));
            // Told even when nothing was fed, since only pieceTaken lowers inFlight_; without it
            // the decoding would stall.
            tell(shared->told(), false);
        });
    }
    // finished can arrive while pieces are still at the worker. The end is posted only when none
    // is left there or in the decoder, and endPosted_ keeps it to one.
    if (decoderFinished_ && inFlight_ == 0 && !decoder_->bufferAvailable()) {
        endPosted_ = true;
        Shared::post(shared, [shared, tell] {
            shared->end();
            tell(shared->told(), true);
        });
    }
}

void AudioFileDecoder::tellProgress(qint64 samples)
{
    // With told_ at 0, 150000 samples emit nothing and 165000 do; the next signal then needs at
    // least 325000.
    if (samples - told_ < progressStep)
        return;
    told_ = samples;
    emit progress(samples);
}

void AudioFileDecoder::pieceTaken(const Taken& taken, bool last)
{
    if (ended_)
        return;
    // The end is not a piece and was never counted in inFlight_.
    if (!last)
        --inFlight_;
    if (taken.error || last) {
        finish({taken.samples, taken.error});
        return;
    }
    tellProgress(taken.samples);
    pull();
}

void AudioFileDecoder::finish(const Outcome& outcome)
{
    if (ended_)
        return;
    // Taken out before stop, which clears done_. It is called last because it may start another
    // decoding, whose state must not be touched afterwards.
    std::function<void(Outcome)> done = std::exchange(done_, nullptr);
    stop();
    told_ = outcome.samples;
    emit progress(outcome.samples);
    if (done)
        done(outcome);
}
