#include "qbclient/store/sql/SQLiteConnection.h"

#include "qbclient/store/sql/SQLiteConnectionMgr.h"

#include <sqlite3.h>

#include <thread>

namespace {

// How long a connection refused a lock waits before it asks again: at once
// for a while, since writers hold the lock for a commit at a time, then a
// little less eagerly during a long wait.
constexpr auto kBusyRetryInterval = std::chrono::microseconds(100);
constexpr auto kLongBusyRetryInterval = std::chrono::milliseconds(1);
constexpr auto kLongBusyWait = std::chrono::milliseconds(200);
// The longest a writer lets a queued writer of another connection go first.
constexpr DWORD kLetQueuedWriterGoFirstMs = 2000;

}  // namespace

CSQLiteConnection::CSQLiteConnection(CSQLiteConnectionMgr& owner, DWORD generation)
    : m_owner(owner), m_generation(generation), m_statements(*this)
{
}

CSQLiteConnection::~CSQLiteConnection()
{
    m_statements.Clear();
    if (m_handle != nullptr && sqlite3_close(m_handle) != SQLITE_OK) {
        RecordSQLiteError();
        // Something still holds a statement of it: let SQLite close the
        // handle when that goes instead of leaking the file.
        sqlite3_close_v2(m_handle);
    }
}

bool CSQLiteConnection::Open(const std::string& utf8Path)
{
    if (sqlite3_open(utf8Path.c_str(), &m_handle) == SQLITE_OK)
        return true;
    if (m_handle != nullptr) {
        RecordSQLiteError();
        sqlite3_close(m_handle);
        m_handle = nullptr;
    } else {
        m_errorText = u"out of memory (7)";
    }
    return false;
}

CString CSQLiteConnection::DescribeSQLiteError() const
{
    CString text;
    if (m_handle != nullptr)
        text.Format(u"%S (%d)", sqlite3_errmsg(m_handle), sqlite3_extended_errcode(m_handle));
    return text;
}

void CSQLiteConnection::Detach()
{
    m_owner.RemoveConnection(this);
}

void CSQLiteConnection::WaitWhileBusy(int timeoutMs)
{
    m_busyTimeout = std::chrono::milliseconds(timeoutMs);
    sqlite3_busy_handler(m_handle, &CSQLiteConnection::OnBusy, this);
}

int CSQLiteConnection::OnBusy(void* self, int attempts)
{
    auto& connection = *static_cast<CSQLiteConnection*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0)
        connection.m_busySince = now;
    if (now - connection.m_busySince >= connection.m_busyTimeout)
        return 0;
    if (connection.m_requestingWriteLock)
        connection.m_turns.StartWaiting();
    if (now - connection.m_busySince < kLongBusyWait)
        std::this_thread::sleep_for(kBusyRetryInterval);
    else
        std::this_thread::sleep_for(kLongBusyRetryInterval);
    return 1;
}

CSQLiteConnection::CWriteLockRequest::CWriteLockRequest(CSQLiteConnection& connection) : m_connection(connection)
{
    m_connection.m_turns.LetWaitingWriterGoFirst(kLetQueuedWriterGoFirstMs);
    m_connection.m_requestingWriteLock = true;
}

CSQLiteConnection::CWriteLockRequest::~CWriteLockRequest()
{
    m_connection.m_requestingWriteLock = false;
    m_connection.m_turns.StopWaiting();
}
