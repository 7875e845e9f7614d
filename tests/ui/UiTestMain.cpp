// Main of the interface tests: the same offscreen application and in-memory settings as
// the shared test main, and the HTML view's helper program of this build.
#include "support/TestSupport.h"
#include "ui/kit/HTMLViewHost.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testsupport::resetUserDefaults();
    HTMLViewHost::setHelperProgram(QStringLiteral(SAYLOFT_HTML_VIEW_BINARY));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
