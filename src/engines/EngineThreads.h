#pragma once

// Thread counts of the local engines. A stored count of 0 (the default) means the
// automatic rule; whisper.cpp, llama.cpp and ONNX Runtime each run their own OpenMP
// workers, so running all three at full width at once is slower than a few threads each.
namespace EngineThreads {

// min(16, processors - 1 - busy), at least 1. whisper's encoder and llama's decoding both gain up
// to every processor of an idle machine (4, 8 and 15 processors measured), but ggml's workers
// wait for each other spinning, so a pool wider than the processors left free collapses:
// whisper ran six times slower with one worker too many, and three times slower at full width
// while the program's own main thread woke every 5 ms. One processor stays with the program
// (its windows, the capture); busy is what other processes hold at the call.
int automaticCount(int processorCount, int busyProcessors);

// The automatic rule on this machine, now.
int automaticCount();

// The processor count the system reports.
int processorCount();

// whisperThreadCount, or the automatic rule.
int whisperThreads();

// llamaThreadCount, or the given rule's result when unset.
int llamaThreads(int automatic);

// llamaThreadCount, or the automatic rule.
int llamaThreads();

} // namespace EngineThreads
