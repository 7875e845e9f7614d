/*
 * Turns an audio file into a recording with a transcript, recognising it window by window while
 * the rest is still being decoded. start() checks the file and makes the folder in the background,
 * then prepared() starts the decoder, which appends to output.wav. Decoding progress, the arrival
 * of the prompt words and the end of each window lead to nextWindow(), which lets one window at a
 * time through reading, trimming and recognition. After the last one, finishRecognition() settles
 * output.wav and the speakers, and finishFile() emits recognised. Errors other than a recogniser's
 * go through fail(), and ended_ keeps the two outcomes exclusive.
 */
#include "dictation/FileTranscription.h"

#include "audio/AudioFileDecoder.h"
#include "audio/RecordingFolder.h"
#include "audio/WavFile.h"
#include "core/Background.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "core/Utilities.h"
#include "dictation/DiarizeStep.h"
#include "dictation/FileWindows.h"
#include "dictation/Recognizer.h"
#include "dictation/TrimStep.h"
#include "dictation/VoiceModelKeeper.h"
#include "settings/AppFolders.h"
#include "settings/SettingsManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

using filewindows::spokenLength;

namespace {

constexpr double decodingShare = 0.05; // of the progress; recognition is the rest
constexpr qint64 spareBytes = 16 * 1024 * 1024; // left free beyond the recording

struct Refusal {
    QString message; // names the file
    QString logged;
};

// Rounds up, while the free space in the message is rounded down, so a refusal can't show a need
// that looks covered: 16 MB and one byte needed reads as 17, and 16.9 MB free reads as 16.
qint64 megabytes(qint64 bytes)
{
    return (bytes + 1024 * 1024 - 1) / (1024 * 1024);
}

} // namespace

// One window of the file: where it lies in output.wav, its samples, and its speech.
struct FileTranscription::Window {
    // Counted in samples, like length.
    qint64 start = 0;
    // First the length to read. The worker shortens it to the quiet cut unless this is the last
    // window, and from then on it marks where the next window starts.
    qint64 length = 0; // to its cut
    RecordingSamples samples;
    RecordingSamples speech;
    double offsetSeconds = 0; // where its speech begins in the final output.wav
    std::optional<QString> error;
};

// A recording folder made for the file: removed (off this thread) unless the
// transcription took it, so that one dropped meanwhile leaves no folder behind.
struct MadeFolder {
    QString path;
    bool taken = false;
    MadeFolder() = default;
    // A copy that went away untaken would remove a folder that another copy still stands for, so
    // the struct is shared by pointer.
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;
    ~MadeFolder()
    {
        // The path is copied into the task because this object is gone by the time the task runs.
        if (!taken && !path.isEmpty())
            QThreadPool::globalInstance()->start([path = path] { QDir(path).removeRecursively(); });
    }
};

// What is known and made before decoding.
struct FileTranscription::Prepared {
    std::optional<Refusal> refusal;
    // Shared so that Prepared can be passed between threads; the folder is removed when the last
    // holder goes with taken still false.
    std::shared_ptr<MadeFolder> made;
    QString folder;
    std::shared_ptr<WavWriter> output;
    std::shared_ptr<WavWriter> speech; // with silence removal
    // In samples; none when the probe could not tell the length.
    std::optional<qint64> expected;
};

// recognitionPlan_ is copied from the member plan_, as the parameter has been moved from by then,
// so plan_ has to be declared before it. The two differ later: decideSpeakers() may switch
// diarization off in recognitionPlan_ alone.
FileTranscription::FileTranscription(DictationRoad::Parts parts, DictationPlan plan, QString path, QObject* parent,
                                     FileTranscriptionLimits limits)
    : QObject(parent)
    , parts_(std::move(parts))
    , plan_(std::move(plan))
    , recognitionPlan_(plan_)
    , path_(std::move(path))
    , limits_(limits)
{
}

// Stops the work but leaves the folder on disk, since a finished recording lives there; removing
// it takes discard().
FileTranscription::~FileTranscription()
{
    drop();
}

qint64 FileTranscription::now() const
{
    return parts_.clock ? parts_.clock() : nowMilliseconds();
}

QString FileTranscription::fileName() const
{
    return QFileInfo(path_).fileName();
}

