// The shown transcription progress as reports arrive: capped targets, one step a tick towards
// the last one (the step rule itself is in TranscriptCleanupTests), never past it, and a
// reset that stops the climb.
#include "dictation/TranscribeProgress.h"

#include "support/TestSupport.h"

#include <QVariant>
#include <gtest/gtest.h>

TEST(TranscribeProgress, ReportedTargetsAreCappedAndTheShownValueClimbsToThemOneTickAtATime)
{
    struct Case {
        const char* name;
        QVariant value;
        int target;
    };
    const Case cases[] = {
        {"a value", QVariant(42), 42},
        {"above 100", QVariant(250), 100},
        {"missing", QVariant(), 0},
        {"not a number", QVariant(QStringLiteral("half")), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscribeProgress progress;
        progress.report(c.value);
        EXPECT_EQ(progress.target(), c.target);
    }

    TranscribeProgress progress;
    std::vector<int> shown;
    QObject::connect(&progress, &TranscribeProgress::shownChanged, [&](int value) { shown.push_back(value); });
    progress.report(QVariant(30));
    progress.report(QVariant(8)); // the last report is the target; one timer serves both
    ASSERT_TRUE(testsupport::waitFor([&] { return progress.shown() == 8; }));
    testsupport::spin(std::chrono::milliseconds(250));
    EXPECT_EQ(progress.shown(), 8) << "never past the target";
    ASSERT_EQ(shown.size(), 8u) << "one step of 1 per tick below a gap of 40";
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], int(i) + 1);

    shown.clear();
    progress.report(QVariant(100));
    ASSERT_TRUE(testsupport::waitFor([&] { return !shown.empty(); }));
    EXPECT_EQ(shown.front(), 12); // 8 + (100 − 8) / 20

    progress.reset();
    EXPECT_EQ(progress.shown(), 0);
    EXPECT_EQ(shown.back(), 0);
    const size_t changes = shown.size();
    testsupport::spin(std::chrono::milliseconds(250));
    EXPECT_EQ(shown.size(), changes) << "a reset stops the climb";
}
