#pragma once

#include <functional>

// The one thread that runs whisper's and llama's computations, one after another.
//
// ggml's workers are an OpenMP team, and the OpenMP runtime keeps one team for each thread
// that calls it. Calls from the shared pool land on whichever of its threads is free, so a
// second and a third team soon sit beside the first; once the teams together outnumber the
// processors, the runtime stops spinning at its barriers and puts the workers to sleep at
// every step of the graph: a recognition of ten minutes of speech inside the dictation took 1.6
// to 2.2 times as long as the same call alone. One calling thread keeps one team. The thread ends after 30 s without
// work, and its team with it.
namespace ComputeThread {

// Queues work behind what the thread already has.
void run(std::function<void()> work);

} // namespace ComputeThread