// The front window's names and the preparation of the folder run side by side. Either may end
// first: nextWindow() returns until both words_ and wavPath_ are set.
void FileTranscription::start()
{
    startedAt_ = now();
    report();
    if (plan_.silenceRemoval && parts_.voiceModels)
        silenceDetector_ = parts_.voiceModels->silenceDetector();
    // Settled once for the whole file, because it decides whether a speech file is made, how
    // offsets are counted and what output.wav ends up holding. Without a detector the file is
    // handled as if silence removal were off.
    trimming_ = plan_.silenceRemoval && silenceDetector_;
    if (plan_.silenceRemoval && !silenceDetector_)
        qCInfo(lcDictation).noquote() << "VAD not initialized, skipping.";

    // The recogniser's prompt: the vocabulary, and the names of the front window.
    const QStringList words = parts_.vocabulary ? parts_.vocabulary->vocabulary() : QStringList();
    if (plan_.mode.contextFromActiveApplication && parts_.context) {
        QPointer<FileTranscription> self(this);
        parts_.context->namesFromFrontWindow([self, words](QStringList names) {
            if (!self || !self->alive())
                return;
            self->words_ = words + names;
            self->nextWindow();
        });
    } else {
        // No call of nextWindow() is needed here: wavPath_ is still empty, and the decoding will
        // call it.
        words_ = words;
    }

    const QString recordings = appSubfolderPath(QStringLiteral("recordings"));
    // The worker gets copies, as this object may be destroyed while it runs.
    const QString path = path_, name = fileName();
    const bool trimming = trimming_;
    runInBackground<Prepared>(
        this,
        [path, name, recordings, trimming]() -> Prepared {
            Prepared p;
            auto refuse = [&p](QString message, QString logged) {
                p.refusal = Refusal{std::move(message), std::move(logged)};
                return std::move(p); // its folder goes with it
            };
            auto unreadable = [&](const QString& reason) {
                return refuse(QStringLiteral("Could not read %1: %2").arg(name, reason),
                              QStringLiteral("Could not read the file to transcribe: ") + reason);
            };
            // A file that cannot be opened or is empty never gets a recording folder.
            {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    return unreadable(QStringLiteral("the file cannot be read"));
                if (file.size() == 0)
                    return unreadable(QStringLiteral("the file is empty"));
            }
            // When the length is unknown here, the limit is checked again when the decoder reports
            // a length, and once more before each piece is written.
            p.expected = AudioFileDecoder::probe(path).samples;
            if (p.expected && *p.expected > WavWriter::maxSamples)
                return refuse(QStringLiteral("%1 is %2 long: at most %3 can be transcribed from one file.")
                                  .arg(name, spokenLength(*p.expected), spokenLength(WavWriter::maxSamples)),
                              QStringLiteral("The file to transcribe is too long: ") + spokenLength(*p.expected));
            const std::optional<QString> folder = RecordingFolder::createRecordingFolder(recordings);
            if (!folder)
                return refuse(
                    QStringLiteral("Could not make a folder for the recording of %1 in %2.").arg(name, recordings),
                    QStringLiteral("Could not get wav file URL"));
            p.folder = *folder;
            // Set up straight after the folder exists, so that each later refusal, or a result
            // nobody takes, removes it.
            p.made = std::make_shared<MadeFolder>();
            p.made->path = *folder;
            // Two bytes a sample at 16000 samples a second: an hour is 57,600,000 samples, so
            // 115,200,000 bytes, doubled to 230,400,000 with trimming. With the spare bytes that
            // is 247,177,216, shown as 236 MB. A file of unknown length skips this check.
            if (p.expected) {
                // output.wav, and the speech beside it until it replaces it.
                const qint64 needed = *p.expected * 2 * (trimming ? 2 : 1) + spareBytes;
                const qint64 free = QStorageInfo(p.folder).bytesAvailable();
                // A negative value means that Qt could not tell the free space; the file is then
                // not refused for it.
                if (free >= 0 && free < needed)
                    return refuse(QStringLiteral("%1 needs %2 MB for its recording in %3, which has %4 MB free.")
                                      .arg(name)
                                      .arg(megabytes(needed))
                                      .arg(recordings)
                                      .arg(free / (1024 * 1024)),
                                  QStringLiteral("Not enough space for the recording of the file to transcribe: %1 MB "
                                                 "needed, %2 MB free")
                                      .arg(megabytes(needed))
                                      .arg(free / (1024 * 1024)));
            }
            QString error;
            p.output = WavWriter::create(QDir(p.folder).filePath(QStringLiteral("output.wav")), 16000, &error);
            // Tried only once output.wav could be made, so that error still holds the reason of
            // the first failure.
            if (p.output && trimming)
                p.speech = WavWriter::create(QDir(p.folder).filePath(QStringLiteral(".speech.wav")), 16000, &error);
            if (!p.output || (trimming && !p.speech))
                return refuse(
                    QStringLiteral("Could not write the recording of %1 to %2: %3").arg(name, p.folder, error),
                    QStringLiteral("Could not write output.wav: ") + error);
            return p;
        },
        [this](Prepared p) { prepared(std::move(p)); });
}

