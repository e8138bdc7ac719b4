#include "qbclient/store/sql/SQLiteConnectionMgr.h"

#include "qbclient/store/sql/SQLiteConnection.h"
#include "qbclient/store/sql/SqlFunctions.h"

#include "qbclient/core/diagnostics/DebugOutput.h"

#include "platform/Handle.h"
#include "platform/Thread.h"

#include <sqlite3.h>

#include <mutex>

namespace {

constexpr int kBusyTimeoutMs = 180000;

// What every connection of the store runs on before its first use.
bool PrepareNewConnection(CSQLiteConnection& connection)
{
    sqlite3* db = connection.GetHandle();

    // The store's collation, SQL functions, tokenizer and terms module.
    if (!RegisterStoreSqlExtensions(db)) {
        if (sqlite3_errcode(db) != SQLITE_OK)
            connection.RecordSQLiteError();
        return false;
    }

    // Views and triggers of a file must not call the store's functions on
    // their own: only SQL written by the program may.
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
        connection.RecordSQLiteError();
        return false;
    }
    // The system library overwrites freed pages by default; the store asks
    // for that only around the commits that need it.
    sqlite3_exec(db, "PRAGMA secure_delete = 0", nullptr, nullptr, nullptr);
    // Large resources are read through a map of the file rather than page by
    // page into the cache. SQLite maps only what a read transaction may see
    // and re-checks the file's size at each one, so another process's commit
    // or shrink is never read through a stale map.
    sqlite3_exec(db, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
    return true;
}

// The per-thread slot lets go of its connection when its thread ends.
void ReleaseSlotAtThreadExit(void* value)
{
    static_cast<CSQLiteConnection*>(value)->Release();
}

}  // namespace

CSQLiteConnectionMgr::CSQLiteConnectionMgr()
{
    m_hasSlot = pthread_key_create(&m_slot, &ReleaseSlotAtThreadExit) == 0;
}

CSQLiteConnectionMgr::~CSQLiteConnectionMgr()
{
    ClearSlot();
    CloseAll();
    if (m_hasSlot)
        pthread_key_delete(m_slot);
}

CSQLiteConnection* CSQLiteConnectionMgr::ReadSlot()
{
    if (!m_hasSlot)
        return nullptr;
    auto* connection = static_cast<CSQLiteConnection*>(pthread_getspecific(m_slot));
    if (connection == nullptr)
        return nullptr;
    if (connection->GetGeneration() == m_generation.load())
        return connection;
    // Left from before the path changed: it is not this file's connection.
    ClearSlot();
    return nullptr;
}

void CSQLiteConnectionMgr::FillSlot(CSQLiteConnection* connection)
{
    if (!m_hasSlot)
        return;
    if (pthread_setspecific(m_slot, connection) == 0 && pthread_getspecific(m_slot) == connection)
        connection->AddRef();
}

void CSQLiteConnectionMgr::ClearSlot()
{
    if (!m_hasSlot)
        return;
    auto* connection = static_cast<CSQLiteConnection*>(pthread_getspecific(m_slot));
    if (connection == nullptr)
        return;
    pthread_setspecific(m_slot, nullptr);
    connection->Release();
}

CSQLiteConnection* CSQLiteConnectionMgr::FindThreadConnection()
{
    if (CSQLiteConnection* connection = ReadSlot())
        return connection;
    std::lock_guard guard(m_lock);
    const auto found = m_connections.find(GetCurrentThreadId());
    if (found == m_connections.end())
        return nullptr;
    FillSlot(found->second);
    return found->second;
}

CSQLiteConnection* CSQLiteConnectionMgr::GetConnection()
{
    if (CSQLiteConnection* connection = FindThreadConnection())
        return connection;

    CSQLiteConnection* connection = OpenConnection();
    if (connection == nullptr)
        return nullptr;

    std::lock_guard guard(m_lock);
    if (m_connections.emplace(GetCurrentThreadId(), connection).second)
        connection->AddRef();
    FillSlot(connection);
    if (connection->GetRefCount() == 0) {
        // Neither the map nor the slot could keep it.
        DiscardUnowned(connection);
        return nullptr;
    }
    return connection;
}

