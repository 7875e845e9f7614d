#pragma once

#include "dictation/DictationPorts.h"
#include "dictation/DictationRoad.h"
#include "dictation/RecordingState.h"
#include "dictation/SpeakerLines.h"
#include "dictation/TranscribeProgress.h"
#include "dictation/DictationPlan.h"

#include <QObject>

class ModeManager;
class ModelManager;
class SettingsManager;
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <memory>

// The dictation controller: the observable state of one dictation (state, progress,
// result, live text) and its capture (start, stop, cancel, live sockets, the speaker
// stream); after the capture the dictation's road runs the steps. Main-thread object;
// published fields change only on the main thread.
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
    const std::optional<QString>& loadedModel() const { return loadedModel_; }
    // The clipboard text and the selection captured for the language model while recording
    // (as the mode asks).
    const QString& capturedClipboard() const { return capturedClipboard_; }
    const QString& capturedSelection() const { return capturedSelection_; }
    // The clipboard changed: taken while recording when the mode reads the clipboard.
    void clipboardChanged(const QString& text);
    // What the current dictation does: taken at its start, taken anew whenever the active
    // mode changes while it records and once more at the stop (planChanged follows each).
    const DictationPlan& plan() const { return plan_; }

    // Sets the state on the main queue.
    void updateState(RecordingState state);
    void setResultText(const QString& text);
    void reset();

    // Whether the active mode's voice model is loaded (before a dictation takes its plan).
    bool isModelLoaded();
    // Makes the active mode's voice model ready; done gets an error text on failure.
    void loadModel(std::function<void(std::optional<QString> error)> done);
    void scheduleModelUnloadTimer();

    // Loads the active mode's local language model; a failure is told once (alertRequested)
    // and the dictation then inserts nothing. done runs in every case.
    void prepareLanguageModel(std::function<void()> done);
    void startRecording(std::function<void(std::optional<QString> error)> done);
    void stopRecording();
    void cancelRecording(std::function<void()> done = {});
    bool needsCancelConfirmation() const;
    // Drops the result of a dictation that is being processed: nothing is inserted.
    void discardProcessing();

    void transcribeFile(const QString& path);
    // The microphone loss of this dictation, told to the user once it has been processed.
    std::optional<QString> takeCaptureLoss() { return std::exchange(captureLost_, std::nullopt); }

    // Test hooks.
    std::function<qint64()> clock;
    int liveDiarizationIntervalMs = 10000;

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
    // The road after the capture.
    void runRoad(RecordingSamples samples);
    void dropRoad();
    void roadEnded(const DictationEnd& end);
    bool isModelLoaded(const Model& model) const;
    // The language model of this mode, loaded when it runs here.
    void prepareLanguageModel(const Mode& mode, std::function<void()> done);
    void loadModel(const Model& model, std::function<void(std::optional<QString> error)> done);
    // The local voice model of a road's plan: loaded when it is not; a failed load with an
    // earlier model in place goes on with that one.
    void readyLocalModel(const Model& model, std::function<void(std::optional<QString>)> ready);
    // logged: what the log gets when it differs from the alert's message (user content kept off).
    void fail(const QString& message, const std::optional<QString>& logged = std::nullopt);
    void ensureSilenceDetector();
    void connectRealtime(const QStringList& keywords);
    void closeWebSockets(std::function<void()> finished = {});
    void handleCaptureFailed(const QString& message);
    // The speaker stream of a live mode whose text does not come from a live socket.
    void startRealtimeLoop();
    void stopRealtimeLoop();
    void runRealtimeStep();
    RecordingSamples recentSamples();
    void setPreresult(const QString& text, const QList<Segment>& segments);
    void setCapturedContext(const QString& clipboard, const QString& selection);
    void captureContext();
    void addLiveFinal(const QList<Segment>& segments);
    void renewPlan(bool fromFile);
    void renewPlanAtStop();
    // The active mode changed: a recording takes it at once.
    void activeModeChanged();
    qint64 now() const;
    bool isCurrent(quint64 id) const { return id == dictationId_; }

    std::shared_ptr<DiarizationPort> startedDiarizer() const;

    Ports ports_;
    std::shared_ptr<SilenceDetectorPort> silenceDetector_;
    RecordingState state_ = RecordingState::Initializing;
    QString resultText_;
    bool resultLeftOnClipboard_ = false;
    QString preresultText_;
    QStringList realtimeText_;
    QString errorText_;
    QList<Segment> resultSegments_;
    QList<Segment> preresultSegments_;
    TranscribeProgress progress_;
    QTimer unloadTimer_;
    std::optional<QString> loadedModel_;
    std::unique_ptr<DictationRoad> road_;
    bool languageModelUnavailable_ = false;
    QString preparedLanguageModel_; // the id prepareLanguageModel last readied; empty: none
    QString capturedClipboard_, capturedSelection_;
    std::optional<qint64> recordingStartedAt_;
    quint64 dictationId_ = 0;
    bool stopping_ = false;
    std::optional<QString> captureLost_;
    QTimer realtimeTimer_;
    std::shared_ptr<LiveDiarizationPort> liveStream_;
    size_t liveMicrophoneRead_ = 0, liveSystemRead_ = 0;
    bool liveStepRunning_ = false;
    DictationPlan plan_;
    bool liveSocketOpened_ = false;
    bool planFollowsMode_ = false; // from the recording's start to its stop
    std::shared_ptr<SpeakerLineWriter> speakerLines_;
};