void FileTranscription::prepared(Prepared p)
{
    if (!alive())
        return; // its folder goes
    if (p.refusal) {
        fail(p.refusal->message, p.refusal->logged, false); // its folder goes
        return;
    }
    // From here the folder belongs to this object: MadeFolder no longer removes it, and fail() or
    // discard() has to.
    p.made->taken = true;
    folder_ = p.folder;
    // A non-empty wavPath_ is also the sign to nextWindow() that there is a file to read.
    wavPath_ = QDir(p.folder).filePath(QStringLiteral("output.wav"));
    speechPath_ = QDir(p.folder).filePath(QStringLiteral(".speech.wav"));
    speechWriter_ = std::move(p.speech);
    expected_ = p.expected;

    // The decoder's worker alone writes output.wav; it is closed once the decoding ended.
    struct Output {
        std::shared_ptr<WavWriter> writer;
        WriteOutcome outcome = WriteOutcome::written;
    };
    // Shared by the two callbacks below, so the writer outlives this object if the decoder is
    // still handing over a piece when it goes.
    auto output = std::make_shared<Output>(Output{std::move(p.output)});
    decoder_ = std::make_unique<AudioFileDecoder>();
    connect(decoder_.get(), &AudioFileDecoder::progress, this, &FileTranscription::decoded);
    // The length may become known only after the decoding started, so the limit is applied here
    // too, before the whole file has been decoded.
    connect(decoder_.get(), &AudioFileDecoder::lengthKnown, this, [this](qint64 samples) {
        if (samples > WavWriter::maxSamples) {
            fail(QStringLiteral("%1 is %2 long: at most %3 can be transcribed from one file.")
                     .arg(fileName(), spokenLength(samples), spokenLength(WavWriter::maxSamples)),
                 QStringLiteral("The file to transcribe is too long: ") + spokenLength(samples));
            return;
        }
        expected_ = samples;
        report();
    });
    QPointer<FileTranscription> self(this);
    decoder_->start(
        path_,
        [output](std::span<const float> piece, QString* error) {
            WavWriter& writer = *output->writer;
            // Checked before the append, so that output.wav never grows past the limit even when
            // no length was announced. The outcome records why the piece was turned down, which
            // decodingEnded() needs to choose the message.
            if (writer.samples() + qint64(piece.size()) > WavWriter::maxSamples) {
                output->outcome = WriteOutcome::tooLong;
                return false;
            }
            if (writer.append(piece, error))
                return true;
            output->outcome = WriteOutcome::failed;
            return false;
        },
        [self, output](const AudioFileDecoder::Outcome& outcome) {
            const WriteOutcome written = output->outcome;
            QThreadPool::globalInstance()->start([output] { output->writer.reset(); }); // closes the file
            if (self)
                self->decodingEnded(outcome.samples, outcome.error, written);
        });
}

// samples is the running total and must cover only what is already in output.wav, because
// nextWindow() reads up to it. Progress that arrives after the end is ignored, as decoded_ then
// holds the final count.
void FileTranscription::decoded(qint64 samples)
{
    if (!alive() || decodingDone_)
        return;
    decoded_ = samples;
    report();
    nextWindow();
}

