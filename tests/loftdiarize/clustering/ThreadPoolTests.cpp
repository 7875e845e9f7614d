/*
 * Checks the thread pool through the futures that enqueue returns, which carry back a task's
 * result or its exception. Where tasks write to shared state, an atomic or a mutex guards it, and
 * closing the pool's scope serves as the join before the totals are read.
 */
#include "loftdiarize/clustering/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using loftdiarize::ThreadPool;

TEST(ThreadPool, DestructorRunsEveryQueuedTaskBeforeReturning)
{
    std::atomic<int> done{0};
    std::vector<std::future<int>> futures;
    {
        // Each task sleeps 200 microseconds, so 50 tasks on two workers need at least 5 ms and
        // many are still queued when the scope ends.
        ThreadPool pool(2);
        for (int i = 0; i < 50; ++i)
            futures.push_back(pool.enqueue(
                [&done](int v) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    ++done;
                    return v * 2;
                },
                i));
    }
    EXPECT_EQ(done.load(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(futures[size_t(i)].get(), i * 2);
}

TEST(ThreadPool, FailingTaskReachesItsFutureAndOthersStillRun)
{
    ThreadPool pool(3);
    auto bad = pool.enqueue([]() -> int { throw std::runtime_error("broken task"); });
    auto good = pool.enqueue([] { return 7; });
    EXPECT_EQ(good.get(), 7);
    try {
        bad.get();
        FAIL() << "expected the task's exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "broken task");
    }
}

TEST(ThreadPool, OneWorkerRunsTasksInOrderAndArgumentsAreCopied)
{
    std::vector<int> order;
    std::mutex m;
    int value = 1;
    std::future<int> seen;
    {
        ThreadPool pool(1);
        for (int id : {1, 2, 3})
            pool.enqueue(
                [&](int v) {
                    std::lock_guard l(m);
                    order.push_back(v);
                },
                id);
        seen = pool.enqueue([](int v) { return v; }, value);
        // Changed after enqueue but possibly before the task runs; the expected 1 holds only if
        // the argument was copied at the call.
        value = 99;
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(seen.get(), 1);
}

TEST(ThreadPool, ZeroWorkersStillRunsTasks)
{
    ThreadPool pool(0);
    // A request for 0 workers is raised to 1; otherwise get() below would block forever.
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool.enqueue([] { return 5; }).get(), 5);
}
