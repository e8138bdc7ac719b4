#pragma once
// CSQLiteConnection: one open SQLite connection of an item store, used by
// one thread (see SQLiteConnectionMgr.h), shared by reference count between
// the manager's map, the thread's slot and the holders of the moment
// (CSQLiteConnectionRef). The last reference closes it.

#include "qbclient/store/sql/StatementCache.h"
#include "qbclient/store/sql/WriterTurns.h"

#include "qbclient/core/lifetime/RefCount.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <chrono>
#include <string>

struct sqlite3;
class CSQLiteConnectionMgr;

class CSQLiteConnection : public CRefCount<CSQLiteConnection> {
public:
    // `generation` is the manager's generation of the database path the
    // connection is opened on.
    CSQLiteConnection(CSQLiteConnectionMgr& owner, DWORD generation);

    // Opens the file (UTF-8 path); on failure the error text holds SQLite's
    // message and extended code.
    bool Open(const std::string& utf8Path);

    sqlite3* GetHandle() const { return m_handle; }
    CSQLiteConnectionMgr& GetOwner() const { return m_owner; }
    DWORD GetGeneration() const { return m_generation; }
    CSQLiteStatementCache& GetStatementCache() { return m_statements; }

    // The connection's last error.
    const CString& GetErrorText() const { return m_errorText; }
    void SetErrorText(CString text) { m_errorText = std::move(text); }
    // SQLite's present message and extended code, "<message> (<code>)".
    CString DescribeSQLiteError() const;
    // Sets the error text to DescribeSQLiteError().
    void RecordSQLiteError() { m_errorText = DescribeSQLiteError(); }

    // Takes this connection away from the calling thread and out of the
    // manager's map (the references those held are dropped).
    void Detach();

    // While another connection holds a lock this one needs, it retries
    // promptly (a fraction of a millisecond apart) until `timeoutMs` have
    // passed since the lock was first refused, then gives up with
    // SQLITE_BUSY. Long sleeps would let a writer that keeps committing
    // take the lock again and again while this one sleeps.
    void WaitWhileBusy(int timeoutMs);
    // Takes part in fair turns at the write lock with the other writers of
    // the file at `path` (see WriterTurns.h).
    void TakeWriterTurns(const CString& path) { m_turns.Open(path); }

    // The scope of a request for the write lock (BEGIN IMMEDIATE): a
    // writer of another connection that is queued for the lock goes first,
    // and while this one waits it is queued itself.
    class CWriteLockRequest {
    public:
        explicit CWriteLockRequest(CSQLiteConnection& connection);
        ~CWriteLockRequest();
        CWriteLockRequest(const CWriteLockRequest&) = delete;
        CWriteLockRequest& operator=(const CWriteLockRequest&) = delete;

    private:
        CSQLiteConnection& m_connection;
    };

private:
    friend class CRefCount<CSQLiteConnection>;
    // Finalizes the cached statements and closes the handle.
    ~CSQLiteConnection() override;

    // SQLite's busy handler: true (1) to try again.
    static int OnBusy(void* connection, int attempts);

    sqlite3* m_handle = nullptr;
    CString m_errorText;
    CSQLiteConnectionMgr& m_owner;
    const DWORD m_generation;
    CSQLiteStatementCache m_statements;
    CWriterTurns m_turns;
    std::chrono::milliseconds m_busyTimeout{0};
    std::chrono::steady_clock::time_point m_busySince;
    bool m_requestingWriteLock = false;
};
