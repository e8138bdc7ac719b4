#include "qbclient/store/bulk/NoteUsage.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseErrorCodes.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/values/UidVector.h"

#include <sqlite3.h>

namespace {

const ColumnSpec kNoteUsageColumns[] = {
    {"uid", "INTEGER", "BINARY", 0, 1, 0},
    {"date", "REAL", "BINARY", 0, 0, 0},
};

[[noreturn]] void FailBind(CSQLiteStatement& statement, const CString& what)
{
    statement.UpdateErrorText(false);
    throw CDBException(CDBException::CantBindParameter, what);
}

CString Profiled(const char16_t* format, size_t count)
{
    CString text;
    text.Format(format, static_cast<UINT>(count));
    return text;
}

}  // namespace

bool CNoteUsage::Open()
{
    CExclusiveLockGuard hold(m_base->GetLock());
    CSQLiteConnectionRef connection(*m_base);
    // A statement over the schema makes the connection read again what
    // another connection of the file changed.
    (void)connection.Exec(u"SELECT 1 FROM sqlite_master LIMIT 1");
    if (m_base->TableMatches(connection, "note_usage", kNoteUsageColumns, std::size(kNoteUsageColumns)))
        return true;
    (void)connection.Exec(u"DROP TABLE 'note_usage'");
    if (!connection.Exec(u"CREATE TABLE 'note_usage' (uid INTEGER PRIMARY KEY, date REAL DEFAULT NULL)")) {
        CString text;
        text.Format(u"table 'note_usage', error: '%s'", connection.GetErrorText().GetString());
        CBaseLastError::SetError(BaseError::CANT_CREATE_TABLE, text.GetString());
        return false;
    }
    (void)connection.Exec(u"CREATE INDEX IF NOT EXISTS note_usage_date_idx ON note_usage (date)");
    return true;
}

bool CNoteUsage::Update(const std::map<UINT, double>& dates)
{
    CBlockProfiler profile(Profiled(u"CNoteUsage::Update: %u notes updated in ", dates.size()).GetString(), u"\n");
    CExclusiveLockGuard hold(m_base->GetLock());
    CSQLiteConnectionRef connection(*m_base);
    CDBTransaction transaction(connection);
    transaction.Begin(u"BEGIN");
    for (const auto& [uid, date] : dates) {
        CSQLiteStatement statement(connection, u"INSERT OR REPLACE INTO 'note_usage' (uid, date) VALUES (?, ?)");
        if (sqlite3_bind_int64(statement, 1, uid) != SQLITE_OK)
            FailBind(statement, CString(winx::FormatWideArgs(u"uid=%u", uid)));
        if (sqlite3_bind_double(statement, 2, date) != SQLITE_OK)
            FailBind(statement, CString(winx::FormatWideArgs(u"date=%f", date)));
        if (!statement.StepDone()) {
            CBaseLastError::SetError(BaseError::CANT_UPDATE_NOTEUSAGE_TABLE);
            transaction.Rollback();
            return false;
        }
    }
    transaction.Commit();
    return true;
}

bool CNoteUsage::CopyNoteUsage(UINT from, UINT to)
{
    CExclusiveLockGuard hold(m_base->GetLock());
    CSQLiteConnectionRef connection(*m_base);
    CSQLiteStatement statement(connection,
                               u"INSERT OR REPLACE INTO 'note_usage' (uid, date) SELECT ?, date FROM 'note_usage' WHERE uid = ?");
    if (sqlite3_bind_int64(statement, 1, to) != SQLITE_OK)
        FailBind(statement, CString(winx::FormatWideArgs(u"uid=%u", to)));
    if (sqlite3_bind_int64(statement, 2, from) != SQLITE_OK)
        FailBind(statement, CString(winx::FormatWideArgs(u"uid=%u", from)));
    if (!statement.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_UPDATE_NOTEUSAGE_TABLE);
        return false;
    }
    return sqlite3_changes(connection.GetHandle()) > 0;
}

bool CNoteUsage::DeleteNotes(const CUidVector& notes)
{
    CBlockProfiler profile(Profiled(u"CNoteUsage::DeleteNotes: %u notes deleted in ", notes.GetCount()).GetString(),
                           u"\n");
    CExclusiveLockGuard hold(m_base->GetLock());
    CSQLiteConnectionRef connection(*m_base);
    CDBTransaction transaction(connection);
    transaction.Begin(u"BEGIN");
    CSQLiteStatement statement(connection, u"DELETE FROM 'note_usage' WHERE UIDIN(uid, ?)");
    if (!statement.BindUidVector(1, notes))
        FailBind(statement, u"DeleteNotes vuid");
    if (!statement.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_DELETE_NOTEUSAGE_TABLE);
        transaction.Rollback();
        return false;
    }
    transaction.Commit();
    return true;
}

bool CNoteUsage::GetNotesNewerThan(double date, std::vector<UINT>& notes)
{
    CBlockProfiler profile(u"CNoteUsage::GetNotesNewerThan: executed in ", u"\n");
    CReaderQuery query(*m_base, u"SELECT uid FROM 'note_usage' WHERE date > ? ORDER BY uid");
    if (sqlite3_bind_double(query.GetStatement(), 1, date) != SQLITE_OK)
        FailBind(query.GetStatement(), CString(winx::FormatWideArgs(u"date=%f", date)));
    return query.FetchUids(notes);
}

bool CNoteUsage::GetOldestNoteDate(double& date)
{
    CBlockProfiler profile(u"CNoteUsage::GetOldestNoteDate: executed in ", u"\n");
    CReaderQuery query(*m_base, u"SELECT date FROM 'note_usage' ORDER BY date ASC LIMIT 1");
    if (!query.Step())
        return false;
    date = query.Double(0);
    return true;
}
