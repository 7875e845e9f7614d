/*
 * Checks a count of the processors that other work keeps busy: the kernel's number of running
 * tasks less this process's own running threads. The text parsing is tested first on literal
 * lines, then the subtraction on a made-up proc folder, and last the whole on the live machine.
 * That last test shares the machine with unrelated work, so it compares readings and uses bounds
 * instead of exact counts.
 */
#include "platform/system/RunQueueLoad.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <limits>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Creates missing parent folders, so that paths such as task/100/stat work. A failed ASSERT_TRUE
// returns from this helper only: the calling test goes on.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(RunQueueLoad, ParsesTheKernelsCounts)
{
    EXPECT_EQ(RunQueueLoad::runningTasks("cpu  1 2 3\nprocs_running 7\nprocs_blocked 0\n"), 7);
    // A missing count and an unreadable one both give -1, which no real count can be.
    EXPECT_EQ(RunQueueLoad::runningTasks("cpu  1 2 3\n"), -1);
    EXPECT_EQ(RunQueueLoad::runningTasks("procs_running x\n"), -1);

    // The state is the field after the last closing parenthesis: in the third line, stopping at
    // the first one would read R where the state is S.
    const std::pair<const char*, bool> tasks[] = {
        {"4242 (sayloft) R 1 2 3", true},
        {"4242 (sayloft) S 1 2 3", false},
        {"4243 (a (b) R) S 1 2", false}, // the name may hold ") R"
        {"4244 (ggml)", false}, // cut short
        {"", false},
    };
    for (auto [text, running] : tasks)
        EXPECT_EQ(RunQueueLoad::isRunning(text), running) << text;
}

// A /proc/stat of eight running tasks, three of them this process's own threads.
TEST(RunQueueLoad, OwnThreadsAreNotOtherWork)
{
    testsupport::TempFolder proc;
    writeFile(proc.path() + "/stat", "cpu  1 2 3\nprocs_running 8\n");
    // Tasks 100, 101 and 103 are in state R, while S and D do not count, so 8 - 3 = 5 is expected.
    const char* states[] = {"R", "R", "S", "R", "D"};
    for (int i = 0; i < 5; ++i)
        writeFile(proc.path() + QStringLiteral("/task/%1/stat").arg(100 + i),
                  QStringLiteral("%1 (t) %2 1 2").arg(100 + i).arg(states[i]).toUtf8());
    EXPECT_EQ(RunQueueLoad(proc.path() + "/stat", proc.path() + "/task").busyProcessors(), 5);
    // Without a total the result is 0, not a negative number, although the task folder still lists
    // three running threads.
    EXPECT_EQ(RunQueueLoad(proc.path() + "/missing", proc.path() + "/task").busyProcessors(), 0);
}

TEST(RunQueueLoad, CountsOtherProcessesThatHoldAProcessorButNotOwnSpinningThreads)
{
    // Four threads of this process spin: they are not counted. Other work on a shared
    // machine comes and goes between two readings, so the least rise of a few tries counts.
    int leastRise = std::numeric_limits<int>::max();
    // One rise below 4 settles the question and ends the loop: readings of 1 and then 2 give a
    // rise of 1.
    for (int attempt = 0; attempt < 5 && leastRise >= 4; ++attempt) {
        const int before = RunQueueLoad().busyProcessors();
        std::atomic<bool> stop{false};
        std::vector<std::thread> spinners;
        for (int i = 0; i < 4; ++i)
            spinners.emplace_back([&stop] {
                // Relaxed order is enough, since the flag guards no other data.
                while (!stop.load(std::memory_order_relaxed)) { }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const int withOwn = RunQueueLoad().busyProcessors();
        // Set before the joins, which would otherwise wait forever.
        stop = true;
        for (std::thread& t : spinners)
            t.join();
        leastRise = std::min(leastRise, withOwn - before);
    }

    // Two other processes spin: they are.
    std::vector<std::unique_ptr<QProcess>> busy;
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<QProcess>();
        // The loop uses shell built-ins only, so each child stays one task that is ready to run.
        p->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        ASSERT_TRUE(p->waitForStarted());
        busy.push_back(std::move(p));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int withOthers = RunQueueLoad().busyProcessors();
    for (auto& p : busy) {
        // The loops have no end of their own, so the children are killed once the reading is
        // taken.
        p->kill();
        p->waitForFinished();
    }

    EXPECT_GE(withOthers, 2);
    EXPECT_LT(leastRise, 4) << "four spinning threads of this process were counted as other work";
}

} // namespace