// The write outcomes are looked at before the decoder's error: a piece turned down by the writer
// also ends the decoding, and would otherwise be told as an unreadable file.
void FileTranscription::decodingEnded(qint64 samples, const std::optional<QString>& error, WriteOutcome written)
{
    if (!alive() || ended_)
        return;
    decoded_ = samples;
    if (written == WriteOutcome::tooLong) {
        fail(QStringLiteral("%1 is longer than %2: at most that can be transcribed from one file.")
                 .arg(fileName(), spokenLength(WavWriter::maxSamples)),
             QStringLiteral("The file to transcribe is too long"));
        return;
    }
    if (written == WriteOutcome::failed) {
        fail(QStringLiteral("Could not write the recording of %1 to %2: %3")
                 .arg(fileName(), folder_.value_or(QString()), error.value_or(QString())),
             QStringLiteral("Could not write output.wav: ") + error.value_or(QString()));
        return;
    }
    // An error fails the file even when part of it was decoded; a partial recording is not passed
    // off as the whole.
    if (samples == 0 || error) {
        const QString reason = samples == 0 ? QStringLiteral("no audio could be read from the file") : *error;
        fail(QStringLiteral("Could not read %1: %2").arg(fileName(), reason),
             QStringLiteral("Could not read the file to transcribe: ") + reason);
        return;
    }
    decodingDone_ = true;
    expected_ = samples;
    report();
    // With decodingDone_ set, the remainder shorter than a window may now go ahead.
    nextWindow();
}

// Returns false while the length is still open, which holds back the first window. The answer is
// given once and kept in separateSpeakers_, so the window size and the plan don't change between
// windows.
bool FileTranscription::decideSpeakers()
{
    if (separateSpeakers_)
        return true;
    windowSamples_ = limits_.windowSamples;
    if (!plan_.mode.diarize) {
        separateSpeakers_ = false;
        return true;
    }
    // The file's length decides: known beforehand for the files libsndfile reads, else
    // once the decoding passed the limit or ended.
    const std::optional<qint64> length = decodingDone_ ? std::optional<qint64>(decoded_) : expected_;
    if (!length && decoded_ <= limits_.speakerSamples)
        return false;
    // Without a known length, decoded_ has already passed the limit here, so the answer is no.
    separateSpeakers_ = length.value_or(decoded_) <= limits_.speakerSamples;
    if (*separateSpeakers_) {
        // Deepgram's speakers come from one request: the file is one window.
        if (plan_.recognizer == RecognizerKind::deepgramBatch)
            windowSamples_ = limits_.speakerSamples;
        return true;
    }
    // Must happen before recognise() makes the recogniser from this plan. plan_ keeps the user's
    // choice, and finishRecognition() reads separateSpeakers_ beside it.
    recognitionPlan_.mode.diarize = false;
    qCWarning(lcDictation).noquote() << QStringLiteral(
                                            "The file to transcribe is %1 long: its speakers are not separated")
                                            .arg(spokenLength(length.value_or(decoded_)));
    emit notice(DictationAlert{
        QStringLiteral("Speakers are not separated"),
        QStringLiteral("%1 is %2 long: speakers are separated in files of up to %3. It is transcribed without them.")
            .arg(fileName(), spokenLength(length.value_or(decoded_)), spokenLength(limits_.speakerSamples))});
    return true;
}

