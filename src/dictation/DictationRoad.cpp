#include "dictation/DictationRoad.h"

#include "core/Logging.h"
#include "core/Notifications.h"
#include "core/Utilities.h"
#include "dictation/DiarizeStep.h"
#include "dictation/InsertStep.h"
#include "dictation/Recognizer.h"
#include "dictation/RecordStep.h"
#include "dictation/RewriteStep.h"
#include "dictation/TranscriptCleanup.h"
#include "dictation/VoiceModelKeeper.h"
#include "models/ModelManager.h"
#include "settings/SettingsManager.h"

#include <QFileInfo>
#include <QPointer>

DictationRoad::DictationRoad(Parts parts, Input input, QObject* parent)
    : QObject(parent)
    , parts_(std::move(parts))
    , input_(std::move(input))
    , write_(new RecordingWrite(parts_.recorder, input_.wavPath, parent ? parent : this))
    , recording_(write_->recording())
{
    // The length of the output.wav written, once it is.
    connect(write_, &RecordingWrite::wavWritten, this, [this](qint64 durationMs) {
        wavDurationMs_ = durationMs;
        if (record_)
            record_->duration = durationMs;
    });
}

DictationRoad::~DictationRoad()
{
    // A road dropped before its record was built writes no record.
    if (write_ && !recordSaved_)
        write_->abandon();
}

qint64 DictationRoad::now() const
{
    return parts_.clock ? parts_.clock() : nowMilliseconds();
}

void DictationRoad::start()
{
    startedAt_ = now();
    if (input_.recognised) {
        fileRecognised(*input_.recognised);
        return;
    }
    if (!input_.plan.silenceRemoval) {
        trimmed(TrimResult{TrimResult::Kind::untrimmed, input_.samples});
        return;
    }
    // Made now when silence removal was switched on after the voice model was loaded.
    silenceDetector_ = parts_.voiceModels->silenceDetector();
    TrimStep::run(this, silenceDetector_, input_.samples, [this](TrimResult result) { trimmed(std::move(result)); });
}

void DictationRoad::fileRecognised(const RecognisedFile& file)
{
    // Its output.wav is written: the transcription took its time from the start.
    startedAt_ = file.startedAtMs;
    durationSeconds_ = file.durationSeconds;
    write_->wavWrittenAlready(file.wavDurationMs);
    if (file.error) {
        failRecognition(*file.error);
        return;
    }
    cleanUp(file.transcript, file.speakers);
}

void DictationRoad::trimmed(TrimResult trimmed)
{
    if (dropped_)
        return;
    // With no speech found the recording keeps its untrimmed audio.
    const bool silent = trimmed.kind == TrimResult::Kind::silence;
    const RecordingSamples written = silent ? input_.samples : trimmed.samples;
    // output.wav is written off the main thread while the samples are recognised, and the
    // road goes on without waiting for it; meta.json waits for it and takes the length of
    // the file written. The samples stay here whether or not the file could be written.
    write_->writeWav(written);
    durationSeconds_ = double(written.size()) / 16000.0;
    speech_ = silent ? RecordingSamples() : trimmed.samples;
    // The recogniser's prompt: the vocabulary, and the names of the front window.
    const QStringList words = parts_.vocabulary->vocabulary();
    if (!input_.plan.mode.contextFromActiveApplication) {
        recognise(words);
        return;
    }
    QPointer<DictationRoad> self(this);
    parts_.context->namesFromFrontWindow([self, words](QStringList names) {
        if (self)
            self->recognise(words + names);
    });
}

void DictationRoad::recognise(const QStringList& words)
{
    if (dropped_)
        return;
    if (speech_.empty()) {
        cleanUp(Transcript{}, {});
        return;
    }
    QPointer<DictationRoad> self(this);
    auto alive = [self] { return self && !self->dropped_; };
    makeRecognizer(input_.plan, RecognitionEngines{parts_.voiceModels, parts_.cloud, parts_.models, this})
        ->recognise(RecognitionInput{speech_, words, input_.liveText}, alive,
                    [self](Result<Transcript, QString> result) {
                        if (self)
                            self->recognised(std::move(result));
                    });
}

void DictationRoad::recognised(Result<Transcript, QString> result)
{
    if (dropped_)
        return;
    if (!result.ok()) {
        failRecognition(result.error());
        return;
    }
    if (!(input_.plan.runsDiarization() && parts_.diarizer)) {
        cleanUp(result.value(), {});
        return;
    }
    DiarizeStep::run(
        this, parts_.diarizer, speech_, result.value(),
        [this](Transcript transcript, QList<RecordingSpeaker> speakers) { cleanUp(transcript, speakers); });
}

RecordingMetadata DictationRoad::buildRecord(const Transcript& transcript, const QString& cleaned) const
{
    return RecordStep::build(input_.plan, transcript, cleaned, now() - startedAt_, wavDurationMs_);
}

void DictationRoad::cleanUp(const Transcript& recognised, const QList<RecordingSpeaker>& speakers)
{
    if (dropped_)
        return;
    folder_ = write_->folder();
    const Transcript transcript = RecordStep::clampToDuration(recognised, durationSeconds_);
    const QString cleaned = postProcessTranscript(transcript.text, input_.plan.mode.literalPunctuation,
                                                  parts_.vocabulary->activeSettings().replacements);
    record_ = buildRecord(transcript, cleaned);
    record_->speakers = speakers; // recognised speaker profiles keep their names
    emit transcribed(cleaned);
    emit Notifications::hub().recordingComplete();
    rewrite(cleaned);
}

