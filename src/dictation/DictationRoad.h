#pragma once

#include "core/Background.h"
#include "dictation/DictationAlert.h"
#include "dictation/DictationPlan.h"
#include "dictation/DictationPorts.h"
#include "dictation/RecognisedFile.h"
#include "dictation/RecordingWrite.h"
#include "dictation/TrimStep.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class InsertSteps;
class ModeManager;
class ModelManager;
class SettingsManager;
class VoiceModelKeeper;

// How a dictation ended: `complete` with its text inserted, or back to `ready`. Whether
// the text landed in a field is told later, by pasteConfirmed.
struct DictationEnd {
    bool complete = false;
    std::optional<DictationAlert> alert;
    QString errorText; // what the recording window shows of a failed recognition
};

// The road of one dictation after its capture, as one straight sequence over its plan:
// trim → recognise → diarize → clean up → rewrite → insert → record. Each step ends in a
// result or a typed error; the road ends once, in `ended`. Main thread. A dropped road
// runs no further step and inserts nothing.
class DictationRoad : public QObject {
    Q_OBJECT
public:
    // The subsystems and boundaries the steps use; none is owned.
    struct Ports {
        RecorderPort* recorder = nullptr;
        LocalRecognizerPort* localRecognizer = nullptr;
        CloudRecognitionPort* cloud = nullptr;
        ModeManager* modes = nullptr;
        ModelManager* models = nullptr;
        SettingsManager* vocabulary = nullptr; // the vocabulary and the replacements
        ContextPort* context = nullptr;
        InsertionPort* insertion = nullptr;
        LanguageModelPort* languageModels = nullptr; // none: no rewrite
    };
    struct Parts : Ports {
        // The local voice model (loaded for the plan when it is not) and the silence detector.
        VoiceModelKeeper* voiceModels = nullptr;
        std::shared_ptr<DiarizationPort> diarizer;
        std::function<qint64()> clock;
        // The controller's insertions, which outlive the road: the watch of a paste and the
        // restore of the clipboard after it.
        InsertSteps* insertions = nullptr;
    };
    struct Input {
        DictationPlan plan;
        RecordingSamples samples;
        QString wavPath; // output.wav of the recording's folder
        Transcript liveText; // the live socket's results
        QString clipboard, selection; // captured while recording
        bool languageModelUnavailable = false; // its load failed at the start (the user was told)
        // A file recognised in windows: the road goes on from its clean-up.
        std::optional<RecognisedFile> recognised;
    };

    DictationRoad(Parts parts, Input input, QObject* parent);
    ~DictationRoad() override;

    // The longest wait of the paste for the read of the field before it.
    static constexpr int fieldReadBudgetMs = 300;

    void start();
    // Runs no further step; what is under way finishes without effect.
    void drop() { dropped_ = true; }
    // Drops the road and removes its recording from disk off the main thread (a write of
    // it under way ends first): a cancelled dictation leaves nothing behind. removed runs
    // on the main thread with the cause when something stayed.
    void discard(std::function<void(std::optional<QString> error)> removed);

    const std::optional<RecordingMetadata>& record() const { return record_; }
    const std::optional<QString>& folder() const { return folder_; }
    // The write of the recording's files: it outlives the road (a child of its parent) until
    // they are written, and tells what could not be stored.
    RecordingWrite* recordingWrite() const { return write_; }

signals:
    // The recognised text, cleaned once.
    void transcribed(const QString& text);
    // The language model's answer so far.
    void rewriting(const QString& soFar);
    // The final text, about to be inserted.
    void inserting(const QString& text);
    // The desktop tells the inserted text could land nowhere: it stays on the clipboard.
    void leftOnClipboard();
    // The paste was seen to land: the focused field's value changed after it, or its
    // keystroke went to a terminal.
    void pasteConfirmed();
    void ended(const DictationEnd& end);

private:
    void fileRecognised(const RecognisedFile& file);
    void trimmed(TrimResult trimmed);
    void recognise(const QStringList& words);
    void recognised(Result<Transcript, QString> result);
    void cleanUp(const Transcript& recognised, const QList<RecordingSpeaker>& speakers);
    void rewrite(const QString& transcript);
    void insert(const QString& text, const std::optional<QString>& prompt);
    void paste(const QString& text, std::optional<FocusedElement> before);
    // The focused element, read without blocking the main thread; done runs on it.
    void readFocusedElement(std::function<void(std::optional<FocusedElement>)> done);
    void saveRecord();
    void failRecognition(const QString& message);
    void fail(const QString& title, const QString& message);
    void end(DictationEnd end);
    RecordingMetadata buildRecord(const Transcript& transcript, const QString& cleaned) const;
    qint64 now() const;

    Parts parts_;
    Input input_;
    std::shared_ptr<SilenceDetectorPort> silenceDetector_;
    bool dropped_ = false;
    qint64 startedAt_ = 0;
    double durationSeconds_ = 0; // of the audio recognised
    qint64 wavDurationMs_ = 0; // of the output.wav written, 0 until it is or when it was not
    RecordingSamples speech_;
    QPointer<RecordingWrite> write_;
    // The recording's folder, which a discard removes; none when its output.wav is in no
    // recording's folder.
    std::optional<RecordingFolderPath> recording_;
    bool recordSaved_ = false; // handed to the write
    std::optional<RecordingMetadata> record_;
    std::optional<QString> folder_;
};