// The one place where a window starts. It may be called at any time and returns without effect
// when a window is under way, something is still awaited or the file has ended.
void FileTranscription::nextWindow()
{
    if (!alive() || ended_ || windowBusy_ || !words_ || wavPath_.isEmpty())
        return;
    if (!decideSpeakers())
        return;
    // After a failed recognition no further window is sent, but the decoding runs to its end so
    // that output.wav holds the whole file.
    if (recognitionError_) {
        if (decodingDone_)
            finishFile(); // the whole file is kept, without text
        return;
    }
    if (decodingDone_ && nextStart_ >= decoded_) {
        finishRecognition();
        return;
    }
    const qint64 available = decoded_ - nextStart_;
    // A short window is taken only at the end of the file; until then it waits for more audio.
    if (!decodingDone_ && available < windowSamples_)
        return;
    auto window = std::make_shared<Window>();
    window->start = nextStart_;
    window->length = std::min(windowSamples_, available);
    // With windows of 1000 samples, 2500 decoded and a start at 1900, the 600 left make the last
    // window. With a start at 1200, 1300 are left, so 1000 are read and cut, and another window
    // follows.
    const bool last = decodingDone_ && window->length == available;
    // The cut is looked for in the tail of the window: a length of 480000 and a search of 80000
    // start it at 400000. A window shorter than the search is searched from its beginning.
    const size_t searchFrom = size_t(std::max<qint64>(0, window->length - limits_.cutSearchSamples));
    // Set before the worker starts, so that decoding progress arriving meanwhile doesn't start a
    // second window over the same samples.
    windowBusy_ = true;
    runInBackground<std::shared_ptr<Window>>(
        this,
        [window, wav = wavPath_, last, searchFrom] {
            QString error;
            std::optional<std::vector<float>> samples = WavFile::readRange(wav, window->start, window->length, &error);
            if (!samples) {
                window->error = error;
                return window;
            }
            // The last window is kept whole, as nothing follows it that a cut could protect.
            if (!last)
                window->length = qint64(filewindows::quietCut(*samples, searchFrom));
            window->samples = RecordingSamples::adopt(std::move(*samples)).slice(0, size_t(window->length));
            return window;
        },
        [this](std::shared_ptr<Window> w) { windowRead(std::move(w)); });
}

void FileTranscription::windowRead(std::shared_ptr<Window> window)
{
    if (!alive() || ended_)
        return;
    if (window->error) {
        fail(QStringLiteral("Could not read the recording of %1 back from %2: %3")
                 .arg(fileName(), wavPath_, *window->error),
             QStringLiteral("Could not read output.wav back: ") + *window->error);
        return;
    }
    // Moves on by the length up to the cut, not by what was read: of 1000 samples cut at 900, the
    // last 100 are read again as the start of the next window.
    nextStart_ = window->start + window->length;
    if (!trimming_) {
        window->speech = window->samples;
        // Untrimmed, output.wav keeps the file's own timeline, so the window's start is its
        // offset.
        window->offsetSeconds = double(window->start) / double(filewindows::sampleRate);
        window->samples = {};
        recognise(std::move(window));
        return;
    }
    QPointer<FileTranscription> self(this);
    TrimStep::run(this, silenceDetector_, window->samples, [self, window](TrimResult trimmed) {
        if (!self || !self->alive())
            return;
        // A failed run keeps the window's samples: it is no proof of silence.
        window->speech = trimmed.kind == TrimResult::Kind::silence ? RecordingSamples() : trimmed.samples;
        // The untrimmed samples are let go before the recognition, which may take long.
        window->samples = {};
        self->windowTrimmed(window);
    });
}

void FileTranscription::windowTrimmed(std::shared_ptr<Window> window)
{
    if (ended_)
        return;
    // Taken before this window's speech is appended: with 32000 samples held at 16000 a second,
    // its speech begins at 2 seconds, however much silence was removed. A silent window adds
    // nothing, so the next one gets the same offset.
    window->offsetSeconds = double(speechSamples_) / double(filewindows::sampleRate);
    if (window->speech.empty()) {
        windowDone(std::move(window));
        return;
    }
    // The speech is recognised as the speech file holds it, so that output.wav ends as
    // exactly what was recognised.
    runInBackground<std::shared_ptr<Window>>(
        this,
        [writer = speechWriter_, window, from = speechSamples_, path = speechPath_] {
            QString error;
            const qint64 count = qint64(window->speech.size());
            std::optional<std::vector<float>> held;
            if (writer->append(window->speech.span(), &error))
                held = WavFile::readRange(path, from, count, &error);
            window->speech = held ? RecordingSamples::adopt(std::move(*held)) : RecordingSamples();
            if (!held)
                window->error = error;
            return window;
        },
        [this](std::shared_ptr<Window> window) {
            if (!alive() || ended_)
                return;
            if (window->error) {
                fail(QStringLiteral("Could not write the recording of %1 to %2: %3")
                         .arg(fileName(), folder_.value_or(QString()), *window->error),
                     QStringLiteral("Could not write the speech of the file to transcribe: ") + *window->error);
                return;
            }
            // Advanced only after the speech was written and read back, so that it stays equal to
            // the speech file's length; the next offset and the next read both start from it.
            speechSamples_ += qint64(window->speech.size());
            recognise(window);
        });
}

