#pragma once

#include <cstdint>
#include <functional>

namespace loftdiarize {

// Worker threads of every pool the library creates: the configured count, or the
// hardware thread count when none is set; never below 1.
unsigned workerCount();
// 0 restores the hardware thread count.
void setWorkerCount(unsigned count);

// A fresh 32-bit seed for the library's random generators (synthetic speakers, k-means
// repair, profile sampling). Drawn from the operating system's random device unless a
// source was installed with setSeedSource (an empty function restores the default).
uint32_t drawSeed();
void setSeedSource(std::function<uint32_t()> source);

} // namespace loftdiarize
