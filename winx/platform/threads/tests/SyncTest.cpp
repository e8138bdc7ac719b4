#include "platform/Handle.h"
#include "platform/Sync.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

HANDLE NewEvent(bool manualReset, bool signalled = false)
{
    return CreateEventW(nullptr, manualReset, signalled, nullptr);
}

// Runs `body` on a real thread and waits for it to end.
template <class Body>
void OnOtherThread(Body body)
{
    std::thread(body).join();
}

}  // namespace

TEST(SyncTest, EventsResetAsTheirKindSays)
{
    struct Case {
        bool manualReset;
        bool initial;
        DWORD first;
        DWORD second;
    };
    const Case cases[] = {
        {false, true, WAIT_OBJECT_0, WAIT_TIMEOUT},   // auto-reset: one wait takes it
        {true, true, WAIT_OBJECT_0, WAIT_OBJECT_0},   // manual reset: stays signalled
        {false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {true, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        winx::CHandle event(NewEvent(c.manualReset, c.initial));
        ASSERT_NE(static_cast<HANDLE>(event.Get()), nullptr);
        EXPECT_EQ(WaitForSingleObject(event.Get(), 0), c.first) << c.manualReset << c.initial;
        EXPECT_EQ(WaitForSingleObject(event.Get(), 0), c.second) << c.manualReset << c.initial;
    }

    winx::CHandle manual(NewEvent(true));
    ASSERT_TRUE(SetEvent(manual.Get()));
    ASSERT_TRUE(ResetEvent(manual.Get()));
    EXPECT_EQ(WaitForSingleObject(manual.Get(), 0), WAIT_TIMEOUT);
}

TEST(SyncTest, SetEventWakesAWaitOnAnotherThread)
{
    winx::CHandle event(NewEvent(false));
    std::atomic<bool> waiting{false};
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] {
        waiting = true;
        result = WaitForSingleObject(event.Get(), INFINITE);
    });
    while (!waiting)
        std::this_thread::yield();
    ASSERT_TRUE(SetEvent(event.Get()));
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);  // the wake took it
}

TEST(SyncTest, WaitsTimeOutOnTheRealClockEvenWhenTestTimeStands)
{
    winx::CHandle event(NewEvent(true));
    winx::CManualClock manual;
    winx::CClockOverride scope(manual);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 50), WAIT_TIMEOUT);
    const HANDLE both[] = {event.Get(), event.Get()};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 50), WAIT_TIMEOUT);
}

TEST(SyncTest, WaitForAnyTakesTheLowestSignalledObject)
{
    winx::CHandle first(NewEvent(false));
    winx::CHandle second(NewEvent(false));
    winx::CHandle third(NewEvent(false));
    const HANDLE events[] = {first.Get(), second.Get(), third.Get()};

    SetEvent(third.Get());
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);

    SetEvent(second.Get());
    SetEvent(third.Get());
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 50), WAIT_TIMEOUT);
}

TEST(SyncTest, WaitForAllTakesNothingUntilEveryObjectIsSignalled)
{
    winx::CHandle first(NewEvent(false));
    winx::CHandle second(NewEvent(false));
    const HANDLE events[] = {first.Get(), second.Get()};

    SetEvent(first.Get());
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 50), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(first.Get(), 0), WAIT_OBJECT_0);  // still there, untouched

    SetEvent(first.Get());
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] { result = WaitForMultipleObjects(2, events, TRUE, INFINITE); });
    SetEvent(second.Get());
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    // Both auto-reset events were taken together.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
}

TEST(SyncTest, MutexIsRecursiveForItsOwnerAndExclusiveForOthers)
{
    winx::CHandle mutex(CreateMutexW(nullptr, TRUE, nullptr));
    ASSERT_NE(static_cast<HANDLE>(mutex.Get()), nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);  // owner again: count 2

    DWORD othersWait = WAIT_FAILED;
    BOOL othersRelease = TRUE;
    DWORD othersError = 0;
    OnOtherThread([&] {
        othersWait = WaitForSingleObject(mutex.Get(), 0);
        othersRelease = ReleaseMutex(mutex.Get());
        othersError = GetLastError();
    });
    EXPECT_EQ(othersWait, WAIT_TIMEOUT);
    EXPECT_FALSE(othersRelease);
    EXPECT_EQ(othersError, ERROR_NOT_OWNER);

    ASSERT_TRUE(ReleaseMutex(mutex.Get()));
    OnOtherThread([&] { othersWait = WaitForSingleObject(mutex.Get(), 0); });
    EXPECT_EQ(othersWait, WAIT_TIMEOUT);  // one hold left

    ASSERT_TRUE(ReleaseMutex(mutex.Get()));
    EXPECT_FALSE(ReleaseMutex(mutex.Get()));
    OnOtherThread([&] {
        othersWait = WaitForSingleObject(mutex.Get(), 0);
        ReleaseMutex(mutex.Get());
    });
    EXPECT_EQ(othersWait, WAIT_OBJECT_0);
}

