#pragma once

#include "loftdiarize/Execution.h"

#include <cstdint>
#include <memory>
#include <random>

namespace loftdiarizetest {

// Seeds every random source and restores the defaults afterwards.
struct SeededRun {
    explicit SeededRun(uint32_t seed, unsigned workers = 0)
    {
        auto state = std::make_shared<std::mt19937>(seed);
        loftdiarize::setSeedSource([state] { return uint32_t((*state)()); });
        loftdiarize::setWorkerCount(workers);
    }
    ~SeededRun()
    {
        loftdiarize::setSeedSource({});
        loftdiarize::setWorkerCount(0);
    }
};

} // namespace loftdiarizetest
