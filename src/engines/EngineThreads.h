#pragma once

// Thread counts of the local engines. A stored count of 0 (the default) means the
// automatic rule; whisper.cpp, llama.cpp and ONNX Runtime each run their own OpenMP
// workers, so running all three at full width at once is slower than a few threads each.
namespace EngineThreads {

// min(8, max(1, processors - 2)): two processors stay free for the rest of the system.
int automaticCount(int processorCount);

// The processor count the system reports.
int processorCount();

// whisperThreadCount, or the automatic rule.
int whisperThreads();

// llamaThreadCount, or the given rule's result when unset.
int llamaThreads(int automatic);

// llamaThreadCount, or the llama rule.
int llamaThreads();

} // namespace EngineThreads
