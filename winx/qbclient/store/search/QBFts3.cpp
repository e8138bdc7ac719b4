#include "qbclient/store/search/QBFts3.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/threads/Lock.h"

#include <sqlite3.h>

namespace {

const ColumnSpec kFtsContentColumns[] = {
    {"docid", "INTEGER", "BINARY", 0, 1, 0},
    {"c0text", nullptr, "BINARY", 0, 0, 0},
};
const ColumnSpec kFtsAuxColumns[] = {
    {"uid", "INTEGER", "BINARY", 1, 0, 0},
    {"type", "INTEGER", "BINARY", 0, 0, 0},
};

[[noreturn]] void ThrowBindFailure(CSQLiteStatement& statement, const CString& text)
{
    statement.UpdateErrorText(false);
    throw CDBException(CDBException::CantBindParameter, text);
}

// `what` formats the value for the failure's text ("uid=%u").
void BindNumber(CSQLiteStatement& statement, int index, UINT value, const char16_t* what)
{
    if (BindUInt32(statement, index, value) == SQLITE_OK)
        return;
    CString text;
    text.Format(what, value);
    ThrowBindFailure(statement, text);
}

void BindUid(CSQLiteStatement& statement, int index, UINT uid)
{
    BindNumber(statement, index, uid, u"uid=%u");
}

void BindKind(CSQLiteStatement& statement, int index, UINT kind)
{
    BindNumber(statement, index, kind, u"type=%u");
}

void BindTextBlob(CSQLiteStatement& statement, int index, const void* bytes, size_t size)
{
    if (sqlite3_bind_blob64(statement, index, bytes, size, SQLITE_TRANSIENT) == SQLITE_OK)
        return;
    CString text;
    text.Format(u"text='%s'",
                CString(std::string_view(static_cast<const char*>(bytes), size)).GetString());
    ThrowBindFailure(statement, text);
}

bool IsSeparator(std::string_view text, size_t at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte <= 0x20 || (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0xA0);
}

// `format` takes the connection's error text.
bool CreateObject(CSQLiteConnectionRef& connection, const char16_t* sql, DWORD code, const char16_t* format)
{
    if (connection.Exec(sql))
        return true;
    CString message;
    message.Format(format, connection.GetErrorText().GetString());
    CBaseLastError::SetError(code, message);
    return false;
}

}  // namespace

bool AppendWords(CBuffer& out, std::string_view text)
{
    if (text.empty())
        return false;
    out.Reserve(out.GetSize() + static_cast<UINT>(text.size()) + 1);
    size_t wordStart = std::string_view::npos;
    const auto appendWord = [&](size_t end, bool space) {
        out.Append(text.data() + wordStart, static_cast<UINT>(end - wordStart));
        if (space)
            out.Append(" ", 1);
        wordStart = std::string_view::npos;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsSeparator(text, i)) {
            if (wordStart == std::string_view::npos)
                wordStart = i;
            continue;
        }
        if (wordStart != std::string_view::npos)
            appendWord(i, true);
        if (static_cast<unsigned char>(text[i]) == 0xC2)
            ++i;
    }
    if (wordStart != std::string_view::npos)
        appendWord(text.size(), false);
    out.Append("", 1);
    return true;
}

bool CQBFts3::Open()
{
    CBlockProfiler profiler(u"CQBFts3::Open: executed in ", u"\n");
    CExclusiveLockGuard writeLock(m_base->GetLock());
    if (IsOpen()) {
        CExclusiveLockGuard again(m_base->GetLock());
        m_flags = 0;
    }
    if (!m_base->IsOpen()) {
        CBaseLastError::SetError(BaseError::BASE_NOT_OPEN);
        return false;
    }
    CSQLiteConnectionRef connection(m_base);
    if ((m_base->GetState() & BASE_STATE_CREATED) != 0) {
        CreateTables(connection);
    } else if (m_base->TableMatches(connection, "fts_content", kFtsContentColumns, std::size(kFtsContentColumns)) &&
               m_base->TableMatches(connection, "fts_aux", kFtsAuxColumns, std::size(kFtsAuxColumns))) {
        connection.Exec(u"CREATE INDEX IF NOT EXISTS fts_aux_uid_idx ON fts_aux (uid)");
    } else {
        CreateTables(connection);
    }
    m_flags |= QBFTS3_OPEN;
    return true;
}

void CQBFts3::Close()
{
    CExclusiveLockGuard writeLock(m_base->GetLock());
    m_flags = 0;
}

bool CQBFts3::Rebuild()
{
    CExclusiveLockGuard writeLock(m_base->GetLock());
    CSQLiteConnectionRef connection(m_base);
    return CreateTables(connection);
}

bool CQBFts3::CreateTables(CSQLiteConnectionRef& connection)
{
    CExclusiveLockGuard writeLock(m_base->GetLock());
    connection.Exec(u"DROP TABLE 'fts'");
    // The program's own tokenizer (FtsTokenizer.h) cuts texts as the search
    // parser cuts queries.
    if (!CreateObject(connection, u"CREATE VIRTUAL TABLE fts USING fts4(text, tokenize=qbfts)", BaseError::CANT_CREATE_TABLE,
                      u"table 'fts', error: '%s'"))
        return false;
    connection.Exec(u"DROP TABLE 'fts_aux'");
    if (!CreateObject(connection, u"CREATE TABLE fts_aux (uid INTEGER NOT NULL, type INTEGER)",
                      BaseError::CANT_CREATE_TABLE, u"table 'fts_aux', error: '%s'"))
        return false;
    if (!CreateObject(connection, u"CREATE INDEX fts_aux_uid_idx ON fts_aux (uid)", BaseError::CANT_CREATE_INDEX,
                      u"index 'fts_aux_uid_idx', error: '%s'"))
        return false;
    m_flags |= QBFTS3_CREATED;
    return true;
}

