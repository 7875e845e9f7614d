/*
 * Translates between the optional display state the application uses and the window face kept by
 * the base class, so there is one stored value and no copy to keep in step; an absent state and
 * None stand for each other.
 */
#include "app/ApplicationState.h"

namespace sayloft::app {

using WindowFace = RecordingTypes::DisplayState;

ApplicationState::ApplicationState(QObject* parent)
    : RecordingWindowState(parent)
{
}

std::optional<ApplicationState::DisplayState> ApplicationState::displayState() const
{
    switch (windowDisplayState()) {
    case WindowFace::ModeSwitch: return DisplayState::modeSwitch;
    case WindowFace::CancelRecording: return DisplayState::cancelRecording;
    case WindowFace::None: break;
    }
    return std::nullopt;
}

void ApplicationState::setDisplayState(std::optional<DisplayState> state)
{
    // Tested first because the other branch dereferences the optional.
    if (!state)
        setWindowDisplayState(WindowFace::None);
    else
        setWindowDisplayState(*state == DisplayState::modeSwitch ? WindowFace::ModeSwitch
                                                                 : WindowFace::CancelRecording);
}

} // namespace sayloft::app
