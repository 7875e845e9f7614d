/*
 * Follows a message from Qt's category macros through the installed handler: the level decides
 * whether it passes, control characters are escaped, and it ends up at a sink, on standard error
 * and, for warnings and failures, in the system log. It also checks that reportError reaches
 * whichever report client is installed. Handler, sink, level and client are shared by the whole
 * process, so the fixtures put them back after a test.
 */
#include "core/CrashReporter.h"
#include "support/FakeSystemLog.h"
#include "core/Logging.h"

#include <gtest/gtest.h>

namespace {

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override { Logging::install(); }
    void TearDown() override
    {
        // A test's sink refers to its local variables, so it must be gone before the next message
        // is logged.
        Logging::setSink({});
        Logging::setLogLevel(Logging::LogLevel::info);
    }
};

TEST_F(LoggingTest, LevelSettingFiltersEveryCategory)
{
    std::vector<Logging::Message> got;
    Logging::setSink([&](const Logging::Message& m) { got.push_back(m); });
    struct Row {
        Logging::LogLevel level;
        int expected; // of debug, info, warning, critical
    } rows[] = {{Logging::LogLevel::debug, 4},
                {Logging::LogLevel::info, 3},
                {Logging::LogLevel::error, 2},
                {Logging::LogLevel::none, 0}};
    // The error level still lets warnings through: of the four messages it keeps the warning and
    // the critical one, while info drops just the debug line and none drops even the critical one.
    for (const Row& row : rows) {
        got.clear();
        Logging::setLogLevel(row.level);
        qCDebug(lcAudio) << "d";
        qCInfo(lcEngines) << "i";
        qCWarning(lcModes) << "w";
        qCCritical(lcHistory) << "c";
        EXPECT_EQ(int(got.size()), row.expected) << int(row.level);
    }
}

TEST_F(LoggingTest, HandlerWritesEveryLineToStandardErrorAndWarningsAndFailuresToSystemLog)
{
    FakeSystemLog sys;
    testing::internal::CaptureStderr();
    qCCritical(lcAudio).noquote() << "device" << 2 << "lost";
    qCInfo(lcModels).noquote() << "listed";
    qCWarning(lcModes).noquote() << "kept a copy";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[sayloft] error sayloft.audio: device 2 lost\n[sayloft] info sayloft.models: listed\n"
              "[sayloft] warning sayloft.modes: kept a copy\n");
    const auto lines = sys.lines();
    // The info line is missing here although it reached standard error; critical messages arrive
    // under the type error.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].type, SystemLog::Type::error);
    EXPECT_EQ(lines[0].text, "sayloft.audio: device 2 lost");
    EXPECT_EQ(lines[1].type, SystemLog::Type::warning);
    EXPECT_EQ(lines[1].text, "sayloft.modes: kept a copy");
}

// Control characters of a message (a NUL of a link, an escape sequence, a line break that
// would forge a line of its own) reach neither standard error nor the system log as they
// are: each message is one line of printable text.
TEST_F(LoggingTest, ControlCharactersAreWrittenAsEscapes)
{
    FakeSystemLog sys;
    testing::internal::CaptureStderr();
    // Covers the different forms of escape: carriage return, line feed and tab get their short
    // names, other ASCII controls two hex digits, and U+0085, a control character beyond ASCII,
    // four.
    const QString junk
        = QStringLiteral("key") + QChar(0) + QStringLiteral("x\x1b[31m\r\nERROR: forged\t\x7f") + QChar(0x85);
    // Without noquote, QDebug would itself quote and escape the QString, and the test would no
    // longer show what the handler does.
    qCWarning(lcApp).noquote() << junk;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[sayloft] warning sayloft.app: key\\x00x\\x1b[31m\\r\\nERROR: forged\\t\\x7f\\u0085\n");
    const auto lines = sys.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].text, "sayloft.app: key\\x00x\\x1b[31m\\r\\nERROR: forged\\t\\x7f\\u0085");
}