bool CQBFts3::Insert(UINT uid, std::string_view utf8Text, UINT kind)
{
    if (utf8Text.empty())
        return false;
    CBuffer words;
    AppendWords(words, utf8Text);

    CExclusiveLockGuard writeLock(m_base->GetLock());
    CSQLiteConnectionRef connection(m_base);
    CDBTransaction transaction(connection);
    transaction.Begin(u"BEGIN");
    CSQLiteStatement aux(connection, kind != 0 ? u"INSERT INTO fts_aux (uid, type) VALUES (?, ?)"
                                               : u"INSERT INTO fts_aux (uid) VALUES (?)");
    BindUid(aux, 1, uid);
    if (kind != 0)
        BindKind(aux, 2, kind);
    if (!aux.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_INSERT_FTS_TABLE);
        return false;
    }
    // The text goes in with its terminating zero, as the index has always
    // held it.
    CSQLiteStatement text(connection, u"INSERT INTO fts (rowid, text) VALUES (last_insert_rowid(), ?)");
    BindTextBlob(text, 1, words.GetData(), words.GetSize());
    if (!text.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_INSERT_FTS_TABLE);
        return false;
    }
    return !transaction.IsActive() || transaction.Commit();
}

bool CQBFts3::DeleteLocked(CSQLiteConnectionRef& connection, UINT uid, UINT kind, bool hard)
{
    const auto run = [&](const char16_t* sql, DWORD code) {
        CSQLiteStatement statement(connection, sql);
        BindUid(statement, 1, uid);
        if (kind != 0)
            BindKind(statement, 2, kind);
        if (statement.StepDone())
            return true;
        CBaseLastError::SetError(code);
        return false;
    };
    if (!hard)
        return run(kind != 0 ? u"UPDATE fts_aux SET uid = 0 WHERE uid = ? AND type = ?"
                             : u"UPDATE fts_aux SET uid = 0 WHERE uid = ?",
                   BaseError::CANT_UPDATE_FTS_TABLE);
    if (kind != 0)
        return run(u"DELETE FROM fts WHERE fts.rowid IN (SELECT rowid FROM fts_aux WHERE uid = ? AND type = ?)",
                   BaseError::CANT_DELETE_FTS_TABLE) &&
               run(u"DELETE FROM fts_aux WHERE uid = ? AND type = ?", BaseError::CANT_DELETE_FTS_TABLE);
    return run(u"DELETE FROM fts WHERE fts.rowid IN (SELECT rowid FROM fts_aux WHERE uid = ?)",
               BaseError::CANT_DELETE_FTS_TABLE) &&
           run(u"DELETE FROM fts_aux WHERE uid = ?", BaseError::CANT_DELETE_FTS_TABLE);
}

bool CQBFts3::Delete(UINT uid, UINT kind, bool hard)
{
    CExclusiveLockGuard writeLock(m_base->GetLock());
    CSQLiteConnectionRef connection(m_base);
    CDBTransaction transaction(connection);
    transaction.Begin(u"BEGIN");
    if (!DeleteLocked(connection, uid, kind, hard))
        return false;
    return !transaction.IsActive() || transaction.Commit();
}

bool CQBFts3::DeleteMany(const std::vector<UINT>& uids, UINT kind, bool hard)
{
    CExclusiveLockGuard writeLock(m_base->GetLock());
    CSQLiteConnectionRef connection(m_base);
    CDBTransaction transaction(connection);
    transaction.Begin(u"BEGIN");
    for (const UINT uid : uids)
        DeleteLocked(connection, uid, kind, hard);
    if (transaction.IsActive())
        transaction.Commit();
    return true;
}

bool CQBFts3::Search(std::vector<UINT>& uids, std::string_view query, UINT kind)
{
    if (query.empty())
        return false;
    CSharedLockGuard readHold(&m_base->GetLock());
    CSQLiteConnectionRef connection(m_base);
    const bool everyText = kind != 0 && query == "*";
    const char16_t* sql =
        kind == 0 ? u"SELECT DISTINCT uid FROM fts, fts_aux WHERE fts.rowid = fts_aux.rowid AND text MATCH ?"
        : everyText
            ? u"SELECT DISTINCT uid FROM fts, fts_aux WHERE fts.rowid = fts_aux.rowid AND FTSTYPE(fts_aux.type, ?)"
            : u"SELECT DISTINCT uid FROM fts, fts_aux WHERE fts.rowid = fts_aux.rowid AND FTSTYPE(fts_aux.type, ?) AND text MATCH ?";
    CSQLiteStatement statement(connection, sql);
    int next = 1;
    if (kind != 0)
        BindKind(statement, next++, kind);
    if (!everyText)
        BindTextBlob(statement, next, query.data(), query.size());
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const UINT uid = ColumnUInt32(statement, 0);
        if (uid != 0)
            uids.push_back(uid);
    }
    if (rc != SQLITE_DONE) {
        // A query the index refuses is a failure, never "nothing found".
        statement.UpdateErrorText(false);
        CString message;
        message.Format(u"CQBFts3::Search: %s", statement.GetErrorText().GetString());
        throw CDBException(CDBException::CantGetStatement, message);
    }
    return !uids.empty();
}
