#include "ui/recording/RecordingViewController.h"

#include "app/core/Logging.h"
#include "app/core/Notifications.h"

#include <QMetaObject>
#include <QTimer>

using RecordingTypes::DictationState;
using RecordingTypes::DisplayState;
using RecordingTypes::RecordingViewState;

bool RecordingViewController::isDictationActive(bool showModeSwitchView, DictationState state)
{
    if (showModeSwitchView)
        return false;
    return state == DictationState::Initializing || state == DictationState::Recording || state == DictationState::Processing;
}

RecordingViewState RecordingViewController::faceFor(const FaceInputs& in)
{
    if (in.showModeSwitchView)
        return RecordingViewState::ModeSwitch;
    if (in.displayState == DisplayState::CancelRecording)
        return RecordingViewState::Cancel;
    if (isDictationActive(in.showModeSwitchView, in.currentState))
        return in.activeModeRealtimeOutput && in.currentState == DictationState::Recording ? RecordingViewState::Realtime
                                                                                           : RecordingViewState::Wave;
    if (in.currentState == DictationState::Ready)
        return RecordingViewState::Ready;
    if (in.currentState == DictationState::Printing || in.currentState == DictationState::Complete)
        return RecordingViewState::Print;
    return RecordingViewState::Wave;
}

RecordingViewController::RecordingViewController(DictationViewModel* dictation, ModesViewModel* modes,
                                                 ApplicationStateViewModel* appState, KeyboardViewModel* keyboard,
                                                 RecorderViewModel* recorder, FrontApplicationViewModel* frontApplication,
                                                 QObject* parent)
    : QObject(parent)
    , dictation_(dictation)
    , modes_(modes)
    , appState_(appState)
    , keyboard_(keyboard)
    , recorder_(recorder)
    , frontApplication_(frontApplication)
{
    connect(dictation_, &DictationViewModel::currentStateChanged, this, &RecordingViewController::updateViewState);
    connect(appState_, &ApplicationStateViewModel::displayStateChanged, this, &RecordingViewController::updateViewState);
    connect(modes_, &ModesViewModel::activeModeChanged, this, &RecordingViewController::updateViewState);

    auto& center = NotificationCenter::defaultCenter();
    center.observe(NotificationName::modeChangeShow, this, [this](const QVariant& object) {
        QMetaObject::invokeMethod(this, [this, object] {
            if (object.typeId() == QMetaType::Bool)
                setShowModeSwitchView(object.toBool());
            else
                setShowModeSwitchView(!showModeSwitchView_);
        }, Qt::QueuedConnection);
    });
    center.observe(NotificationName::recordingStarted, this, [this](const QVariant&) { setHtmlViewHeight(0); });
    center.observe(NotificationName::actionSubmit, this, [this](const QVariant&) {
        if (viewState() == RecordingViewState::Cancel)
            postNotification(NotificationName::cancelRecording);
    });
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
    if (qFuzzyCompare(height + 1, htmlViewHeight_ + 1))
        return;
    htmlViewHeight_ = height;
    emit htmlViewHeightChanged();
}

RecordingViewState RecordingViewController::viewState() const
{
    return faceFor({showModeSwitchView_, appState_ ? appState_->displayState() : DisplayState::None,
                    dictation_ ? dictation_->currentState() : DictationState::Ready,
                    modes_ && modes_->activeRealtimeOutput()});
}

bool RecordingViewController::isDictationActive() const
{
    return isDictationActive(showModeSwitchView_, dictation_ ? dictation_->currentState() : DictationState::Ready);
}

void RecordingViewController::updateViewState()
{
    // isDictationActive changes with the state even when the face stays.
    emit viewStateChanged();
}

void RecordingViewController::appeared()
{
    setShowModeSwitchView(showChangeMode);
    setHtmlViewHeight(0);
}

void RecordingViewController::handleModeSelection(const QString& key)
{
    if (modes_)
        modes_->setActiveMode(key, true);
    if (dictation_ && dictation_->currentState() != DictationState::Recording) {
        QTimer::singleShot(0, this, [this] {
            Logging::debug("Toggle record on mode switch view");
            if (onToggle)
                onToggle();
        });
    }
    postNotification(NotificationName::modeChangeShow, false);
}

void RecordingViewController::closeModeSwitcher()
{
    postNotification(NotificationName::modeChangeShow, false);
}

void RecordingViewController::answerNo()
{
    if (appState_)
        appState_->setDisplayState(DisplayState::None);
    postNotification(NotificationName::continueRecording);
}

void RecordingViewController::answerYes()
{
    postNotification(NotificationName::cancelRecording);
}

void RecordingViewController::toggle(const QString& reason)
{
    QTimer::singleShot(0, this, [this, reason] {
        Logging::debug(reason);
        if (onToggle)
            onToggle();
    });
}

void RecordingViewController::cancel()
{
    if (onCancel)
        onCancel();
}

void RecordingViewController::showModeChange()
{
    postNotification(NotificationName::modeChangeShow, true);
}
