#pragma once
// CWriterTurns: fair turns at the write lock of one database file between
// the connections of every process that writes it.
//
// SQLite hands its write lock to whichever connection asks first after it
// is released. A waiting connection only asks again when its busy handler
// wakes up, while a writer that just committed asks again at once, so one
// busy writer can keep another waiting for seconds. Here a connection that
// waits for the write lock shows so with a shared lock on a byte of a small
// file beside the database ("<file>-writers"), and a connection about to
// ask for the write lock first lets such a waiter of another connection go
// ahead (for a bounded time). Locks of a process that dies go with it.
//
// Ownership: one per connection, owned by it. Threads: used by the
// connection's thread only. Failures: a marker file that cannot be opened
// (a read-only folder) leaves turn-taking off; nothing else fails.

#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Sync.h"  // HANDLE
#include "platform/Types.h"

class CWriterTurns {
public:
    CWriterTurns() = default;
    ~CWriterTurns();
    CWriterTurns(const CWriterTurns&) = delete;
    CWriterTurns& operator=(const CWriterTurns&) = delete;

    // Opens the marker file of the database at `databasePath`.
    void Open(const CString& databasePath);
    void Close();
    bool IsOpen() const;

    // Called before asking for the write lock: waits while a connection of
    // another open of the file is queued for it, at most `limitMs`.
    void LetWaitingWriterGoFirst(DWORD limitMs) const;
    // Shows this connection queued for the write lock, until StopWaiting.
    void StartWaiting();
    void StopWaiting();

    // The marker file of a database file.
    static CString MarkerPath(const CString& databasePath);

private:
    bool SomeoneElseWaits() const;

    winx::CHandle m_file;
    bool m_waiting = false;
};
