#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

struct SRunRecord {
    std::atomic<bool> ran{false};
    std::atomic<DWORD> threadId{0};
    DWORD exitCode = 0;
};

DWORD RecordRun(LPVOID parameter)
{
    auto* record = static_cast<SRunRecord*>(parameter);
    record->threadId = GetCurrentThreadId();
    record->ran = true;
    return record->exitCode;
}

DWORD WaitForEvent(LPVOID parameter)
{
    return WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE) == WAIT_OBJECT_0 ? 7 : 99;
}

bool ThreadExists(DWORD threadId)
{
    return access(("/proc/self/task/" + std::to_string(threadId)).c_str(), F_OK) == 0;
}

// Polls until the condition holds; false after five seconds.
template <class Condition>
bool Eventually(Condition condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

}  // namespace

TEST(ThreadTest, SuspendedThreadRunsOnlyOnceResumed)
{
    SRunRecord record;
    record.exitCode = 42;
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, RecordRun, &record, CREATE_SUSPENDED, &threadId);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(threadId, 0u);
    EXPECT_NE(threadId, GetCurrentThreadId());
    EXPECT_TRUE(ThreadExists(threadId));

    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
    DWORD exitCode = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, STILL_ACTIVE);
    EXPECT_FALSE(record.ran);

    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(record.ran);
    EXPECT_EQ(record.threadId, threadId);
    ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 42u);
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(ThreadTest, ThreadIdsAreTheKernelsIds)
{
    // The main thread's id is the process id.
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentProcessId());
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    DWORD seen = 0;
    DWORD expected = 1;
    std::thread([&] {
        seen = GetCurrentThreadId();
        expected = static_cast<DWORD>(gettid());
    }).join();
    EXPECT_EQ(seen, expected);
    EXPECT_NE(seen, GetCurrentThreadId());
}

TEST(ThreadTest, WaitForAllThreadsAndTheirExitCodes)
{
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE threads[3];
    for (HANDLE& thread : threads) {
        thread = CreateThread(nullptr, 64 * 1024, WaitForEvent, start, 0, nullptr);
        ASSERT_NE(thread, nullptr);
    }
    EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, 50), WAIT_TIMEOUT);
    SetEvent(start);
    EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    for (HANDLE thread : threads) {
        DWORD exitCode = 0;
        EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
        EXPECT_EQ(exitCode, 7u);
        CloseHandle(thread);
    }
    CloseHandle(start);
}

TEST(ThreadTest, ClosingAnUnresumedThreadEndsItWithoutRunning)
{
    SRunRecord record;
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, RecordRun, &record, CREATE_SUSPENDED, &threadId);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(CloseHandle(thread));
    EXPECT_TRUE(Eventually([&] { return !ThreadExists(threadId); }));
    EXPECT_FALSE(record.ran);
}

TEST(ThreadTest, OpenThreadGivesAWaitableHandleToAnyThreadOfTheProcess)
{
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD startedId = 0;
    HANDLE started = CreateThread(nullptr, 0, WaitForEvent, go, 0, &startedId);
    ASSERT_NE(started, nullptr);
    HANDLE opened = OpenThread(THREAD_QUERY_INFORMATION | SYNCHRONIZE, FALSE, startedId);
    ASSERT_NE(opened, nullptr);

    std::atomic<DWORD> plainId{0};
    std::thread plain([&] {
        plainId = GetCurrentThreadId();
        WaitForSingleObject(go, INFINITE);
    });
    while (plainId == 0)
        std::this_thread::yield();
    HANDLE openedPlain = OpenThread(THREAD_QUERY_INFORMATION, FALSE, plainId);
    ASSERT_NE(openedPlain, nullptr);
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(openedPlain, &exitCode));
    EXPECT_EQ(exitCode, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(openedPlain, 0), WAIT_TIMEOUT);

    SetEvent(go);
    plain.join();
    EXPECT_EQ(WaitForSingleObject(openedPlain, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(opened, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(opened, &exitCode));
    EXPECT_EQ(exitCode, 7u);

    // Gone threads and the main thread.
    EXPECT_TRUE(Eventually([&] { return OpenThread(THREAD_QUERY_INFORMATION, FALSE, plainId) == nullptr; }));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    HANDLE mainThread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, GetCurrentThreadId());
    EXPECT_NE(mainThread, nullptr);
    for (HANDLE handle : {started, opened, openedPlain, mainThread, go})
        EXPECT_TRUE(CloseHandle(handle));
}

TEST(ThreadTest, TerminateThreadIsRefused)
{
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WaitForEvent, go, 0, nullptr);
    SetLastError(0);
    EXPECT_FALSE(TerminateThread(thread, 1));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(thread, &exitCode);
    EXPECT_EQ(exitCode, 7u);  // it ran to its end
    CloseHandle(thread);
    CloseHandle(go);

    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(ThreadTest, SystemNameIsCutAtACharacterBoundary)
{
    struct Case {
        const char16_t* name;
        const char* system;
    };
    const Case cases[] = {
        {u"CQBThread", "CQBThread"},
        {u"haystackCompactorThread", "haystackCompact"},
        {u"CCloudConfigRequestThread", "CCloudConfigReq"},
        {u"123456789012345", "123456789012345"},
        {u"\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4", "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"},
        {u"Sync\U0001F600\U0001F600\U0001F600", "Sync\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
        {u"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(winx::SystemThreadName(c.name), c.system);
}

TEST(ThreadTest, ThreadKeepsItsFullNameForTheLog)
{
    CString fullName;
    char systemName[32] = {};
    std::thread([&] {
        winx::SetCurrentThreadName(u"haystackCompactorThread");
        fullName = winx::GetCurrentThreadName();
        pthread_getname_np(pthread_self(), systemName, sizeof systemName);
    }).join();
    EXPECT_EQ(fullName, u"haystackCompactorThread");
    EXPECT_STREQ(systemName, "haystackCompact");
    EXPECT_TRUE(winx::GetCurrentThreadName().IsEmpty());  // names are per thread
}

TEST(ThreadTest, PriorityLowersTheThreadOnly)
{
    int before = THREAD_PRIORITY_ERROR_RETURN;
    int after = THREAD_PRIORITY_ERROR_RETURN;
    BOOL set = FALSE;
    std::thread([&] {
        before = GetThreadPriority(GetCurrentThread());
        set = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        after = GetThreadPriority(GetCurrentThread());
    }).join();
    EXPECT_EQ(before, THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(set);
    EXPECT_EQ(after, THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);

    SetLastError(0);
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SetThreadPriority(nullptr, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ThreadTest, PriorityOfAStartedThreadIsSetThroughItsHandle)
{
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WaitForEvent, go, CREATE_SUSPENDED, nullptr);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_LOWEST);
    ResumeThread(thread);
    SetEvent(go);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ERROR_RETURN);  // it has ended
    CloseHandle(thread);
    CloseHandle(go);
}