CSQLiteConnection* CSQLiteConnectionMgr::OpenConnection()
{
    CString path;
    DWORD generation = 0;
    {
        std::lock_guard guard(m_lock);
        // A thread that opens a connection is a good moment to let go of
        // those of threads that ended without releasing theirs.
        DelStaleLocked();
        path = m_path;
        generation = m_generation.load();
    }

    // No reference yet: the map and the slot take theirs.
    auto* connection = new CSQLiteConnection(*this, generation);
    bool opened = false;
    if (path.IsEmpty())
        connection->SetErrorText(u"no database is open");
    else
        opened = connection->Open(path.ToUtf8()) && PrepareNewConnection(*connection);

    if (!opened) {
        SetLastErrorText(connection->GetErrorText());
        DiscardUnowned(connection);
        return nullptr;
    }
    connection->WaitWhileBusy(kBusyTimeoutMs);
    connection->TakeWriterTurns(path);
    return connection;
}

void CSQLiteConnectionMgr::DiscardUnowned(CSQLiteConnection* connection)
{
    connection->AddRef();
    connection->Release();
}

void CSQLiteConnectionMgr::RemoveConnection(CSQLiteConnection* connection)
{
    std::lock_guard guard(m_lock);
    RemoveLocked(connection);
}

void CSQLiteConnectionMgr::RemoveLocked(CSQLiteConnection* connection)
{
    // Both drops may destroy the connection: look at nothing of it after
    // the last one.
    bool inMap = false;
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->second == connection) {
            m_connections.erase(it);
            inMap = true;
            break;
        }
    }
    if (m_hasSlot && pthread_getspecific(m_slot) == connection) {
        pthread_setspecific(m_slot, nullptr);
        connection->Release();
    }
    if (inMap)
        connection->Release();
}

bool CSQLiteConnectionMgr::ReleaseThreadConnection()
{
    std::lock_guard guard(m_lock);
    CSQLiteConnection* connection = m_hasSlot ? static_cast<CSQLiteConnection*>(pthread_getspecific(m_slot)) : nullptr;
    if (connection == nullptr) {
        const auto found = m_connections.find(GetCurrentThreadId());
        if (found != m_connections.end())
            connection = found->second;
    }
    if (connection == nullptr)
        return false;
    RemoveLocked(connection);
    return true;
}

void CSQLiteConnectionMgr::DelStaleConnections()
{
    std::lock_guard guard(m_lock);
    DelStaleLocked();
}

void CSQLiteConnectionMgr::DelStaleLocked()
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        const DWORD threadId = it->first;
        CSQLiteConnection* connection = it->second;
        ++it;
        if (const winx::CHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId)); thread.IsValid())
            continue;
        DebugPrintf(u"CSQLiteConnectionMgr::DelStaleConnections: tid=%04x (%u) refCount=%d\n", threadId, threadId,
                    connection->GetRefCount());
        RemoveLocked(connection);
    }
}

void CSQLiteConnectionMgr::CloseAll()
{
    std::lock_guard guard(m_lock);
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto& [threadId, connection] : connections)
        connection->Release();
}

int CSQLiteConnectionMgr::GetConnectionCount() const
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_connections.size());
}

std::vector<CSQLiteConnectionMgr::ConnectionInfo> CSQLiteConnectionMgr::GetConnectionList() const
{
    std::lock_guard guard(m_lock);
    std::vector<ConnectionInfo> list;
    list.reserve(m_connections.size());
    for (const auto& [threadId, connection] : m_connections)
        list.push_back({threadId, connection->GetRefCount()});
    return list;
}

bool CSQLiteConnectionMgr::SetDatabasePath(const char16_t* path)
{
    std::lock_guard guard(m_lock);
    if (!m_connections.empty())
        return false;
    m_path = CString(path);
    // Connections that threads still keep in their slots belong to the
    // previous path.
    m_generation.fetch_add(1);
    return true;
}

CString CSQLiteConnectionMgr::GetDatabasePath() const
{
    std::lock_guard guard(m_lock);
    return m_path;
}

void CSQLiteConnectionMgr::GetLastErrorText(CString& text) const
{
    std::lock_guard guard(m_lock);
    text = m_lastError;
}

void CSQLiteConnectionMgr::SetLastErrorText(const CString& text)
{
    std::lock_guard guard(m_lock);
    m_lastError = text;
}
