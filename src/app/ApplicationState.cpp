#include "app/ApplicationState.h"

namespace sayloft::app {

ApplicationState::ApplicationState(QObject* parent)
    : QObject(parent)
{
}

void ApplicationState::setDisplayState(std::optional<DisplayState> state)
{
    displayState_ = state;
    emit displayStateChanged();
}

void ApplicationState::setIsMinimized(bool minimized)
{
    isMinimized_ = minimized;
    emit isMinimizedChanged();
}

} // namespace sayloft::app
