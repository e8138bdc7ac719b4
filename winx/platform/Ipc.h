#pragma once
// Objects shared between the processes of one user.
//
// CNamedMutex stands for a named Win32 mutex: every process (and thread) that
// opens the same name gets the same mutex. It is a lock file in the runtime
// folder ("<name>.lock"), locked with flock. The lock belongs to the open
// file, so a holder that dies releases it with its last descriptor, as a
// Windows mutex of a dead owner is given to the next waiter. Within one
// process the threads exclude each other as well, and the owning thread may
// take the mutex again (recursion), as on Windows.
//
// Waiting polls the lock until the time-out, against the real monotonic
// clock (like every wait of Sync.h): a test that stops the program's clock
// must not make a wait hang. Waits are meant to be short and bounded.
// Wait and Release may be called from any thread; Open and Close must not run
// while other threads use the object.

#include "platform/Error.h"
#include "platform/String.h"
#include "platform/Sync.h"  // WAIT_OBJECT_0, ERROR_NOT_OWNER
#include "platform/Types.h"

#include <atomic>
#include <mutex>

namespace winx {

class CNamedMutex {
public:
    CNamedMutex() = default;
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Creates or opens the mutex of this name (not owned). '\' and '/' in the
    // name cannot make it leave the runtime folder. False, with the last
    // error set, when the name is empty or the lock file cannot be opened. An
    // open mutex is closed first.
    bool Open(const CString& name);
    // Releases the mutex when this object holds it, then closes it.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // WAIT_OBJECT_0 when the calling thread now owns the mutex (again, when it
    // already did), WAIT_TIMEOUT when it could not be had in time, WAIT_FAILED
    // with the last error set when the mutex is not open or the lock fails.
    DWORD Wait(DWORD milliseconds);
    // Gives up one level of ownership; the mutex is free when the owner has
    // released it as often as it took it. FALSE with ERROR_NOT_OWNER when
    // the calling thread does not own it.
    bool Release();

    // The lock file of a name (in the runtime folder); empty when there is
    // no usable runtime folder.
    static CString LockFilePath(const CString& name);

private:
    int m_fd = -1;
    // Threads of this process take this first, then the file lock.
    std::timed_mutex m_threadLock;
    std::atomic<DWORD> m_ownerThread{0};
    unsigned m_depth = 0;  // touched only by the owner
};

}  // namespace winx
