/*
 * Holds the library's process-wide worker count and seed source. The count is an atomic read on
 * each call, while the seed source is guarded by a mutex.
 */
#include "loftdiarize/Execution.h"

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

namespace loftdiarize {
namespace {
std::atomic<unsigned> configuredWorkers{0};
std::mutex seedMutex;
std::function<uint32_t()>& seedSource()
{
    static std::function<uint32_t()> source;
    return source;
}
} // namespace

unsigned workerCount()
{
    const unsigned configured = configuredWorkers.load();
    if (configured > 0)
        return configured;
    // The standard allows 0 here when the thread count is unknown, hence the fallback to 1.
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

void setWorkerCount(unsigned count)
{
    configuredWorkers.store(count);
}

uint32_t drawSeed()
{
    // Held while the source runs too, so its calls never overlap; a source must not call drawSeed
    // or setSeedSource, which would lock the same mutex again.
    std::lock_guard lock(seedMutex);
    if (seedSource())
        return seedSource()();
    std::random_device device("/dev/urandom");
    return device();
}

void setSeedSource(std::function<uint32_t()> source)
{
    std::lock_guard lock(seedMutex);
    seedSource() = std::move(source);
}

} // namespace loftdiarize