// At debug level the lines that carry user content reach standard error, never the system log.
TEST_F(LoggingTest, DebugRunKeepsUserContentOutOfSystemLog)
{
    const QStringList content{"Found selected text: my bank PIN is 4711",
                              "Using prompt string Dear Anna,",
                              "Input: the transcript of a private call",
                              "Deeplink url: sayloft://mode?key=x",
                              "Clipboard text: hunter2",
                              "Answer: https://intranet.example/secret"};
    for (const auto level : {Logging::LogLevel::debug, Logging::LogLevel::info, Logging::LogLevel::error}) {
        // A new log for each level, so that the count of two below starts from nothing.
        FakeSystemLog sys;
        Logging::setLogLevel(level);
        testing::internal::CaptureStderr();
        for (const QString& line : content)
            qCDebug(lcDictation).noquote() << line;
        qCInfo(lcDictation).noquote() << "Pasting";
        qCWarning(lcContext).noquote() << "No frontmost application";
        qCCritical(lcEngines).noquote() << "Failure in stream response";
        const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());

        for (const QString& line : content) {
            EXPECT_FALSE(sys.received(line)) << line.toStdString();
            // Checked in both directions: the content must appear at debug level and must be
            // absent at info and error.
            EXPECT_EQ(err.contains(line), level == Logging::LogLevel::debug) << line.toStdString();
        }
        const auto lines = sys.lines();
        // The same two lines at all three levels: "Pasting" is only info and stays out, and the
        // warning passes even at the error level.
        ASSERT_EQ(lines.size(), 2) << int(level);
        EXPECT_EQ(lines[0].type, SystemLog::Type::warning);
        EXPECT_EQ(lines[0].text, "sayloft.context: No frontmost application");
        EXPECT_EQ(lines[1].type, SystemLog::Type::error);
        EXPECT_EQ(lines[1].text, "sayloft.engines: Failure in stream response");
    }
    {
        // At level none not even a critical message reaches the system log.
        FakeSystemLog sys;
        Logging::setLogLevel(Logging::LogLevel::none);
        qCWarning(lcContext).noquote() << "No frontmost application";
        qCCritical(lcEngines).noquote() << "Failure in stream response";
        EXPECT_TRUE(sys.lines().isEmpty());
    }
}

class ErrorReportingTest : public LoggingTest {
protected:
    void TearDown() override
    {
        // Stops the standard client, or whichever is installed, before the logging state is reset.
        CrashReporter::current().stop();
        LoggingTest::TearDown();
    }
};

// reportError hands failures to the installed report client, not to the standard one.
TEST_F(ErrorReportingTest, ReportsGoToAnInstalledClient)
{
    CrashReporter own;
    QStringList captured;
    QObject::connect(&own, &CrashReporter::captured, [&](const QString& error) { captured.append(error); });
    own.start(QUrl());
    CrashReporter::install(&own);
    reportError("to the installed client");
    // The client is a local object, so it has to be uninstalled before the test returns, or the
    // process would keep a dangling pointer.
    CrashReporter::install(nullptr);
    reportError("after it was removed");
    own.stop();
    // The second error is missing although this client was still started and connected when it was
    // reported.
    EXPECT_EQ(captured, QStringList{"to the installed client"});
    EXPECT_FALSE(CrashReporter::current().isStarted());
}

TEST_F(LoggingTest, LevelNames)
{
    // Raw numbers outside the levels give no value instead of the nearest level; names are matched
    // without regard to case or surrounding spaces.
    EXPECT_FALSE(Logging::levelFromRaw(0));
    EXPECT_FALSE(Logging::levelFromRaw(5));
    EXPECT_EQ(Logging::levelFromRaw(3), Logging::LogLevel::error);
    EXPECT_EQ(Logging::levelFromName(" Debug "), Logging::LogLevel::debug);
    EXPECT_FALSE(Logging::levelFromName("loud"));
}

} // namespace
