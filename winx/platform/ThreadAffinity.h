#pragma once
// CThreadAffinity: the thread an object belongs to, recorded when the object
// is built, and QB_ASSERT_OWNER_THREAD, which stops a debug build at the
// first call from another thread.
//
// An object whose header says it is used only on one thread keeps a
// CThreadAffinity member and asserts it at the top of the operations that
// rule covers. Other threads do not call in; they post to the owner (a
// message to its window, a task to its queue).
//
// Ownership: a plain value. Threads: read from any thread; the owner never
// changes.

#include "platform/Thread.h"

#include <cassert>

namespace winx {

class CThreadAffinity {
public:
    CThreadAffinity() : m_owner(GetCurrentThreadId()) {}

    bool IsOwnerThread() const { return GetCurrentThreadId() == m_owner; }
    DWORD GetOwnerThreadId() const { return m_owner; }

private:
    DWORD m_owner;
};

}  // namespace winx

// Debug builds stop at the first call from a thread that does not own the
// object; release builds check nothing.
#define QB_ASSERT_OWNER_THREAD(affinity) \
    assert((affinity).IsOwnerThread() && "used only on the thread that owns it")
