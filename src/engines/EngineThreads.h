#pragma once

// Thread counts of the local engines. A stored count of 0 (the default) means the
// automatic rule; whisper.cpp, llama.cpp and ONNX Runtime each run their own OpenMP
// workers, so running all three at full width at once is slower than a few threads each.
namespace EngineThreads {

// min(16, processors - processors / 10 - busy), at least 1. busy is what other processes hold
// at the call: ggml's workers wait for each other spinning, so a pool wider than the processors
// left free collapses (with two other processes busy, whisper ran three times slower at 14
// threads of 15 than at 13). Alone, whisper gains up to every processor: on 4 and 8 processors
// one thread less took 15 to 18 % longer, and inside the dictation (its engine calls on a thread
// of their own) 4 threads of 4 were faster than 3. From ten processors on, one in ten stays with
// the program's own threads and with what starts after the count was read.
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
