/*
 * Each setter ignores a value equal to the stored one and otherwise stores it before emitting, so
 * a slot that reads the property back sees the new value and a two-way binding settles instead of
 * looping.
 */
#include "ui/recording/RecordingWindowState.h"

void RecordingWindowState::setWindowDisplayState(RecordingTypes::DisplayState state)
{
    if (displayState_ == state)
        return;
    displayState_ = state;
    emit displayStateChanged();
}

void RecordingWindowState::setIsMinimized(bool minimized)
{
    if (isMinimized_ == minimized)
        return;
    isMinimized_ = minimized;
    emit isMinimizedChanged();
}

void RecordingWindowState::setActiveClipboardContent(const QString& text)
{
    if (activeClipboardContent_ == text)
        return;
    activeClipboardContent_ = text;
    emit activeClipboardContentChanged();
}

void RecordingWindowState::setActiveSelectionContent(const QString& text)
{
    if (activeSelectionContent_ == text)
        return;
    activeSelectionContent_ = text;
    emit activeSelectionContentChanged();
}
