#pragma once
// Threads: starting them (suspended behind a start gate if asked), their
// waitable handles and exit codes, ids, priorities and names.
//
// Thread ids are the kernel's (gettid), the numbers that ps, top and gdb
// show, so a logged "tid=%04x" can be matched with the system's view.

#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <string>

inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Access rights of OpenThread; every handle here has full access.
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD THREAD_SET_INFORMATION = 0x0020;
inline constexpr DWORD THREAD_QUERY_INFORMATION = 0x0040;
inline constexpr DWORD THREAD_QUERY_LIMITED_INFORMATION = 0x0800;
inline constexpr DWORD THREAD_ALL_ACCESS = 0x001FFFFF;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

// Starts a thread running start(parameter); its result is the thread's exit
// code. With CREATE_SUSPENDED the thread exists (its id is known) but waits
// at its start gate until ResumeThread. A stack size of 0 takes the default.
// The handle is signalled when the thread has ended. Closing the last handle
// of a thread that was never resumed ends it without running `start`.
// An exception escaping `start` ends the process, as an unhandled one would
// on Windows: catching belongs to the worker-thread base above this layer.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId);

// Lowers the suspend count and opens the start gate when it reaches 0.
// Returns the previous count (0: the thread was running), or (DWORD)-1 with
// the last error set. A running thread cannot be suspended here, so there is
// no SuspendThread.
DWORD ResumeThread(HANDLE thread);

// STILL_ACTIVE while the thread runs (or waits at its gate), then the value
// its start routine returned.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Refused: a thread cannot be killed safely in this process (its locks,
// heap and C++ state would be left broken). FALSE with ERROR_NOT_SUPPORTED.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);

// A new handle to a thread of this process, null with
// ERROR_INVALID_PARAMETER when no such thread exists. A thread started by
// CreateThread gives a handle to the same object as its own handle; any
// other live thread gives a handle whose state is read from the system.
HANDLE OpenThread(DWORD desiredAccess, BOOL inheritHandle, DWORD threadId);

// A pseudo handle that means "the calling thread" to SetThreadPriority and
// GetThreadPriority; it needs no closing.
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Maps the priority to the thread's nice value (BELOW_NORMAL is +5, LOWEST
// +10, IDLE +19; above normal is negative). The system may refuse a raise to
// an unprivileged process; that is tolerated, the call still succeeds, as a
// priority is only ever a hint here. An unknown priority value fails with
// ERROR_INVALID_PARAMETER.
BOOL SetThreadPriority(HANDLE thread, int priority);
// The priority that the thread's present nice value stands for, or
// THREAD_PRIORITY_ERROR_RETURN with the last error set.
int GetThreadPriority(HANDLE thread);

namespace winx {

// The calling thread's name. The full name is kept for the log; the system
// (ps, top, gdb) gets SystemThreadName of it.
void SetCurrentThreadName(const CString& name);
// The name last set on the calling thread; empty when none was set.
CString GetCurrentThreadName();
// The name the system gets: the UTF-8 form cut to at most 15 bytes at a
// character boundary (the kernel keeps no more).
std::string SystemThreadName(const CString& name);

}  // namespace winx
