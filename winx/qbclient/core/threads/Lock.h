#pragma once
// CLock: the program's recursive reader/writer lock, and its scope guards.
//
// It guards the item store, the note database, the blob stores and several
// controllers, whose users mostly read. A thread may take the lock again
// while it holds it (holds are counted per thread), a reader may become a
// writer (its shared holds are given up around the exclusive hold and given
// back afterwards), and waiting writers go before new readers.
//
// Every unlock must balance a lock taken by the same thread. A wait that
// fails (a mutex abandoned by a thread that ended while holding it) leaves
// the lock's state unknown: that is fatal, reported with the holders and
// ending the process.

#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Sync.h"

#include <atomic>
#include <map>

class CLock {
public:
    CLock();
    // The lock must not be held any more.
    ~CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

    // True when this call gave the thread its first hold; false when it only
    // counted a further shared hold, or the thread holds the lock
    // exclusively (nothing is counted then).
    bool LockRead();
    // True when the thread's last shared hold went; false while shared holds
    // remain, or when the thread holds the lock exclusively (nothing changes).
    bool UnlockRead();
    // True when the exclusive hold was taken; false when the thread already
    // held it exclusively (the hold is counted). A thread with shared holds
    // gives them up while it waits and gets them back at its last
    // UnlockWrite; another writer that was already waiting may go first.
    bool LockWrite();
    // True when the last exclusive hold went; false while holds remain.
    bool UnlockWrite();

    // `exclusive`: the thread has exclusive holds; otherwise: shared holds.
    bool IsHeldBy(DWORD threadId, bool exclusive) const;
    // The thread has any hold.
    bool IsHeld(DWORD threadId) const;

    // The holders in ascending thread-id order, "*" marking exclusive
    // holders: "1a2c, *2b00".
    CString GetHoldersText() const;

private:
    struct Holds {
        DWORD shared = 0;
        DWORD exclusive = 0;
    };

    void WaitForWriters() const;
    // Waits for one of the lock's objects; anything but WAIT_OBJECT_0 is fatal.
    void Block(HANDLE object, const char16_t* objectName) const;
    [[noreturn]] void Fail(DWORD waitResult, const char16_t* objectName) const;
    void AddHold(DWORD threadId, bool exclusive);

    winx::CHandle m_writersMutex;
    winx::CHandle m_readersMutex;
    winx::CHandle m_noReadsEvent;  // manual reset; signalled while nobody reads
    std::atomic<LONG> m_pendingUpgrades{0};
    LONG m_readerCount = 0;    // under readersMutex
    LONG m_writerDepth = 0;    // under writersMutex
    std::atomic<DWORD> m_upgradingThread{0};
    LONG m_savedSharedCount = -1;  // under writersMutex
    const DWORD m_waitTimeout = INFINITE;
    std::map<DWORD, Holds> m_holds;     // under m_tableSection
    mutable CCriticalSection m_tableSection;
};

// Holds a CLock shared for the lifetime of the scope, or until Unlock (a
// transaction gives up its read hold before its commit takes the write lock).
class CSharedLockGuard {
public:
    explicit CSharedLockGuard(CLock* lock) : m_lock(lock) { m_lock->LockRead(); }
    explicit CSharedLockGuard(CLock& lock) : CSharedLockGuard(&lock) {}
    ~CSharedLockGuard() { Unlock(); }
    CSharedLockGuard(const CSharedLockGuard&) = delete;
    CSharedLockGuard& operator=(const CSharedLockGuard&) = delete;
    void Unlock()
    {
        if (m_lock)
            m_lock->UnlockRead();
        m_lock = nullptr;
    }

private:
    CLock* m_lock;
};

// Holds a CLock exclusively for the lifetime of the scope.
class CExclusiveLockGuard {
public:
    explicit CExclusiveLockGuard(CLock* lock) : m_lock(lock) { m_lock->LockWrite(); }
    explicit CExclusiveLockGuard(CLock& lock) : CExclusiveLockGuard(&lock) {}
    ~CExclusiveLockGuard() { m_lock->UnlockWrite(); }
    CExclusiveLockGuard(const CExclusiveLockGuard&) = delete;
    CExclusiveLockGuard& operator=(const CExclusiveLockGuard&) = delete;

private:
    CLock* m_lock;
};
