#pragma once
// Waiting for another thread's state in tests: poll until the condition
// holds or a generous limit passes, and let the test assert the result.

#include <chrono>
#include <thread>

namespace coretest {

template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20))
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

}  // namespace coretest
