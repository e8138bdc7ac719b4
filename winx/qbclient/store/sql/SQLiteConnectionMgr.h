#pragma once
// CSQLiteConnectionMgr: the per-thread SQLite connections of one item store.
//
// Every thread that works on the store uses a connection of its own, opened
// on its first use and kept until the thread releases it. The manager keeps
// them in a map by thread id and caches each thread's connection in a
// per-thread slot, so that the common case takes no lock.
//
// Two guards keep a thread from working on the wrong file:
// - every successful change of the database path starts a new generation,
//   and a slot connection of an older generation is dropped instead of used,
//   so a thread that kept a connection across a close never reads the
//   previous file after a reopen;
// - a thread that ends without releasing its connection gives up its slot's
//   reference as it ends, and its map entry goes with the next stale-thread
//   sweep (which runs when a thread opens a connection and when the store
//   closes), so the file is closed.
//
// All operations are safe on any thread.

#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <pthread.h>

#include <atomic>
#include <map>
#include <vector>

class CSQLiteConnection;

class CSQLiteConnectionMgr {
public:
    CSQLiteConnectionMgr();
    // Gives up the calling thread's connection and every map entry.
    ~CSQLiteConnectionMgr();
    CSQLiteConnectionMgr(const CSQLiteConnectionMgr&) = delete;
    CSQLiteConnectionMgr& operator=(const CSQLiteConnectionMgr&) = delete;

    // The calling thread's connection, opened when it has none; null when
    // that failed (GetLastErrorText says why). No reference is added for
    // the caller.
    CSQLiteConnection* GetConnection();
    // The calling thread's connection, or null; never opens one.
    CSQLiteConnection* FindThreadConnection();
    // A new connection on the present path with the store's SQL functions
    // registered; null on failure.
    CSQLiteConnection* OpenConnection();

    // Takes the connection out of the calling thread's slot and out of the
    // map, dropping the references they held.
    void RemoveConnection(CSQLiteConnection* connection);
    // Removes the calling thread's connection; false when it has none.
    bool ReleaseThreadConnection();
    // Removes the connections of threads that no longer exist.
    void DelStaleConnections();
    // Drops the map's reference of every connection and empties the map.
    void CloseAll();

    int GetConnectionCount() const;

    struct ConnectionInfo {
        DWORD threadId;
        LONG refCount;
    };
    // The map's connections in thread-id order.
    std::vector<ConnectionInfo> GetConnectionList() const;

    // Sets (or, for null or empty, empties) the database path; false, and
    // nothing changes, while any connection exists.
    bool SetDatabasePath(const char16_t* path);
    CString GetDatabasePath() const;

    void GetLastErrorText(CString& text) const;
    void SetLastErrorText(const CString& text);

private:
    // The slot's connection when it belongs to the present generation; an
    // older one is dropped from the slot.
    CSQLiteConnection* ReadSlot();
    // Stores the connection in the calling thread's slot, with a reference.
    void FillSlot(CSQLiteConnection* connection);
    void ClearSlot();
    // Under m_lock.
    void RemoveLocked(CSQLiteConnection* connection);
    void DelStaleLocked();
    // Destroys a connection that no one holds a reference to.
    static void DiscardUnowned(CSQLiteConnection* connection);

    std::map<DWORD, CSQLiteConnection*> m_connections;
    CString m_path;
    CString m_lastError;
    pthread_key_t m_slot{};
    bool m_hasSlot = false;
    std::atomic<DWORD> m_generation{1};
    mutable CCriticalSection m_lock;
};
