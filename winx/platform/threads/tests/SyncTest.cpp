#include "platform/Sync.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Owns a handle for the test's scope.
class CHandle {
public:
    explicit CHandle(HANDLE handle) : m_handle(handle) {}
    ~CHandle()
    {
        if (m_handle != nullptr)
            CloseHandle(m_handle);
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    operator HANDLE() const { return m_handle; }

private:
    HANDLE m_handle;
};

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
        CHandle event(NewEvent(c.manualReset, c.initial));
        ASSERT_NE(static_cast<HANDLE>(event), nullptr);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.first) << c.manualReset << c.initial;
        EXPECT_EQ(WaitForSingleObject(event, 0), c.second) << c.manualReset << c.initial;
    }

    CHandle manual(NewEvent(true));
    ASSERT_TRUE(SetEvent(manual));
    ASSERT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
}

TEST(SyncTest, SetEventWakesAWaitOnAnotherThread)
{
    CHandle event(NewEvent(false));
    std::atomic<bool> waiting{false};
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] {
        waiting = true;
        result = WaitForSingleObject(event, INFINITE);
    });
    while (!waiting)
        std::this_thread::yield();
    ASSERT_TRUE(SetEvent(event));
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the wake took it
}

TEST(SyncTest, WaitsTimeOutOnTheRealClockEvenWhenTestTimeStands)
{
    CHandle event(NewEvent(true));
    winx::CManualClock manual;
    winx::CClockOverride scope(manual);
    EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
    const HANDLE both[] = {event, event};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 50), WAIT_TIMEOUT);
}

TEST(SyncTest, WaitForAnyTakesTheLowestSignalledObject)
{
    CHandle first(NewEvent(false));
    CHandle second(NewEvent(false));
    CHandle third(NewEvent(false));
    const HANDLE events[] = {first, second, third};

    SetEvent(third);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);

    SetEvent(second);
    SetEvent(third);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 50), WAIT_TIMEOUT);
}

TEST(SyncTest, WaitForAllTakesNothingUntilEveryObjectIsSignalled)
{
    CHandle first(NewEvent(false));
    CHandle second(NewEvent(false));
    const HANDLE events[] = {first, second};

    SetEvent(first);
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 50), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);  // still there, untouched

    SetEvent(first);
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] { result = WaitForMultipleObjects(2, events, TRUE, INFINITE); });
    SetEvent(second);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    // Both auto-reset events were taken together.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
}

TEST(SyncTest, MutexIsRecursiveForItsOwnerAndExclusiveForOthers)
{
    CHandle mutex(CreateMutexW(nullptr, TRUE, nullptr));
    ASSERT_NE(static_cast<HANDLE>(mutex), nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owner again: count 2

    DWORD othersWait = WAIT_FAILED;
    BOOL othersRelease = TRUE;
    DWORD othersError = 0;
    OnOtherThread([&] {
        othersWait = WaitForSingleObject(mutex, 0);
        othersRelease = ReleaseMutex(mutex);
        othersError = GetLastError();
    });
    EXPECT_EQ(othersWait, WAIT_TIMEOUT);
    EXPECT_FALSE(othersRelease);
    EXPECT_EQ(othersError, ERROR_NOT_OWNER);

    ASSERT_TRUE(ReleaseMutex(mutex));
    OnOtherThread([&] { othersWait = WaitForSingleObject(mutex, 0); });
    EXPECT_EQ(othersWait, WAIT_TIMEOUT);  // one hold left

    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    OnOtherThread([&] {
        othersWait = WaitForSingleObject(mutex, 0);
        ReleaseMutex(mutex);
    });
    EXPECT_EQ(othersWait, WAIT_OBJECT_0);
}

TEST(SyncTest, MutexOfAnEndedOwnerIsAbandonedOnce)
{
    CHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    CHandle event(NewEvent(false));
    // Ended while holding it twice; the next taker is told, and owns it once.
    OnOtherThread([&] {
        WaitForSingleObject(mutex, 0);
        WaitForSingleObject(mutex, 0);
    });
    const HANDLE objects[] = {event, mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 0), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(SyncTest, AbandonmentWakesAWaiter)
{
    CHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    CHandle taken(NewEvent(true));
    CHandle finish(NewEvent(true));
    std::thread owner([&] {
        WaitForSingleObject(mutex, INFINITE);
        SetEvent(taken);
        WaitForSingleObject(finish, INFINITE);
    });
    ASSERT_EQ(WaitForSingleObject(taken, INFINITE), WAIT_OBJECT_0);
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] {
        result = WaitForSingleObject(mutex, INFINITE);
        ReleaseMutex(mutex);
    });
    SetEvent(finish);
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

    CHandle live(NewEvent(true, true));
    CHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    EXPECT_FALSE(SetEvent(mutex));  // not an event
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    const HANDLE twice[] = {live, live};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, live);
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
    CHandle handle(winx::CreateHandle(latch));
    CHandle event(NewEvent(false));
    EXPECT_EQ(winx::GetHandleObjectAs<CLatch>(handle), latch);
    EXPECT_EQ(winx::GetHandleObjectAs<CLatch>(event), nullptr);

    const HANDLE objects[] = {event, handle};
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] { result = WaitForMultipleObjects(2, objects, FALSE, INFINITE); });
    latch->Open();
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);  // waiting took nothing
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
