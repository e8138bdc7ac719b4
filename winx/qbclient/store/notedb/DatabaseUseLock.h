#pragma once
// CDatabaseUseLock: tells other openers of a note database file that it is
// in use. Unlike Windows, Linux deletes and renames files that are open, so
// whoever is about to delete or move a database file first takes this lock
// exclusively and stops when it cannot.
//
// The lock is a byte-range lock on a file of the runtime folder named after
// the database's path, never on the database file itself: closing any other
// descriptor of the database file would drop SQLite's own locks. Every open
// of a note database holds it shared for as long as it is open; the locks
// of open file descriptions conflict between threads and processes alike.

#include "platform/Handle.h"
#include "platform/String.h"

class CDatabaseUseLock {
public:
    CDatabaseUseLock() = default;
    CDatabaseUseLock(const CDatabaseUseLock&) = delete;
    CDatabaseUseLock& operator=(const CDatabaseUseLock&) = delete;
    CDatabaseUseLock(CDatabaseUseLock&&) noexcept = default;
    CDatabaseUseLock& operator=(CDatabaseUseLock&&) noexcept = default;

    // Takes the shared lock of an opener, waiting while someone holds it
    // exclusively; false (with the last error) when the lock file cannot be
    // had.
    bool LockShared(const CString& databasePath);
    // Takes the exclusive lock at once; false (ERROR_LOCK_VIOLATION) when
    // the database is open somewhere, or when the lock file cannot be had.
    bool TryLockExclusive(const CString& databasePath);
    void Unlock() { m_file.Reset(); }
    bool IsLocked() const { return m_file.IsValid(); }

    // The lock file of a database path (in the runtime folder).
    static CString LockFilePath(const CString& databasePath);

private:
    bool Lock(const CString& databasePath, DWORD flags);

    winx::CHandle m_file;
};
