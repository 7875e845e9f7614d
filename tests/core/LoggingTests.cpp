#include "app/core/Logging.h"

#include <gtest/gtest.h>

namespace {

struct CapturingLog : SystemLog {
    std::vector<std::pair<Type, QString>> lines;
    void write(Type type, const QString& message) override { lines.emplace_back(type, message); }
};

class LoggingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Logging::shared().setLoggingCallback({});
        Logging::shared().setLogLevel(Logging::LogLevel::info);
        SystemLog::install(nullptr);
    }
};

TEST_F(LoggingTest, PrefixSeparatorAndTerminator)
{
    Logging::shared().setLogLevel(Logging::LogLevel::debug);
    testing::internal::CaptureStdout();
    Logging::debugSep({"a", Logging::describe(1)}, "-");
    Logging::debugSep({"b"}, " ", "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[sayloft] a-1\n[sayloft] b");
}

TEST_F(LoggingTest, LevelsFilterMessages)
{
    std::vector<QString> got;
    Logging::shared().setLoggingCallback([&](const QString& s) { got.push_back(s); });
    Logging::shared().setLogLevel(Logging::LogLevel::error);
    Logging::debug("d");
    Logging::info("i");
    Logging::error("e", 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "e 2"); // the callback gets the bare joined text
    Logging::shared().setLogLevel(Logging::LogLevel::none);
    Logging::error("x");
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(LoggingTest, RawLevels)
{
    EXPECT_FALSE(Logging::levelFromRaw(0));
    EXPECT_FALSE(Logging::levelFromRaw(5));
    EXPECT_EQ(Logging::levelFromRaw(3), Logging::LogLevel::error);
}

TEST_F(LoggingTest, LogErrorWritesPrefixedLineAndBareSystemLog)
{
    CapturingLog sys;
    SystemLog::install(&sys);
    Logging::shared().setLogLevel(Logging::LogLevel::none); // logError ignores the level
    testing::internal::CaptureStdout();
    logError("x");
    logInfo("y");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: x\nINFO: y\n");
    ASSERT_EQ(sys.lines.size(), 2u);
    EXPECT_EQ(sys.lines[0].first, SystemLog::Type::error);
    EXPECT_EQ(sys.lines[0].second, "x");
    EXPECT_EQ(sys.lines[1].first, SystemLog::Type::info);
}

} // namespace
