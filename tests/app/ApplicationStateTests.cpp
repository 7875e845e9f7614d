/*
 * Checks which setters of the application state emit a signal: two fields change silently, then
 * the display state and the minimized flag each report exactly once.
 */
#include "app/ApplicationState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sayloft::app;

TEST(ApplicationState, OnlyPublishedFieldsNotify)
{
    ApplicationState state;
    QSignalSpy display(&state, &ApplicationState::displayStateChanged);
    QSignalSpy minimized(&state, &ApplicationState::isMinimizedChanged);
    state.setActiveClipboardContent("x");
    state.setIsModeChangeShown(true);
    EXPECT_EQ(display.count() + minimized.count(), 0);
    EXPECT_EQ(state.displayStateValue(), 0);
    // The number is pinned too: the state starts at 0 and cancelRecording reads back as 2.
    state.setDisplayState(ApplicationState::DisplayState::cancelRecording);
    EXPECT_EQ(state.displayStateValue(), 2);
    state.setIsMinimized(true);
    EXPECT_EQ(display.count(), 1);
    EXPECT_EQ(minimized.count(), 1);
}
