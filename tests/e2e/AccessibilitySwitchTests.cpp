// The session's screen-reader flag as the running program leaves it: on while it runs (the
// programs it reads expose their trees only then), and as it was before once the user
// quits it from the tray.

#include "ProgramAccessibility.h"

#include "platform/accessibility/Accessible.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace e2e;
using testsupport::waitFor;

TEST(AccessibilitySwitch, QuittingGivesTheScreenReaderFlagBackAsTheProgramFoundIt)
{
    AccessibilityService& bus = AccessibilityService::current();
    ASSERT_TRUE(bus.setEnabled(true)); // the user allowed accessibility
    const bool sessionHad = bus.isScreenReaderEnabled();
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "on before the start" : "off before the start");
        ASSERT_TRUE(bus.setScreenReaderEnabled(before));
        ProgramSession session;
        ASSERT_TRUE(session.isValid());
        QProcess* program = session.start({});
        ASSERT_TRUE(session.waitForInstanceSocket()) << qPrintable(session.logs());
        ASSERT_TRUE(waitFor([&] { return bus.isScreenReaderEnabled(); }, 20s))
            << "the running program left the flag off\n"
            << qPrintable(session.logs());
        ASSERT_TRUE(chooseTrayMenuItem(program->processId(), QStringLiteral("Quit")))
            << windowList(program->processId()).toStdString();
        ASSERT_TRUE(program->waitForFinished(30000)) << "the program did not quit\n" << qPrintable(session.logs());
        EXPECT_EQ(program->exitCode(), 0);
        EXPECT_EQ(bus.isScreenReaderEnabled(), before) << qPrintable(session.logs());
    }
    bus.setScreenReaderEnabled(sessionHad);
}
