/*
 * Runs callables on background threads that share one queue. enqueue() puts a packaged call into
 * tasks_ and wakes one worker; workerLoop() takes it out and runs it. queueMutex_ guards both
 * tasks_ and stop_, so a task cannot be queued once shutdown() has set the flag.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

namespace loftdiarize {

// A fixed set of workers taking tasks from one FIFO queue; results and failures come back
// through futures. The destructor runs every queued task before it joins the workers.
class ThreadPool {
public:
    explicit ThreadPool(size_t workerCount)
    {
        if (workerCount == 0)
            workerCount = 1;
        workers_.reserve(workerCount);
        try {
            for (size_t i = 0; i < workerCount; ++i)
                workers_.emplace_back([this] { workerLoop(); });
        } catch (...) {
            // Threads already started must be joined here: the destructor does not run for a
            // half-built object, and destroying a joinable std::thread ends the program.
            shutdown();
            throw;
        }
    }

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    ~ThreadPool() { shutdown(); }

    size_t size() const { return workers_.size(); }

    template <typename F, typename... Args>
    auto enqueue(F&& f, Args&&... args) -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>>
    {
        using R = std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>;
        // std::function needs a copyable callable and std::packaged_task can only be moved, so the
        // queued lambda holds it through a shared pointer.
        auto task = std::make_shared<std::packaged_task<R()>>(
            [fn = std::forward<F>(f), ... bound = std::forward<Args>(args)]() mutable { return fn(bound...); });
        std::future<R> result = task->get_future();
        {
            std::unique_lock lock(queueMutex_);
            if (stop_)
                throw std::runtime_error("enqueue on stopped ThreadPool");
            tasks_.emplace_back([task] { (*task)(); });
        }
        condition_.notify_one();
        return result;
    }

private:
    void workerLoop()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(queueMutex_);
                condition_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
                // A stop alone does not end a worker; the queue must be empty too.
                if (stop_ && tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Runs with the lock released, so other threads can queue and take tasks meanwhile. An
            // exception from the callable goes into its future and does not end the worker.
            task();
        }
    }

    void shutdown()
    {
        {
            std::unique_lock lock(queueMutex_);
            stop_ = true;
        }
        condition_.notify_all();
        for (std::thread& worker : workers_)
            if (worker.joinable())
                worker.join();
    }

    std::vector<std::thread> workers_;
    std::deque<std::function<void()>> tasks_;
    std::mutex queueMutex_;
    std::condition_variable condition_;
    bool stop_ = false;
};

} // namespace loftdiarize
