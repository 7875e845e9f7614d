#pragma once

#include "context/KeyboardManager.h"
#include "dictation/WhisperState.h"
#include "modes/Mode.h"
#include "modes/ModeListModel.h"
#include "modes/ModeManager.h"
#include "ui/recording/RecordingForeign.h"
#include "ui/recording/RecordingTypes.h"
#include "ui/recording/RecordingViewModels.h"
#include "ui/recording/RecordingWindowState.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The recording window's root: chooses the face, keeps the mode-switcher flag and the
// measured HTML height, answers the cancel question and the mode choice, and observes
// modeChangeShow, recordingStarted and (in the cancel face) actionSubmit. The views bind
// to the mode manager and its mode list directly; this object adds only what is derived
// from them (the shown mode's fields, the face). The shown mode is the dictation's plan
// from the moment its mode is known until the next dictation (a mode chosen meanwhile
// does not change what the window shows for it), and the active mode until then.
class RecordingViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application with the window's sources")
    Q_PROPERTY(WhisperState* dictation READ dictation NOTIFY dictationChanged)
    Q_PROPERTY(ModeManager* modes READ modes CONSTANT)
    Q_PROPERTY(ModeListModel* modeList READ modeList CONSTANT)
    Q_PROPERTY(int modeCount READ modeCount NOTIFY modeCountChanged)
    Q_PROPERTY(QString plannedModeName READ plannedModeName NOTIFY plannedModeChanged)
    Q_PROPERTY(bool plannedRealtimeOutput READ plannedRealtimeOutput NOTIFY plannedModeChanged)
    Q_PROPERTY(QString plannedVoiceModelID READ plannedVoiceModelID NOTIFY plannedModeChanged)
    // The shown voice model streams its text while the recording runs.
    Q_PROPERTY(bool plannedVoiceModelStreamsLive READ plannedVoiceModelStreamsLive NOTIFY plannedModeChanged)
    Q_PROPERTY(bool plannedContextFromClipboard READ plannedContextFromClipboard NOTIFY plannedModeChanged)
    Q_PROPERTY(bool plannedContextFromSelection READ plannedContextFromSelection NOTIFY plannedModeChanged)
    Q_PROPERTY(bool isLoftModeActive READ isLoftModeActive NOTIFY plannedModeChanged)
    Q_PROPERTY(RecordingWindowState* applicationState READ applicationState CONSTANT)
    Q_PROPERTY(KeyboardManager* keyboard READ keyboard CONSTANT)
    Q_PROPERTY(LevelMeter* recorder READ recorder CONSTANT)
    Q_PROPERTY(FrontApplicationViewModel* frontApplication READ frontApplication CONSTANT)
    Q_PROPERTY(
        bool showModeSwitchView READ showModeSwitchView WRITE setShowModeSwitchView NOTIFY showModeSwitchViewChanged)
    Q_PROPERTY(double htmlViewHeight READ htmlViewHeight WRITE setHtmlViewHeight NOTIFY htmlViewHeightChanged)
    Q_PROPERTY(RecordingTypes::RecordingViewState viewState READ viewState NOTIFY viewStateChanged)
    Q_PROPERTY(bool isDictationActive READ isDictationActive NOTIFY viewStateChanged)
public:
    struct FaceInputs {
        bool showModeSwitchView = false;
        RecordingTypes::DisplayState displayState = RecordingTypes::DisplayState::None;
        RecordingState currentState = RecordingState::Ready;
        bool activeModeRealtimeOutput = false;
    };
    static RecordingTypes::RecordingViewState faceFor(const FaceInputs& inputs);
    static bool isDictationActive(bool showModeSwitchView, RecordingState state);

    RecordingViewController(WhisperState* dictation, ModeManager* modes, RecordingWindowState* appState,
                            KeyboardManager* keyboard, LevelMeter* recorder,
                            FrontApplicationViewModel* frontApplication, QObject* parent = nullptr);

    // Supplied by the application core: starts or stops a recording; cancels it.
    std::function<void()> onToggle;
    std::function<void()> onCancel;
    // The window opens on the mode switcher (the change-mode shortcut opened it).
    bool showChangeMode = false;

    WhisperState* dictation() const { return dictation_; }
    // The dictation controller exists only after launch: it is bound then.
    void setDictation(WhisperState* dictation);
    RecordingState dictationState() const;
    ModeManager* modes() const { return modes_; }
    ModeListModel* modeList() const { return modeList_; }
    int modeCount() const { return modeList_ ? modeList_->count() : 0; }
    // The dictation's planned mode, or the active mode as the manager gives it (the
    // default mode when none is stored) while no dictation has a plan.
    const Mode& plannedMode() const { return shownMode_; }
    QString plannedModeName() const { return shownMode_.name; }
    bool plannedRealtimeOutput() const { return shownMode_.realtimeOutput; }
    QString plannedVoiceModelID() const { return shownMode_.voiceModelID; }
    bool plannedVoiceModelStreamsLive() const { return shownStreamsLive_; }
    bool plannedContextFromClipboard() const { return shownMode_.contextFromClipboard; }
    bool plannedContextFromSelection() const { return shownMode_.contextFromSelection; }
    bool isLoftModeActive() const { return shownMode_.key == ModeManager::loftModeKey(); }
    // Whether the shown mode is the dictation's plan.
    bool showsPlan() const;
    RecordingWindowState* applicationState() const { return appState_; }
    KeyboardManager* keyboard() const { return keyboard_; }
    LevelMeter* recorder() const { return recorder_; }
    FrontApplicationViewModel* frontApplication() const { return frontApplication_; }

    bool showModeSwitchView() const { return showModeSwitchView_; }
    void setShowModeSwitchView(bool show);
    double htmlViewHeight() const { return htmlViewHeight_; }
    void setHtmlViewHeight(double height);
    RecordingTypes::RecordingViewState viewState() const;
    bool isDictationActive() const;

    // The view came on screen.
    Q_INVOKABLE void appeared();
    // A mode was chosen in the switcher.
    Q_INVOKABLE void handleModeSelection(const QString& key);
    // The switcher's close action.
    Q_INVOKABLE void closeModeSwitcher();
    // The cancel question's buttons.
    Q_INVOKABLE void answerNo();
    Q_INVOKABLE void answerYes();
    // The bottom bar's buttons.
    Q_INVOKABLE void toggle(const QString& reason);
    Q_INVOKABLE void cancel();
    // The bottom bar's mode key cap.
    Q_INVOKABLE void showModeChange();

signals:
    void showModeSwitchViewChanged();
    void htmlViewHeightChanged();
    void viewStateChanged();
    void modeCountChanged();
    void dictationChanged();
    void plannedModeChanged();

private:
    void updateViewState();
    void refreshShownMode();

    QPointer<WhisperState> dictation_;
    QPointer<ModeManager> modes_;
    QPointer<ModeListModel> modeList_;
    Mode shownMode_ = Mode::defaultMode();
    bool shownStreamsLive_ = false;
    QPointer<RecordingWindowState> appState_;
    QPointer<KeyboardManager> keyboard_;
    QPointer<LevelMeter> recorder_;
    QPointer<FrontApplicationViewModel> frontApplication_;
    bool showModeSwitchView_ = false;
    double htmlViewHeight_ = 0;
    int chunkCount_ = 0; // live chunks seen so far
};