void FileTranscription::recognise(std::shared_ptr<Window> window)
{
    if (window->speech.empty()) {
        windowDone(std::move(window));
        return;
    }
    // Remembered for finishRecognition(), which separates no speakers in a file without speech.
    heardSpeech_ = true;
    // Connected anew for each window and cut when its result comes; a connection left over would
    // count the next window's progress for this one. An engine value of 40 is reported as 0.4 of
    // the window.
    if (recognitionPlan_.recognizer == RecognizerKind::localWhisper)
        engineProgress_ = connect(&Notifications::hub(), &Notifications::activeTranscribeProgressUpdate, this,
                                  [this](const QVariant& value) { report(std::clamp(value.toInt(), 0, 100) / 100.0); });
    // Made at the first window with speech, when decideSpeakers() has settled recognitionPlan_,
    // and used again for the later ones.
    if (!recognizer_)
        recognizer_ = makeRecognizer(recognitionPlan_,
                                     RecognitionEngines{parts_.voiceModels, parts_.cloud, parts_.models, this});
    QPointer<FileTranscription> self(this);
    recognizer_->recognise(
        RecognitionInput{window->speech, *words_, {}}, [self] { return self && self->alive(); },
        [self, window](Result<Transcript, QString> result) {
            if (!self || !self->alive())
                return;
            disconnect(self->engineProgress_);
            if (!result.ok()) {
                self->recognitionFailed(result.error());
                return;
            }
            // Windows are recognised one after another, so they are joined in the order of the
            // file.
            filewindows::appendWindow(self->joined_, result.value(), window->offsetSeconds);
            self->windowDone(window);
        });
}

void FileTranscription::windowDone(std::shared_ptr<Window> window)
{
    if (ended_)
        return;
    recognisedUpTo_ = window->start + window->length;
    // Cleared before nextWindow(), which would otherwise return at once and leave the file
    // standing still.
    windowBusy_ = false;
    report();
    nextWindow();
}

// Does not go through fail(): the recording is worth keeping, so the file still ends in
// recognised, with the error and no text.
void FileTranscription::recognitionFailed(const QString& error)
{
    recognitionError_ = error;
    windowBusy_ = false;
    nextWindow(); // once the decoding ended, the recording is kept without text
}

void FileTranscription::finishRecognition()
{
    // Stays set to the end, so that a late call of nextWindow() cannot finish the recognition
    // twice.
    windowBusy_ = true; // no further window
    // With silence removal the speech replaces output.wav, unless no window held any:
    // then the recording keeps its whole audio.
    struct Final {
        qint64 samples = 0;
        std::optional<QString> error;
        RecordingSamples diarized; // what the speakers are separated from
    };
    const bool diarize
        = separateSpeakers_.value_or(false) && plan_.runsDiarization() && parts_.diarizer && heardSpeech_;
    runInBackground<Final>(
        this,
        [writer = std::exchange(speechWriter_, nullptr), wav = wavPath_, speech = speechPath_, decoded = decoded_,
         diarize]() mutable -> Final {
            Final f{decoded, {}, {}};
            if (writer) {
                const qint64 held = writer->samples();
                writer.reset(); // closed: its header is final
                if (held > 0) {
                    // On POSIX systems std::rename replaces an existing output.wav, where
                    // QFile::rename would refuse to.
                    if (std::rename(QFile::encodeName(speech).constData(), QFile::encodeName(wav).constData()) != 0) {
                        f.error = QString::fromLocal8Bit(std::strerror(errno));
                        return f;
                    }
                    f.samples = held;
                } else {
                    QFile::remove(speech);
                }
            }
            // Read after the replacement, so that the speakers are separated on the same timeline
            // as the transcript's offsets.
            if (diarize)
                f.diarized = RecordingSamples::adopt(readWavSamples(wav));
            return f;
        },
        [this](Final f) {
            if (!alive() || ended_)
                return;
            if (f.error) {
                fail(QStringLiteral("Could not write the recording of %1 to %2: %3")
                         .arg(fileName(), folder_.value_or(QString()), *f.error),
                     QStringLiteral("Could not replace output.wav with the speech: ") + *f.error);
                return;
            }
            finalSamples_ = f.samples;
            // Also the way out when diarization was wanted but no samples could be read: the
            // transcript is kept without speakers.
            if (f.diarized.empty()) {
                finishFile();
                return;
            }
            QPointer<FileTranscription> self(this);
            DiarizeStep::run(this, parts_.diarizer, f.diarized, joined_,
                             [self](Transcript transcript, QList<RecordingSpeaker> speakers) {
                                 if (!self || !self->alive())
                                     return;
                                 self->joined_ = std::move(transcript);
                                 self->separated_ = std::move(speakers);
                                 self->finishFile();
                             });
        });
}

