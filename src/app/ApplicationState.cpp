#include "app/ApplicationState.h"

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
