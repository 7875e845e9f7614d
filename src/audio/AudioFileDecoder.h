#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class QAudioDecoder;

// Decodes an audio file into 16 kHz mono samples in pieces and hands each piece, in order,
// to a sink on a worker thread, so that a file of any length takes the memory of a few
// pieces. WAV and CAF files of linear PCM are read through libsndfile; any other format
// goes through Qt's decoder, which is read only as fast as the sink takes the pieces. The
// pieces are converted as a stream: together they equal the file converted whole.
class AudioFileDecoder : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 16000;

    // Takes one piece off the main thread; false stops the decoding (error tells why).
    using Sink = std::function<bool(std::span<const float> samples, QString* error)>;

    struct Outcome {
        qint64 samples = 0; // handed to the sink
        std::optional<QString> error; // why the decoding ended early
    };

    // What a file gives, known before decoding only for the files libsndfile reads.
    struct Probe {
        bool direct = false; // read through libsndfile
        std::optional<qint64> samples; // at 16 kHz
    };
    // Blocking (it opens the file): off the main thread.
    static Probe probe(const QString& path);

    explicit AudioFileDecoder(QObject* parent = nullptr);
    ~AudioFileDecoder() override;

    // done runs once on this object's thread, after the last piece reached the sink.
    void start(const QString& path, Sink sink, std::function<void(Outcome)> done);
    // Nothing more reaches the sink and done does not run; a piece being taken finishes.
    void stop();

signals:
    // The samples the sink has taken so far.
    void progress(qint64 samples);
    // The length of the decoded file at 16 kHz, once Qt's decoder tells it.
    void lengthKnown(qint64 samples);

private:
    struct Shared;
    struct Taken;
    // On the worker: reads a file libsndfile opens, or hands it to Qt's decoder.
    void readDirectly(const QString& path);
    void decodeWithQt(const QString& path);
    // Reads what Qt's decoder holds while the sink keeps up, and posts the end after the last.
    void pull();
    void pieceTaken(const Taken& taken, bool last);
    void tellProgress(qint64 samples);
    void finish(const Outcome& outcome);

    std::shared_ptr<Shared> shared_;
    QAudioDecoder* decoder_ = nullptr;
    int inFlight_ = 0;
    bool decoderFinished_ = false;
    bool endPosted_ = false;
    bool ended_ = true;
    qint64 told_ = 0;
    std::function<void(Outcome)> done_;
};