void FileTranscription::finishFile()
{
    if (ended_)
        return;
    // Set before report(), which shows 100 percent only for an ended file.
    ended_ = true;
    RecognisedFile file;
    file.wavPath = wavPath_;
    file.startedAtMs = startedAt_;
    file.error = recognitionError_;
    if (recognitionError_) {
        // The whole audio stays as the recording; the speech written so far goes.
        finalSamples_ = decoded_;
        QThreadPool::globalInstance()->start(
            [writer = std::exchange(speechWriter_, nullptr), speech = speechPath_]() mutable {
                // The writer is closed before its file is removed.
                writer.reset();
                if (!speech.isEmpty())
                    QFile::remove(speech);
            });
    } else {
        file.transcript = joined_;
        file.speakers = separated_;
    }
    file.durationSeconds = double(finalSamples_) / double(filewindows::sampleRate);
    // Multiplied before the division, which drops fractions: 40000 samples at 16000 a second give
    // 2500 ms, where dividing first would give 2000.
    file.wavDurationMs = finalSamples_ * 1000 / filewindows::sampleRate;
    recognisedUpTo_ = decoded_;
    report();
    silenceDetector_.reset(); // the keeper holds it while it keeps the voice model
    emit recognised(file);
}

// Example: of 1,000,000 samples 600,000 are decoded, 200,000 recognised, and the window up to
// 400,000 is half done. Decoding gives 0.05 × 0.6 = 0.03 and recognition 0.95 × 0.3 = 0.285, so 31
// percent is shown.
void FileTranscription::report(double windowFraction)
{
    // The expected length may be missing or too low, so the total is never less than what is
    // already decoded.
    const qint64 total = decodingDone_ ? decoded_ : std::max(expected_.value_or(0), decoded_);
    int percent = 0;
    if (ended_ && !recognitionError_) {
        percent = 100;
    } else if (total > 0) {
        const double windowLength = windowBusy_ ? double(std::max<qint64>(0, nextStart_ - recognisedUpTo_)) : 0.0;
        const double done = decodingShare * double(decoded_) / double(total)
            + (1.0 - decodingShare) * (double(recognisedUpTo_) + windowFraction * windowLength) / double(total);
        percent = std::clamp(int(done * 100.0), 0, 100);
    }
    // A total that grows would make the share fall; the number shown only rises.
    if (percent <= shown_)
        return;
    shown_ = percent;
    emit progress(percent);
}

// Ends the file once; later failures are ignored. ended_ is set before the decoder is stopped, so
// that the end it then reports changes nothing.
void FileTranscription::fail(const QString& message, const QString& logged, bool removeFolder)
{
    if (ended_)
        return;
    ended_ = true;
    if (decoder_)
        decoder_->stop();
    disconnect(engineProgress_);
    if (removeFolder && folder_)
        QThreadPool::globalInstance()->start([folder = *folder_] { QDir(folder).removeRecursively(); });
    emit failed(message, logged);
}

// Ends the work quietly: no signal is sent and the folder stays.
void FileTranscription::drop()
{
    dropped_ = true;
    if (decoder_)
        decoder_->stop();
    disconnect(engineProgress_);
}

void FileTranscription::discard()
{
    drop();
    // folder_ is empty until prepared() has taken the folder; one made before that is removed by
    // MadeFolder.
    if (folder_)
        QThreadPool::globalInstance()->start([folder = *folder_] { QDir(folder).removeRecursively(); });
}
