#include "qbclient/store/bulk/UsageSessions.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseErrorCodes.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace {

const ColumnSpec kUsageColumns[] = {
    {"session", "INTEGER", "BINARY", 0, 1, 0},
};

// SQLite allows 2,000 result columns; the day columns go in statements of
// at most this many.
constexpr UINT kDaysPerStatement = 1000;

CString Formatted(const char16_t* format, UINT value)
{
    CString text;
    text.Format(format, value);
    return text;
}

}  // namespace

// ---- CUsageSessionStore ----

bool CUsageSessionStore::EnsureTable()
{
    CExclusiveLockGuard hold(base->GetLock());
    CSQLiteConnectionRef connection(*base);
    (void)connection.Exec(u"SELECT 1 FROM sqlite_master LIMIT 1");
    if (base->TableMatches(connection, "usage", kUsageColumns, std::size(kUsageColumns)))
        return true;
    return CreateTable(connection);
}

bool CUsageSessionStore::CreateTable(CSQLiteConnectionRef& connection)
{
    (void)connection.Exec(u"DROP TABLE 'usage'");
    if (connection.Exec(u"CREATE TABLE usage (session INTEGER PRIMARY KEY)"))
        return true;
    CString text;
    text.Format(u"table 'usage', error: '%s'", connection.GetErrorText().GetString());
    CBaseLastError::SetError(BaseError::CANT_CREATE_TABLE, text.GetString());
    return false;
}

bool CUsageSessionStore::AddSession(UINT session)
{
    CExclusiveLockGuard hold(base->GetLock());
    CSQLiteConnectionRef connection(*base);
    CDBTransaction transaction(connection);
    transaction.Begin(u"BEGIN");
    CSQLiteStatement statement(connection, u"INSERT OR IGNORE INTO usage (session) VALUES (?)");
    if (sqlite3_bind_int64(statement, 1, session) == SQLITE_OK && statement.StepDone() && transaction.Commit())
        return true;
    CBaseLastError::SetError(BaseError::CANT_INSERT_USAGE_TABLE);
    return false;
}

bool CUsageSessionStore::WritePending()
{
    if (m_pendingSession == 0 || !base->IsOpen() || !m_tableReady || !AddSession(m_pendingSession))
        return false;
    m_pendingSession = 0;
    return true;
}

void CUsageSessionStore::Open()
{
    std::lock_guard hold(m_lock);
    m_tableReady = base->IsOpen() && EnsureTable();
    (void)WritePending();
}

bool CUsageSessionStore::RegisterSession(UINT session)
{
    std::lock_guard hold(m_lock);
    m_pendingSession = session;
    return WritePending();
}

void CUsageSessionStore::Reset()
{
    std::lock_guard hold(m_lock);
    m_tableReady = false;
    m_pendingSession = 0;
}

bool CUsageSessionStore::IsTableReady()
{
    std::lock_guard hold(m_lock);
    return m_tableReady;
}

UINT CUsageSessionStore::GetPendingSession()
{
    std::lock_guard hold(m_lock);
    return m_pendingSession;
}

// ---- CUsageHelper ----

UINT CUsageHelper::SessionOf(double date) const
{
    return static_cast<UINT>(std::trunc(date / sessionLength));
}

double CUsageHelper::StartOfToday()
{
    return LocalDateToUtc(std::floor(GetCurrentLocalDate()));
}

UINT CUsageHelper::GetSessionCountForLastNDays(UINT n)
{
    // A session length of 0 numbers no sessions: nothing to count.
    if (!base->IsOpen() || n == 0 || !(sessionLength > 0))
        return 0;
    const double today = StartOfToday();
    const UINT first = SessionOf(today - n + 1);
    const UINT last = SessionOf(today + 1) - 1;
    CReaderQuery query(*base, u"SELECT count(*) FROM usage WHERE session >= ? AND session <= ?");
    CDBTransaction transaction(query.GetConnection());
    transaction.Begin(u"BEGIN");
    query.BindInt64(1, first, Formatted(u"firstSession=%u", first));
    query.BindInt64(2, last, Formatted(u"lastSession=%u", last));
    return query.Step() ? query.UInt(0) : 0;
}

UINT CUsageHelper::GetActiveDaysForLastNDays(UINT n)
{
    if (!base->IsOpen() || n == 0 || !(sessionLength > 0))
        return 0;
    CBlockProfiler profile(u"CUsageHelper::GetActiveDaysForLastNDays: executed in ", u"\n");
    const double today = StartOfToday();
    UINT active = 0;
    // One conditional sum per day over one scan of the table; beyond the
    // column limit, the days are asked in several statements.
    for (UINT from = 1; from <= n; from += kDaysPerStatement) {
        const UINT to = std::min(n, from + kDaysPerStatement - 1);
        CString columns;
        for (UINT day = from; day <= to; ++day) {
            const double start = today - (day - 1);
            if (day != from)
                columns += u",";
            columns.AppendFormat(u"SUM (CASE WHEN session BETWEEN %u AND %u THEN 1 ELSE 0 END) as day%u",
                                 SessionOf(start), SessionOf(start + 1) - 1, day);
        }
        CString sql;
        sql.Format(u"SELECT %s FROM usage", columns.GetString());
        CReaderQuery query(*base, sql);
        CDBTransaction transaction(query.GetConnection());
        transaction.Begin(u"BEGIN");
        if (!query.Step())
            return 0;
        for (UINT column = 0; column <= to - from; ++column) {
            if (query.Int(static_cast<int>(column)) != 0)
                ++active;
        }
    }
    return active;
}
