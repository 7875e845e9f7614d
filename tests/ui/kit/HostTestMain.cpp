// Main of the host tests: real X11 windows on the session's display (the helper's window
// is embedded into them), and the helper program of this build.
#include "support/TestSupport.h"
#include "ui/kit/HTMLViewHost.h"

#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "these tests need the headless session (scripts/headless-session)\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testsupport::resetUserDefaults();
    HTMLViewHost::setHelperProgram(QStringLiteral(SAYLOFT_HTML_VIEW_BINARY));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
