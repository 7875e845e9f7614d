/*
 * Decides which face the recording window shows and which mode it presents, from the dictation's
 * state, the window's display state and the mode switcher flag. Signals from these sources lead to
 * refreshShownMode and updateViewState, while viewState computes the face afresh on each call.
 * User actions go out through the notification hub or the onToggle and onCancel callbacks.
 * Switcher requests come back from the hub through a queued connection, so the face changes after
 * the caller has returned.
 */
#include "ui/recording/RecordingViewController.h"

#include "models/ModelCatalogue.h"

#include "core/Logging.h"
#include "core/Notifications.h"

#include <QMetaObject>
#include <QTimer>

using RecordingTypes::DisplayState;
using RecordingTypes::RecordingViewState;

bool RecordingViewController::isDictationActive(bool showModeSwitchView, RecordingState state)
{
    if (showModeSwitchView)
        return false;
    return state == RecordingState::Initializing || state == RecordingState::Recording
        || state == RecordingState::Processing;
}

// The order of the tests sets the priority: the mode switcher hides even the cancel question, and
// that question hides the dictation. Recording gives Realtime if the mode has live output,
// otherwise Wave; Initializing and Processing give Wave in both cases.
RecordingViewState RecordingViewController::faceFor(const FaceInputs& in)
{
    if (in.showModeSwitchView)
        return RecordingViewState::ModeSwitch;
    if (in.displayState == DisplayState::CancelRecording)
        return RecordingViewState::Cancel;
    if (isDictationActive(in.showModeSwitchView, in.currentState))
        return in.activeModeRealtimeOutput && in.currentState == RecordingState::Recording
            ? RecordingViewState::Realtime
            : RecordingViewState::Wave;
    if (in.currentState == RecordingState::Ready)
        return RecordingViewState::Ready;
    if (in.currentState == RecordingState::Printing || in.currentState == RecordingState::Complete)
        return RecordingViewState::Print;
    return RecordingViewState::Wave;
}

RecordingViewController::RecordingViewController(WhisperState* dictation, ModeManager* modes,
                                                 RecordingWindowState* appState, KeyboardManager* keyboard,
                                                 LevelMeter* recorder, FrontApplicationViewModel* frontApplication,
                                                 QObject* parent)
    : QObject(parent)
    , modes_(modes)
    , modeList_(modes ? modes->modeList() : nullptr)
    , appState_(appState)
    , keyboard_(keyboard)
    , recorder_(recorder)
    , frontApplication_(frontApplication)
{
    setDictation(dictation);
    connect(appState_, &RecordingWindowState::displayStateChanged, this, &RecordingViewController::updateViewState);
    if (modes_) {
        connect(modes_, &ModeManager::activeModeKeyChanged, this, &RecordingViewController::refreshShownMode);
        connect(modeList_, &ModeListModel::countChanged, this, &RecordingViewController::modeCountChanged);
        // The list reads the manager again after each of these; so does the active mode.
        connect(modeList_, &QAbstractItemModel::modelReset, this, &RecordingViewController::refreshShownMode);
    }
    // Needed besides the call in setDictation, which returns early for a pointer it already holds
    // and would leave the shown mode unfilled.
    refreshShownMode();

    // Applied on the next turn of the event loop.
    QObject::connect(
        &Notifications::hub(), &Notifications::modeChangeShow, this, [this](bool show) { setShowModeSwitchView(show); },
        Qt::QueuedConnection);
    QObject::connect(&Notifications::hub(), &Notifications::recordingStarted, this, [this] { setHtmlViewHeight(0); });
    // Submit is also the mode switcher's key. While the switcher shows, viewState is ModeSwitch,
    // so a submit there is not taken as a yes to cancelling.
    QObject::connect(&Notifications::hub(), &Notifications::actionSubmit, this, [this] {
        if (viewState() == RecordingViewState::Cancel)
            emit Notifications::hub().cancelRecording();
    });
}

void RecordingViewController::setDictation(WhisperState* dictation)
{
    if (dictation == dictation_)
        return;
    // Without this, a replaced controller would go on driving this one through its old
    // connections.
    if (dictation_)
        disconnect(dictation_, nullptr, this, nullptr);
    dictation_ = dictation;
    // Starts from the chunks already present, so that only later ones count as growth.
    chunkCount_ = dictation_ ? int(dictation_->realtimeText().size()) : 0;
    if (dictation_) {
        connect(dictation_, &WhisperState::currentStateChanged, this, [this] {
            // The mode is refreshed first because its realtimeOutput feeds faceFor, and entering
            // Recording can switch from the active mode to the plan's.
            refreshShownMode();
            updateViewState();
        });
        connect(dictation_, &WhisperState::planChanged, this, &RecordingViewController::refreshShownMode);
        // A chunk that arrives tells the live chunk list to follow it.
        connect(dictation_, &WhisperState::realtimeTextChanged, this, [this] {
            const int count = int(dictation_->realtimeText().size());
            // Clearing the text or revising a chunk in place leaves the count equal or lower and
            // sends no update. Going from 2 chunks to 3 sends one.
            const bool grew = count > chunkCount_;
            chunkCount_ = count;
            if (grew)
                emit Notifications::hub().realtimeTextUpdate();
        });
    }
    emit dictationChanged();
    refreshShownMode();
    updateViewState();
}