TEST(SyncTest, MutexOfAnEndedOwnerIsAbandonedOnce)
{
    winx::CHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    winx::CHandle event(NewEvent(false));
    // Ended while holding it twice; the next taker is told, and owns it once.
    OnOtherThread([&] {
        WaitForSingleObject(mutex.Get(), 0);
        WaitForSingleObject(mutex.Get(), 0);
    });
    const HANDLE objects[] = {event.Get(), mutex.Get()};
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 0), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    EXPECT_FALSE(ReleaseMutex(mutex.Get()));
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
}

TEST(SyncTest, AbandonmentWakesAWaiter)
{
    winx::CHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    winx::CHandle taken(NewEvent(true));
    winx::CHandle finish(NewEvent(true));
    std::thread owner([&] {
        WaitForSingleObject(mutex.Get(), INFINITE);
        SetEvent(taken.Get());
        WaitForSingleObject(finish.Get(), INFINITE);
    });
    ASSERT_EQ(WaitForSingleObject(taken.Get(), INFINITE), WAIT_OBJECT_0);
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] {
        result = WaitForSingleObject(mutex.Get(), INFINITE);
        ReleaseMutex(mutex.Get());
    });
    SetEvent(finish.Get());
    owner.join();
    waiter.join();
    EXPECT_EQ(result, WAIT_ABANDONED);
}

TEST(SyncTest, BadHandlesAndArgumentsFailTheWait)
{
    HANDLE event = NewEvent(true, true);
    ASSERT_TRUE(CloseHandle(event));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(event));

    winx::CHandle live(NewEvent(true, true));
    winx::CHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    EXPECT_FALSE(SetEvent(mutex.Get()));  // not an event
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    const HANDLE twice[] = {live.Get(), live.Get()};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, live.Get());
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(tooMany.size()), tooMany.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SyncTest, NamedObjectsAreRefusedForNow)
{
    SetLastError(0);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"CoralinkEvent"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"CoralinkMutex"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

namespace {

// A waitable object of another facility, plugged into the same waits.
class CLatch final : public winx::CWaitableObject {
public:
    bool IsSignalledFor(DWORD) const override { return m_open; }
    void Open()
    {
        StateLock lock = LockState();
        m_open = true;
        WakeWaiters(lock);
    }

private:
    bool m_open = false;
};

}  // namespace

TEST(SyncTest, OtherFacilitiesPlugTheirObjectsIntoWaits)
{
    auto latch = std::make_shared<CLatch>();
    winx::CHandle handle(winx::CreateHandle(latch));
    winx::CHandle event(NewEvent(false));
    EXPECT_EQ(winx::GetHandleObjectAs<CLatch>(handle.Get()), latch);
    EXPECT_EQ(winx::GetHandleObjectAs<CLatch>(event.Get()), nullptr);

    const HANDLE objects[] = {event.Get(), handle.Get()};
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] { result = WaitForMultipleObjects(2, objects, FALSE, INFINITE); });
    latch->Open();
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForSingleObject(handle.Get(), 0), WAIT_OBJECT_0);  // waiting took nothing
}

TEST(SyncTest, CriticalSectionIsRecursiveAndExcludesOtherThreads)
{
    CCriticalSection section;
    section.Enter();
    section.Enter();
    bool othersTry = true;
    OnOtherThread([&] { othersTry = section.TryEnter(); });
    EXPECT_FALSE(othersTry);
    section.Leave();
    OnOtherThread([&] { othersTry = section.TryEnter(); });
    EXPECT_FALSE(othersTry);
    section.Leave();
    OnOtherThread([&] {
        othersTry = section.TryEnter();
        if (othersTry)
            section.Leave();
    });
    EXPECT_TRUE(othersTry);

    // Real contention: every increment made under the section survives.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CCriticalSectionScope outer(section);
                CCriticalSectionScope inner(section);  // recursion on the same thread
                counter = counter + 1;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

TEST(SyncTest, InterlockedOperationsReturnWhatWindowsReturns)
{
    LONG value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 10), 5);
    EXPECT_EQ(InterlockedExchange(&value, 1), 15);
    EXPECT_EQ(InterlockedCompareExchange(&value, 7, 2), 1);  // no match: unchanged
    EXPECT_EQ(InterlockedCompareExchange(&value, 7, 1), 1);
    EXPECT_EQ(value, 7);

    LONGLONG big = 0x7FFFFFFF;
    EXPECT_EQ(InterlockedIncrement64(&big), 0x80000000LL);

    HANDLE slot = reinterpret_cast<HANDLE>(0x1234);
    EXPECT_EQ(InterlockedExchangePointer(&slot, nullptr), reinterpret_cast<HANDLE>(0x1234));
    EXPECT_EQ(slot, nullptr);

    LONG shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                InterlockedIncrement(&shared);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared, 80000);
}
