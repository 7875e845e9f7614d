#include "core/Logging.h"

#include <gtest/gtest.h>

namespace {

struct CapturingLog : SystemLog {
    std::vector<std::pair<Type, QString>> lines;
    void write(Type type, const QString& message) override { lines.emplace_back(type, message); }
};

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override { Logging::install(); }
    void TearDown() override
    {
        Logging::setSink({});
        Logging::setLogLevel(Logging::LogLevel::info);
        SystemLog::install(nullptr);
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

TEST_F(LoggingTest, HandlerWritesLevelCategoryAndTextToStandardErrorAndSystemLog)
{
    CapturingLog sys;
    SystemLog::install(&sys);
    testing::internal::CaptureStderr();
    qCCritical(lcAudio).noquote() << "device" << 2 << "lost";
    qCInfo(lcModels).noquote() << "listed";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[sayloft] error sayloft.audio: device 2 lost\n[sayloft] info sayloft.models: listed\n");
    ASSERT_EQ(sys.lines.size(), 2u);
    EXPECT_EQ(sys.lines[0].first, SystemLog::Type::error);
    EXPECT_EQ(sys.lines[0].second, "sayloft.audio: device 2 lost");
    EXPECT_EQ(sys.lines[1].first, SystemLog::Type::info);
}

TEST_F(LoggingTest, LevelNames)
{
    EXPECT_FALSE(Logging::levelFromRaw(0));
    EXPECT_FALSE(Logging::levelFromRaw(5));
    EXPECT_EQ(Logging::levelFromRaw(3), Logging::LogLevel::error);
    EXPECT_EQ(Logging::levelFromName(" Debug "), Logging::LogLevel::debug);
    EXPECT_FALSE(Logging::levelFromName("loud"));
}

} // namespace