RecordingState RecordingViewController::dictationState() const
{
    return dictation_ ? dictation_->currentState() : RecordingState::Ready;
}

bool RecordingViewController::showsPlan() const
{
    // The plan is taken once the recording's mode is known; it stays the dictation's until
    // the next start. Until then the active mode is shown.
    const RecordingState state = dictationState();
    // Ready and Initializing are left out because the plan of the previous dictation may still be
    // there.
    return dictation_ && dictation_->hasPlan()
        && (state == RecordingState::Recording || state == RecordingState::Processing
            || state == RecordingState::Printing || state == RecordingState::Complete);
}

namespace {

bool streamsLive(const std::optional<Model>& model)
{
    return model && model->streamsLive();
}

} // namespace

// Takes the mode from the plan or, without one to show, from the mode manager, and works out
// whether its voice model streams live. It runs on many signals, so it announces a change only
// when one of the compared fields differs.
void RecordingViewController::refreshShownMode()
{
    Mode mode;
    bool live = false;
    if (showsPlan()) {
        const DictationPlan& plan = dictation_->plan();
        mode = plan.mode;
        live = streamsLive(plan.voiceModel);
    } else {
        // Built once on the first use and shared by later calls.
        static const ModelCatalogue catalogue;
        mode = modes_ ? modes_->activeMode() : Mode::defaultMode();
        live = streamsLive(catalogue.find(mode.voiceModelID));
    }
    const bool changed = mode.key != shownMode_.key || mode.name != shownMode_.name
        || mode.realtimeOutput != shownMode_.realtimeOutput || mode.voiceModelID != shownMode_.voiceModelID
        || mode.contextFromClipboard != shownMode_.contextFromClipboard
        || mode.contextFromSelection != shownMode_.contextFromSelection || live != shownStreamsLive_;
    // Stored even when nothing compared has changed, so the other fields of the mode stay current
    // too.
    shownMode_ = mode;
    shownStreamsLive_ = live;
    if (!changed)
        return;
    emit plannedModeChanged();
    // A different realtimeOutput can change the face between Wave and Realtime with no change of
    // state.
    updateViewState();
}

void RecordingViewController::setShowModeSwitchView(bool show)
{
    if (show == showModeSwitchView_)
        return;
    showModeSwitchView_ = show;
    emit showModeSwitchViewChanged();
    updateViewState();
}

void RecordingViewController::setHtmlViewHeight(double height)
{
    // qFuzzyCompare does not work against zero, and 0 is the usual reset value here; adding 1 to
    // both sides avoids that.
    if (qFuzzyCompare(height + 1, htmlViewHeight_ + 1))
        return;
    htmlViewHeight_ = height;
    emit htmlViewHeightChanged();
}

RecordingViewState RecordingViewController::viewState() const
{
    return faceFor({showModeSwitchView_, appState_ ? appState_->windowDisplayState() : DisplayState::None,
                    dictationState(), shownMode_.realtimeOutput});
}

bool RecordingViewController::isDictationActive() const
{
    return isDictationActive(showModeSwitchView_, dictationState());
}

// Emits without comparing the old and new face, so listeners must cope with a repeated value.
void RecordingViewController::updateViewState()
{
    // isDictationActive changes with the state even when the face stays.
    emit viewStateChanged();
}

// Sets the flag directly instead of through the hub, so the first face is right without waiting
// for the event loop.
void RecordingViewController::appeared()
{
    setShowModeSwitchView(showChangeMode);
    setHtmlViewHeight(0);
}

void RecordingViewController::handleModeSelection(const QString& key)
{
    // The mode is set before the toggle is scheduled, so a recording started by it finds the new
    // choice.
    if (modes_)
        modes_->setActiveMode(key, true);
    // During Recording a choice only changes the mode, since a toggle there would act on the
    // running recording. In other states the toggle waits for the event loop, and is dropped if
    // this object is destroyed first.
    if (dictation_ && dictationState() != RecordingState::Recording) {
        QTimer::singleShot(0, this, [this] {
            qCDebug(lcUi).noquote() << "Toggle record on mode switch view";
            if (onToggle)
                onToggle();
        });
    }
    emit Notifications::hub().modeChangeShow(false);
}

void RecordingViewController::closeModeSwitcher()
{
    emit Notifications::hub().modeChangeShow(false);
}

void RecordingViewController::answerNo()
{
    // The display state is reset before the signal goes out, so its listeners no longer find the
    // Cancel face.
    if (appState_)
        appState_->setWindowDisplayState(DisplayState::None);
    emit Notifications::hub().continueRecording();
}

void RecordingViewController::answerYes()
{
    emit Notifications::hub().cancelRecording();
}

// Defers the callback so that the input handler asking for it can return first. onToggle is looked
// up when the timer fires, not when this is called.
void RecordingViewController::toggle(const QString& reason)
{
    QTimer::singleShot(0, this, [this, reason] {
        qCDebug(lcUi).noquote() << reason;
        if (onToggle)
            onToggle();
    });
}

// Runs the callback at once, unlike toggle, so the caller must allow for its effects before this
// returns.
void RecordingViewController::cancel()
{
    if (onCancel)
        onCancel();
}

// Goes through the hub, so other listeners hear of it as well; this controller's own flag follows
// on a later turn of the event loop.
void RecordingViewController::showModeChange()
{
    emit Notifications::hub().modeChangeShow(true);
}
