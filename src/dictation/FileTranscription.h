#pragma once

#include "dictation/DictationPlan.h"
#include "dictation/DictationRoad.h"
#include "dictation/RecognisedFile.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class AudioFileDecoder;
class Recognizer;
class WavWriter;

// How much of a file is held at a time.
struct FileTranscriptionLimits {
    static constexpr qint64 minute = 60 * 16000;
    qint64 windowSamples = 30 * minute; // recognised at a time
    qint64 cutSearchSamples = minute / 2; // a window ends at the quietest point of its last stretch
    // The longest file whose speakers are separated: its speech is diarized at once
    // (and, with Deepgram, sent in one request).
    qint64 speakerSamples = 60 * minute;
};

// The transcription of an audio file of any length in bounded memory: the file is decoded
// in pieces into its recording's output.wav, and read back in windows of about
// windowSamples, each trimmed of silence and recognised by the plan's recogniser as a
// dictation's samples are; the transcripts are joined with their times moved by each
// window's start. With silence removal output.wav ends as the speech of every window
// (the whole audio when no window held speech), as a dictation's does. A file that cannot
// be done is refused before any of it is decoded. Main thread; one file per object.
class FileTranscription : public QObject {
    Q_OBJECT
public:
    FileTranscription(DictationRoad::Parts parts, DictationPlan plan, QString path, QObject* parent = nullptr,
                      FileTranscriptionLimits limits = {});
    ~FileTranscription() override;

    void start();
    // Stops at once: nothing further runs or is told; what is on disk stays.
    void drop();
    // Drops the transcription and removes its recording folder.
    void discard();

    // The file's recording folder once it is made.
    const std::optional<QString>& folder() const { return folder_; }

signals:
    // 0 to 100: decoding and recognition together, from the start.
    void progress(int percent);
    // Something the user is told and the transcription goes on without (speakers).
    void notice(const DictationAlert& alert);
    // The file could not be transcribed: nothing of it is kept. message names the file;
    // logged does not.
    void failed(const QString& message, const QString& logged);
    void recognised(const RecognisedFile& file);

private:
    struct Window;
    struct Prepared;
    enum class WriteOutcome { written, failed, tooLong };
    bool alive() const { return !dropped_; }
    void prepared(Prepared prepared);
    void decoded(qint64 samples);
    void decodingEnded(qint64 samples, const std::optional<QString>& error, WriteOutcome written);
    void nextWindow();
    bool decideSpeakers();
    void windowRead(std::shared_ptr<Window> window);
    // The window's speech, appended to the speech file before it is recognised.
    void windowTrimmed(std::shared_ptr<Window> window);
    void recognise(std::shared_ptr<Window> window);
    void windowDone(std::shared_ptr<Window> window);
    void finishRecognition();
    void recognitionFailed(const QString& error);
    void finishFile();
    void report(double windowFraction = 0);
    void fail(const QString& message, const QString& logged, bool removeFolder = true);
    QString fileName() const;
    qint64 now() const;

    DictationRoad::Parts parts_;
    DictationPlan plan_;
    DictationPlan recognitionPlan_; // the plan's, without speakers when they are not separated
    QString path_;
    FileTranscriptionLimits limits_;
    bool dropped_ = false;
    bool ended_ = false;
    qint64 startedAt_ = 0;
    std::optional<QString> folder_;
    QString wavPath_, speechPath_;
    std::shared_ptr<SilenceDetectorPort> silenceDetector_;
    std::shared_ptr<Recognizer> recognizer_; // the plan's, made for the first window with speech
    std::unique_ptr<AudioFileDecoder> decoder_;
    std::shared_ptr<WavWriter> speechWriter_;
    std::optional<qint64> expected_; // the file's length at 16 kHz, once known
    qint64 decoded_ = 0;
    bool decodingDone_ = false;
    std::optional<QString> decodingError_;
    bool trimming_ = false;
    std::optional<bool> separateSpeakers_; // decided before the first window
    qint64 windowSamples_ = 0;
    std::optional<QStringList> words_;
    bool windowBusy_ = false;
    qint64 nextStart_ = 0; // the next window's first sample
    qint64 recognisedUpTo_ = 0;
    qint64 speechSamples_ = 0; // what the speech file holds
    bool heardSpeech_ = false; // some window held speech
    std::optional<QString> recognitionError_;
    Transcript joined_;
    QList<RecordingSpeaker> separated_;
    qint64 finalSamples_ = 0; // what the final output.wav holds
    int shown_ = -1;
    QMetaObject::Connection engineProgress_;
};
