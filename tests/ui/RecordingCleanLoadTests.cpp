// The recording window's QML module loads and shows every face without a QML warning. Its
// own process: QML builds a type's enumeration table once, at the first lookup, and warns
// then.
#include "UiTestSupport.h"

#include "core/Logging.h"
#include "core/Notifications.h"
#include "ui/kit/Windows.h"
#include "ui/recording/RecordingQml.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(RecordingWindowLoad, EveryFacePrintsNoQmlWarning)
{
    uitest::QmlWarnings warnings;
    {
        auto engine = uitest::makeEngine();
        uitest::RecordingFixture fixture;
        std::unique_ptr<RecordingWindow> window(
            RecordingQml::makeRecordingWindow(*engine, &fixture.controller, QPoint(10, 10)));
        ASSERT_TRUE(window->rootObject()) << "RecordingView did not load";
        uitest::settle();
        for (RecordingState state : {RecordingState::Recording, RecordingState::Processing, RecordingState::Printing,
                                     RecordingState::Complete, RecordingState::Ready}) {
            fixture.dictation.setCurrentState(state);
            uitest::settle();
        }
        emit Notifications::hub().modeChangeShow(true);
        uitest::settle();
        emit Notifications::hub().modeChangeShow(false);
        uitest::settle();
        window->close();
        uitest::settle();
    }
    std::lock_guard lock(warnings.mutex);
    EXPECT_TRUE(warnings.lines.isEmpty()) << warnings.lines.join(QLatin1Char('\n')).toStdString();
}
