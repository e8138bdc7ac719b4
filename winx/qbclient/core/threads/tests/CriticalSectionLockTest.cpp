#include "qbclient/core/threads/CriticalSectionLock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

bool OtherThreadCanEnter(CCriticalSection& section)
{
    bool entered = false;
    std::thread other([&] {
        entered = section.TryEnter();
        if (entered)
            section.Leave();
    });
    other.join();
    return entered;
}

TEST(CriticalSectionLockTest, HoldsTheSectionForTheScopeOnly)
{
    CCriticalSection section;
    {
        CCriticalSectionLock lock(section.Get());
        EXPECT_FALSE(OtherThreadCanEnter(section));
        CCriticalSectionLock again(section);  // the owner may enter again
    }
    EXPECT_TRUE(OtherThreadCanEnter(section));
}

}  // namespace
