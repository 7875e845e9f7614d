// The recording window's QML module loads and shows every face without a QML warning. Its
// own process: QML builds a type's enumeration table once, at the first lookup, and warns
// then.
#include "UiTestSupport.h"

#include "core/Logging.h"
#include "core/Notifications.h"
#include "ui/kit/Windows.h"
#include "ui/recording/RecordingQml.h"

#include "support/TestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <mutex>

using RecordingTypes::DictationState;

namespace {

// Warnings of the QML engine: its own categories, messages that point into a QML file,
// and the type registry's (default category). Qt WebEngine 6.4 registers three of its
// own value types in a way its registry warns about; that is Qt's, not ours.
bool isQmlWarning(const Logging::Message& m)
{
    if (m.type != QtWarningMsg && m.type != QtCriticalMsg)
        return false;
    if (m.text.startsWith(QLatin1String("QWebEngine"))
        && m.text.endsWith(QLatin1String("You should not use it as a QML type.")))
        return false;
    return m.category.startsWith(QLatin1String("qt.qml")) || m.category == QLatin1String("qml")
        || m.category == QLatin1String("js") || m.text.contains(QLatin1String(".qml:"))
        || m.text.contains(QLatin1String("QML")) || m.text.contains(QLatin1String("enum"));
}

struct QmlWarnings {
    std::mutex mutex;
    QStringList lines;
    QmlWarnings()
    {
        Logging::install();
        Logging::setSink([this](const Logging::Message& m) {
            if (isQmlWarning(m)) {
                std::lock_guard lock(mutex);
                lines << m.category + QStringLiteral(": ") + m.text;
            }
        });
    }
    ~QmlWarnings() { Logging::setSink({}); }
};

} // namespace

TEST(RecordingWindowLoad, EveryFacePrintsNoQmlWarning)
{
    QmlWarnings warnings;
    {
        auto engine = uitest::makeEngine();
        uitest::RecordingFixture fixture;
        std::unique_ptr<RecordingWindow> window(
            RecordingQml::makeRecordingWindow(*engine, &fixture.controller, QPoint(10, 10)));
        ASSERT_TRUE(window->rootObject()) << "RecordingView did not load";
        uitest::settle();
        for (DictationState state : {DictationState::Recording, DictationState::Processing, DictationState::Printing,
                                     DictationState::Complete, DictationState::Ready}) {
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