void DictationRoad::rewrite(const QString& transcript)
{
    const Mode& mode = input_.plan.mode;
    const bool hasInput
        = !transcript.isEmpty() || (mode.contextFromClipboard && !parts_.insertion->readClipboardText().isEmpty());
    if (!(mode.languageModelEnabled && hasInput && parts_.languageModels)) {
        qCInfo(lcDictation).noquote() << QStringLiteral("Updating state to complete");
        insert(transcript, std::nullopt);
        return;
    }
    if (input_.languageModelUnavailable) {
        // Told when the recording started: the transcript stays in the history and
        // nothing is inserted.
        qCWarning(lcDictation).noquote() << "The language model could not be loaded; nothing is inserted";
        saveRecord();
        end(DictationEnd{});
        return;
    }
    if (!input_.plan.languageModel) {
        saveRecord();
        fail(QStringLiteral("Could not process the transcription"), QStringLiteral("No active mode language model"));
        return;
    }
    QPointer<DictationRoad> self(this);
    RewriteStep::run(
        *parts_.modes, *parts_.languageModels,
        {mode, *input_.plan.languageModel, transcript, input_.clipboard, input_.selection},
        [self] { return self && !self->dropped_; }, [self](const QString& shown) { emit self->rewriting(shown); },
        [self](Result<RewriteStep::Answer, LanguageModelError> answer) {
            if (!answer.ok()) {
                // An error body or a broken connection is never inserted.
                self->saveRecord();
                self->fail(RewriteStep::failureTitle(answer.error().kind), answer.error().message);
                return;
            }
            self->insert(answer.value().text, answer.value().prompt);
        });
}

void DictationRoad::insert(const QString& text, const std::optional<QString>& prompt)
{
    emit inserting(text);
    if (prompt && record_) {
        record_->llmResult = text;
        record_->prompt = *prompt;
    }
    auto finish = [this] {
        saveRecord();
        end(DictationEnd{true, std::nullopt, {}});
    };
    if (text.isEmpty()) {
        finish();
        return;
    }
    qCInfo(lcDictation).noquote() << QStringLiteral("Pasting");
    if (!input_.plan.paste.autoPaste) {
        paste(text, std::nullopt);
        finish();
        return;
    }
    // The field's value before the paste, for the check that follows it. The read goes to
    // the other program off the main thread; the paste waits for it no longer than its
    // budget (a program met for the first time can be slow to answer).
    QPointer<DictationRoad> self(this);
    auto pasted = std::make_shared<bool>(false);
    auto pasteOnce = [self, text, pasted, finish](std::optional<FocusedElement> before) {
        if (!self || self->dropped_ || *pasted)
            return;
        *pasted = true;
        self->paste(text, std::move(before));
        finish();
    };
    readFocusedElement([pasteOnce](std::optional<FocusedElement> element) {
        // No element is no value: the check then sees any field that appears with text.
        pasteOnce(element ? std::move(element) : std::optional<FocusedElement>(FocusedElement{}));
    });
    QTimer::singleShot(fieldReadBudgetMs, this, [pasteOnce] { pasteOnce(std::nullopt); });
}

void DictationRoad::readFocusedElement(std::function<void(std::optional<FocusedElement>)> done)
{
    parts_.context->readFocusedElement(this, std::move(done));
}

void DictationRoad::paste(const QString& text, std::optional<FocusedElement> before)
{
    // The clipboard comes back after the road has ended: the controller's insertions, which
    // outlive it, hold that wait, and the watch of the paste.
    QPointer<DictationRoad> self(this);
    InsertStep::Check check;
    if (input_.plan.paste.autoPaste) {
        check.context = parts_.context;
        if (!before)
            qCInfo(lcDictation).noquote()
                << "The focused field could not be read before the paste: the paste is checked by its text";
        else if (before->isTextInput)
            qCDebug(lcDictation).noquote() << "A text field has the focus; the paste is checked there";
        check.before = std::move(before);
    }
    check.landed = [self] {
        if (self)
            emit self->pasteConfirmed();
    };
    check.leftOnClipboard = [self] {
        if (self)
            emit self->leftOnClipboard();
    };
    parts_.insertions->run(*parts_.insertion, input_.plan.paste, text, std::move(check));
}

void DictationRoad::saveRecord()
{
    if (!record_ || recordSaved_)
        return;
    // Written off the main thread once output.wav is; a failure is told by the write.
    recordSaved_ = true;
    write_->save(*record_);
}

void DictationRoad::discard(std::function<void(std::optional<QString>)> removed)
{
    drop();
    if (write_)
        write_->abandon();
    if (recording_)
        parts_.recorder->discardRecording(*recording_, std::move(removed));
    else if (removed)
        removed(RecordingFolderPath::notARecordingFolder(input_.wavPath));
}

void DictationRoad::failRecognition(const QString& message)
{
    if (dropped_)
        return;
    qCCritical(lcDictation).noquote() << message;
    // The recording stays in the history with an empty result.
    folder_ = write_->folder();
    record_ = buildRecord(Transcript{}, QString());
    saveRecord();
    end(DictationEnd{false, DictationAlert{QStringLiteral("Could not transcribe the recording"), message}, message});
}

void DictationRoad::fail(const QString& title, const QString& message)
{
    end(DictationEnd{false, DictationAlert{title, message}, {}});
}

void DictationRoad::end(DictationEnd end)
{
    if (dropped_)
        return;
    // The ended road stays for its record; the detector goes when the keeper lets it go.
    silenceDetector_.reset();
    emit ended(end);
}
