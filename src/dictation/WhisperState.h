#pragma once

#include "dictation/DictationPlan.h"
#include "dictation/DictationPorts.h"
#include "dictation/DictationRoad.h"
#include "dictation/FileTranscription.h"
#include "dictation/InsertStep.h"
#include "dictation/LiveSpeakerStream.h"
#include "dictation/LiveTranscription.h"
#include "dictation/RecordingState.h"
#include "dictation/SpeakerLines.h"
#include "dictation/TranscribeProgress.h"
#include "dictation/VoiceModelKeeper.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <memory>

class ModeManager;
class ModelManager;
class SettingsManager;

// The dictation controller: the observable state of one dictation (state, progress,
// result, live text, its plan and context) and the moves between its phases: the
// recording (start, the moment its mode is known, stop, cancel), then the road after it.
// Main-thread object; published fields change only on the main thread.
class WhisperState : public QObject {
    Q_OBJECT
    Q_PROPERTY(RecordingState currentState READ currentState NOTIFY currentStateChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY resultTextChanged)
    Q_PROPERTY(QString preresultText READ preresultText NOTIFY preresultTextChanged)
    Q_PROPERTY(QStringList realtimeText READ realtimeText NOTIFY realtimeTextChanged)
    Q_PROPERTY(int activeTranscribeProgress READ activeTranscribeProgress NOTIFY activeTranscribeProgressChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // The result was left on the clipboard: no target could be confirmed for it.
    Q_PROPERTY(bool resultLeftOnClipboard READ resultLeftOnClipboard NOTIFY resultLeftOnClipboardChanged)
public:
    struct Ports : DictationRoad::Ports {
        LiveSocketPort* microphoneSocket = nullptr;
        LiveSocketPort* systemSocket = nullptr;
        // Creates the silence detector (none when the voice-activity model cannot load).
        std::function<std::shared_ptr<SilenceDetectorPort>()> makeSilenceDetector;
        // The diarization engine once it has started; none before (and without its models).
        std::function<std::shared_ptr<DiarizationPort>()> diarizer;
        // Where the live speaker stream's turns are written; standard output when none.
        std::shared_ptr<SpeakerLineWriter> speakerLines;
    };

    // How a recording's mode is known: at its start (the active mode), or later, when
    // fixMode is called (once the front program has answered, or its budget has passed).
    enum class ModeChoice { atStart, later };

    explicit WhisperState(Ports ports, QObject* parent = nullptr);
    ~WhisperState() override;

    RecordingState currentState() const { return state_; }
    const QString& resultText() const { return resultText_; }
    bool resultLeftOnClipboard() const { return resultLeftOnClipboard_; }
    const QString& preresultText() const { return preresultText_; }
    // The live final results of this recording, one chunk each.
    const QStringList& realtimeText() const { return realtimeText_; }
    const QList<Segment>& resultTextSegments() const { return resultSegments_; }
    int activeTranscribeProgress() const { return progress_.shown(); }
    const QString& errorText() const { return errorText_; }
    // The record of the last dictation (none until its road has made one).
    const std::optional<RecordingMetadata>& activeRecordingMetadata() const;
    const std::optional<QString>& activeRecordingFolderPath() const;
    // The clipboard text and the selection the dictation's mode takes for the language
    // model, as they were when the recording started (a copy made while it records
    // replaces the clipboard's).
    const QString& capturedClipboard() const { return capturedClipboard_; }
    const QString& capturedSelection() const { return capturedSelection_; }
    // The clipboard changed: taken while recording when the mode reads the clipboard.
    void clipboardChanged(const QString& text);
    // What the current dictation does: taken once its mode is known, again whenever the
    // user makes another mode active while it records, and at the stop (planChanged
    // follows each). hasPlan: the plan is the current dictation's.
    const DictationPlan& plan() const { return plan_; }
    bool hasPlan() const { return modeFixed_; }

    // The local voice model and the silence detector, shared with the dictations that wait.
    VoiceModelKeeper& voiceModels() { return voiceModels_; }
    LiveSpeakerStream& liveSpeakers() { return liveSpeakers_; }

    // Sets the state on the main queue.
    void updateState(RecordingState state);
    void setResultText(const QString& text);
    void reset();

    // Loads the mode's local language model; a failure is told once (alertRequested) and
    // the dictation then inserts nothing. done runs in every case.
    void prepareLanguageModel(const Mode& mode, std::function<void()> done);
    // Starts the microphone; done gets an error text on failure. The clipboard and the
    // selection are read now, for the mode to take what it asks for once it is known.
    void startRecording(std::function<void(std::optional<QString> error)> done,
                        ModeChoice choice = ModeChoice::atStart);
    // The recording's mode is known: the active mode. What depends on it (the plan, the
    // context taken, the system audio, ducking, the live transcription) is fixed here,
    // once per recording; a call before the recording has started takes effect at its
    // start, and a stop before any call fixes the mode then.
    void fixMode();
    void stopRecording();
    // From the start until the stop or cancel (whatever the published state shows yet).
    bool isRecording() const { return recording_ || starting_; }
    void cancelRecording(std::function<void()> done = {});
    bool needsCancelConfirmation() const;
    // Drops the result of a dictation that is being processed: nothing is inserted.
    void discardProcessing();

    void transcribeFile(const QString& path);
    // The microphone loss of this dictation, told to the user once it has been processed.
    std::optional<QString> takeCaptureLoss() { return std::exchange(captureLost_, std::nullopt); }

    // Test hook.
    std::function<qint64()> clock;

signals:
    void currentStateChanged();
    void planChanged();
    void resultTextChanged();
    void resultLeftOnClipboardChanged();
    void preresultTextChanged();
    void realtimeTextChanged();
    void activeTranscribeProgressChanged();
    void errorTextChanged();
    void capturedContextChanged();
    // The dictation ended: `complete` with its text inserted, or `ready` with at most one
    // alert. Not for a discarded one.
    void dictationEnded(const DictationEnd& end);
    // The focused field took the inserted text.
    void pasteConfirmed();
    // A failure the user is told of outside a dictation's end.
    void alertRequested(const QString& title, const QString& message);
    // The local voice model and the silence detector were released after their idle time.
    void voiceModelUnloaded();

private:
    // The plan from the active mode, its models and the stored settings, in one place.
    void takePlan();
    // What the fixed mode asks of the recording.
    void applyMode();
    // The context the fixed mode takes, of what was read at the start.
    void applyContext();
    void startLiveTranscription();
    // The road after the capture, or after a file's recognition.
    void runRoad(RecordingSamples samples, std::optional<RecognisedFile> recognised = std::nullopt);
    DictationRoad::Parts roadParts();
    void dropRoad();
    void dropFile();
    // A road or a file's transcription runs.
    bool processing() const { return roadRunning_ || file_; }
    void roadEnded(const DictationEnd& end);
    // logged: what the log gets when it differs from the alert's message (user content kept off).
    void fail(const QString& message, const std::optional<QString>& logged = std::nullopt);
    // A cancelled recording's folder could not be removed.
    void removalFailed(const std::optional<QString>& error);
    void handleCaptureFailed(const QString& message);
    void voiceModelLoadFinished(bool ok);
    void setPreresult(const QString& text, const QList<Segment>& segments);
    void setCapturedContext(const QString& clipboard, const QString& selection);
    void addLiveFinal(const QList<Segment>& segments);
    // The user made another mode active: a recording whose mode is fixed takes it at once.
    void activeModeChanged();
    qint64 now() const;
    bool isCurrent(quint64 id) const { return id == dictationId_; }

    Ports ports_;
    VoiceModelKeeper voiceModels_;
    InsertSteps insertions_; // outlives the roads: a paste is watched and the clipboard restored after the end
    LiveTranscription live_;
    LiveSpeakerStream liveSpeakers_;
    RecordingState state_ = RecordingState::Initializing;
    QString resultText_;
    bool resultLeftOnClipboard_ = false;
    QString preresultText_;
    QStringList realtimeText_;
    QString errorText_;
    QList<Segment> resultSegments_;
    QList<Segment> preresultSegments_;
    TranscribeProgress progress_;
    std::unique_ptr<DictationRoad> road_;
    std::unique_ptr<FileTranscription> file_; // decodes and recognises a file before its road
    bool roadRunning_ = false;
    bool languageModelUnavailable_ = false;
    QString preparedLanguageModel_; // the id prepareLanguageModel last readied; empty: none
    QString capturedClipboard_, capturedSelection_;
    // What was read at the start, for the mode to take: the recent clipboard text (or a
    // copy made since) and the selection (none until the front program answered).
    QString startClipboard_;
    std::optional<QString> startSelection_;
    bool takesClipboard_ = false, takesSelection_ = false; // as the fixed mode asks
    std::optional<qint64> recordingStartedAt_;
    quint64 dictationId_ = 0;
    bool starting_ = false; // the recorder's start has not answered yet
    bool recording_ = false; // from the start's success until the stop or cancel
    bool stopping_ = false;
    bool modeFixed_ = false; // the plan is this dictation's
    bool fixAtStart_ = false; // fixMode came before the recorder had started
    bool liveStarted_ = false; // this recording opened the live transcription
    bool fromFile_ = false;
    std::optional<QString> captureLost_;
    DictationPlan plan_;
};
