#pragma once
// Waiting in tests for what another thread or process does: poll until a
// condition holds or a generous bound passes, and let the test assert the
// result. Speed is never asserted here; the bound only keeps a broken test
// from hanging.
//
// Threads: any; nothing here keeps state.

#include <chrono>
#include <thread>

namespace coralink::testing {

// How long a test waits for another thread or process before it fails.
inline constexpr auto kBound = std::chrono::seconds(20);

// Polls until the condition holds or `limit` passes; false on time-out.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = kBound)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Gives another thread a chance to do what it must not do (take a lock it
// may not have): the check after it is meaningful whatever the timing.
inline void GiveOtherThreadsAChance()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace coralink::testing
