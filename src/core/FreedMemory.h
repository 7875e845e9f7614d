#pragma once

// Hands the heap pages freed by a large release (an unloaded model, a destroyed window) back to
// the system; glibc keeps freed pages of its arenas mapped otherwise. Runs on the thread pool.
void returnFreedMemory();
