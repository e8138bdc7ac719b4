#pragma once
// Per-thread slots: each thread keeps an ordered map from key to a value
// with its cleanup. Keys come from a process-wide counter (the first is 1).
//
// A thread's table is made when the thread first touches it and destroyed
// when the thread ends, after running the cleanup of every value in it.
// Tables are per thread and need no lock; the key counter is atomic.

#include <cstdint>

namespace kx::ThreadSlots {

using Cleanup = void (*)(void* value);

// A new key, never given before in this process.
uint32_t newKey();
// Stores a value under the key for the calling thread and returns the value
// it replaces (whose cleanup is not run); null when there was none.
void* set(uint32_t key, void* value, Cleanup cleanup);
// The calling thread's value of the key, or null.
void* get(uint32_t key);
// Where the calling thread keeps the value of the key, or null when it has
// no entry for it.
void** slot(uint32_t key);
// Runs the cleanup of the calling thread's value of the key, if any, and
// removes the entry.
void dispose(uint32_t key);

}  // namespace kx::ThreadSlots
