// CBase: the store object, its schema, opening and closing.

#include "qbclient/store/items/Base.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnection.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/sql/WriterTurns.h"

#include "qbclient/core/diagnostics/DebugOutput.h"
#include "qbclient/core/diagnostics/Logger.h"

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Thread.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>

const ColumnSpec kItemsColumns[4] = {
    {"uid", "INTEGER", "BINARY", 0, 1, 0},
    {"guid", "BLOB", "BINARY", 0, 0, 0},
    {"type", "INTEGER", "BINARY", 0, 0, 0},
    {"csn", "INTEGER", "BINARY", 0, 0, 0},
};
const ColumnSpec kAttrsColumns[5] = {
    {"uid", "INTEGER", "BINARY", 1, 1, 0},
    {"aid", "INTEGER", "BINARY", 0, 1, 0},
    {"afl", "INTEGER", "BINARY", 0, 1, 0},
    {"csn", "INTEGER", "BINARY", 0, 0, 0},
    {"data", "BLOB", "BINARY", 1, 0, 0},
};
const ColumnSpec kSrcUidColumns[1] = {
    {"uid", "INTEGER", "BINARY", 0, 0, 0},
};
const ColumnSpec kSrcCsnColumns[1] = {
    {"csn", "INTEGER", "BINARY", 0, 0, 0},
};
const ColumnSpec kExpungedItemsColumns[4] = {
    {"guid", "BLOB", "BINARY", 0, 1, 0},
    {"type", "INTEGER", "BINARY", 0, 0, 0},
    {"csn", "INTEGER", "BINARY", 0, 0, 0},
    {"data", "BLOB", "BINARY", 0, 0, 0},
};

namespace {

constexpr int kCloseWaitRounds = 50;
constexpr DWORD kCloseWaitStepMs = 100;
constexpr UINT kPageSize = 4096;

const char16_t* const kItemsIndexes[] = {u"type", u"csn"};
const char16_t* const kAttrsIndexes[] = {u"uid", u"aid", u"afl", u"csn"};
const char16_t* const kExpungedItemsIndexes[] = {u"type", u"csn"};

// Pages of cache by the size of the file.
UINT CachePagesForFileSize(ULONGLONG size)
{
    constexpr ULONGLONG kMiB = 1024ull * 1024;
    constexpr ULONGLONG kGiB = 1024 * kMiB;
    if (size < 64 * kMiB)
        return 4096;
    if (size < 2 * kGiB)
        return 16384;
    if (size < 8 * kGiB)
        return 65536;
    return 262144;
}

bool TableExists(CSQLiteConnectionRef& connection, const char* table)
{
    return sqlite3_table_column_metadata(connection.GetHandle(), "main", table, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr) == SQLITE_OK;
}

bool ColumnExists(CSQLiteConnectionRef& connection, const char* table, const char* column)
{
    return sqlite3_table_column_metadata(connection.GetHandle(), "main", table, column, nullptr, nullptr, nullptr,
                                         nullptr, nullptr) == SQLITE_OK;
}

bool SameText(const char* expected, const char* actual)
{
    return std::strcmp(expected, actual != nullptr ? actual : "") == 0;
}

// "<path>.bak-YYYYMMDD-HHMMSS", with "-2", "-3"... when that is taken.
CString BackupPathFor(const CString& path)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CString base;
    base.Format(u"%s.bak-%04u%02u%02u-%02u%02u%02u", path, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond);
    CString candidate = base;
    for (int n = 2; GetFileAttributesW(candidate) != INVALID_FILE_ATTRIBUTES; ++n)
        candidate.Format(u"%s-%d", base, n);
    return candidate;
}

}  // namespace

// ---- lock holds ----

CBase::CReadHold::CReadHold(CBase& base) : m_lock(base.m_lock)
{
    m_lock.LockRead();
    m_held = m_lock.IsHeld(GetCurrentThreadId());
    if (!m_held)
        CBaseLastError::SetError(BaseError::CANT_OBTAIN_LOCK);
}

CBase::CReadHold::~CReadHold()
{
    m_lock.UnlockRead();
}

CBase::CWriteHold::CWriteHold(CBase& base) : m_lock(base.m_lock)
{
    m_lock.LockWrite();
    m_held = m_lock.IsHeldBy(GetCurrentThreadId(), true);
    if (!m_held)
        CBaseLastError::SetError(BaseError::CANT_OBTAIN_LOCK);
}

CBase::CWriteHold::~CWriteHold()
{
    m_lock.UnlockWrite();
}

// ---- construction and hooks ----

CBase::CBase() = default;

CBase::~CBase()
{
    Close();
}

bool CBase::BeforeCommit(CTran*, DWORD)
{
    return true;
}

bool CBase::AfterWrites(CTran*, DWORD)
{
    return true;
}

bool CBase::IsSyncConflict(CTran*, CItem*, CItem*)
{
    return true;
}

bool CBase::AfterCommit(CTran*, DWORD)
{
    return true;
}

// ---- opening ----

bool CBase::Open(const char16_t* path, DWORD flags)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    const DWORD codeBefore = CBaseLastError::GetError();
    CString failure;
    try {
        return OpenLocked(path, flags);
    } catch (const CDBException& e) {
        failure = e.GetText();
    } catch (const std::exception& e) {
        failure = CString(e.what());
    }
    Close();
    // A code left from an earlier failure says nothing about this one.
    const DWORD code = CBaseLastError::GetError();
    if (code == BaseError::NONE || code == codeBefore)
        CBaseLastError::SetError(BaseError::CANT_OPEN_DATABASE, failure);
    return false;
}

bool CBase::OpenLocked(const char16_t* path, DWORD flags)
{
    if (IsOpen() && !Close()) {
        if (CBaseLastError::GetError() == BaseError::NONE)
            CBaseLastError::SetError(BaseError::CANT_CLOSE_DATABASE);
        return false;
    }

    m_state |= BASE_STATE_OPENING;
    m_openFlags = flags;
    m_commitCounter = 0;

    // Paths here may be longer than the 260 characters of the old limit.
    const DWORD needed = path != nullptr && path[0] != 0 ? GetFullPathNameW(path, 0, nullptr, nullptr) : 0;
    CString fullPath;
    const DWORD length = needed != 0 ? GetFullPathNameW(path, needed, fullPath.GetBuffer(static_cast<int>(needed)),
                                                        nullptr)
                                     : 0;
    fullPath.ReleaseBuffer(length != 0 && length < needed ? static_cast<int>(length) : 0);
    if (fullPath.IsEmpty()) {
        CBaseLastError::SetError(BaseError::INVALID_BASE_FILE_NAME);
        return FailOpen();
    }
    m_path = fullPath;

    if (!m_connections.SetDatabasePath(m_path)) {
        CBaseLastError::SetError(BaseError::CONNECTION_STILL_OPEN);
        return FailOpen();
    }

    const DWORD attributes = GetFileAttributesW(m_path);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (!exists && (flags & (BASE_OPEN_CREATE | BASE_OPEN_NEW_SCHEMA)) == 0) {
        CBaseLastError::SetError(BaseError::FILE_NOT_FOUND);
        return FailOpen();
    }
    if (!PrepareSchema((flags & BASE_OPEN_NEW_SCHEMA) != 0))
        return FailOpen();

    if (CSQLiteConnection* connection = m_connections.FindThreadConnection();
        connection != nullptr && sqlite3_db_readonly(connection->GetHandle(), "main") == 1) {
        CBaseLastError::SetError(BaseError::BASE_IS_READONLY);
        return FailOpen();
    }

    m_state &= ~BASE_STATE_OPENING;
    m_state |= BASE_STATE_OPEN;
    return true;
}

bool CBase::PrepareSchema(bool newSchema)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    connection.Exec(u"PRAGMA journal_mode=DELETE");
    // Other processes open the same file, a new one too, at the same moment:
    // the schema is looked at and made under SQLite's write lock, so the
    // second opener waits and then finds it made, and the file is new to
    // whoever finds it without the store's tables.
    // A file SQLite cannot read as a database (another program's file, a
    // torn header or schema) is refused untouched: the checks below would
    // take it for a new store and make its tables anew.
    if (!connection.Exec(u"SELECT count(*) FROM sqlite_master")) {
        CBaseLastError::SetError(BaseError::CANT_OPEN_DATABASE, connection.GetErrorText());
        return false;
    }
    CDBTransaction transaction(connection);
    transaction.SetCommitOnExit(true);
    transaction.Begin();
    const bool create = newSchema || (!TableExists(connection, "items") && !TableExists(connection, "attrs"));
    const bool prepared = create ? Create() : OpenExistingFile(connection);
    // Whatever the check repaired is kept, whether it succeeded or not; a
    // failed COMMIT throws rather than passing for a prepared schema.
    transaction.Commit();
    return prepared;
}

bool CBase::OpenExistingFile(CSQLiteConnectionRef& connection)
{
    SetCacheSize();
    return VerifySchema(connection);
}

bool CBase::FailOpen()
{
    CBaseLastErrorKeeper keep;
    Close();
    return false;
}

// ---- closing ----

bool CBase::Close()
{
    if (m_state == 0)
        return true;
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    m_state |= BASE_STATE_CLOSING;

    if (m_connections.GetConnectionCount() > 0) {
        m_connections.ReleaseThreadConnection();
        // Threads that end while we wait let go of their connections too.
        for (int round = 0; round <= kCloseWaitRounds; ++round) {
            m_connections.DelStaleConnections();
            if (m_connections.GetConnectionCount() == 0 || round == kCloseWaitRounds)
                break;
            Sleep(kCloseWaitStepMs);
        }
    }
    if (m_connections.GetConnectionCount() > 0 || !m_connections.SetDatabasePath(nullptr)) {
        DebugOutput(u"CBase::Close: connections still open:\n");
        for (const auto& [threadId, refCount] : m_connections.GetConnectionList())
            DebugPrintf(u"CBase::Close:  tid=%04x (%u) refCount=%d\n", threadId, threadId, refCount);
        CBaseLastError::SetError(BaseError::CONNECTION_STILL_OPEN);
        return false;
    }

    if ((m_openFlags & BASE_OPEN_DELETE_ON_CLOSE) != 0 && !m_path.IsEmpty()) {
        DeleteFileW(m_path);
        DeleteFileW(CWriterTurns::MarkerPath(m_path));
    }
    m_state = 0;
    m_openFlags = 0;
    return true;
}

// ---- schema ----

bool CBase::Create()
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    connection.Exec(u"PRAGMA journal_mode=DELETE");
    CDBTransaction transaction(connection);
    transaction.SetCommitOnExit(true);
    transaction.Begin();
    SetCacheSize();
    connection.ExecFormat(u"PRAGMA auto_vacuum = %u", 0u);
    connection.ExecFormat(u"PRAGMA page_size = %u", kPageSize);
    const bool created = CreateItemsTable(connection) && CreateAttrsTable(connection) &&
                         CreateSrcUidTable(connection) && CreateSrcCsnTable(connection) &&
                         CreateExpungedItemsTable(connection);
    m_state |= BASE_STATE_CREATED;
    // A failed COMMIT throws rather than passing for a created schema.
    transaction.Commit();
    return created;
}

bool CBase::CreateTable(CSQLiteConnectionRef& connection, const char16_t* table, const char16_t* createSql,
                        const char16_t* const* indexedColumns, std::size_t indexCount)
{
    // Only a table that is there is dropped; a drop that fails would make
    // the CREATE fail for a reason the message would not tell.
    if (!connection.ExecFormat(u"DROP TABLE IF EXISTS '%s'", table)) {
        CString message;
        message.Format(u"table '%s', error: '%s'", table, connection.GetErrorText());
        CBaseLastError::SetError(BaseError::CANT_CREATE_TABLE, message);
        return false;
    }
    if (!connection.Exec(createSql)) {
        CString message;
        message.Format(u"table '%s', error: '%s'", table, connection.GetErrorText());
        CBaseLastError::SetError(BaseError::CANT_CREATE_TABLE, message);
        return false;
    }
    // A missing index slows the store down but loses nothing.
    for (std::size_t i = 0; i < indexCount; ++i)
        CreateIndex(connection, table, indexedColumns[i]);
    return true;
}

bool CBase::CreateItemsTable(CSQLiteConnectionRef& connection)
{
    return CreateTable(connection, u"items",
                       u"CREATE TABLE items (uid INTEGER PRIMARY KEY, guid BLOB UNIQUE, type INTEGER DEFAULT 0, "
                       u"csn INTEGER DEFAULT 0)",
                       kItemsIndexes, std::size(kItemsIndexes));
}

bool CBase::CreateAttrsTable(CSQLiteConnectionRef& connection)
{
    return CreateTable(connection, u"attrs",
                       u"CREATE TABLE attrs (uid INTEGER NOT NULL, aid INTEGER DEFAULT 0, afl INTEGER DEFAULT 0, "
                       u"csn INTEGER DEFAULT 0, data BLOB NOT NULL, PRIMARY KEY(uid, aid, afl))",
                       kAttrsIndexes, std::size(kAttrsIndexes));
}

bool CBase::CreateExpungedItemsTable(CSQLiteConnectionRef& connection)
{
    return CreateTable(connection, u"expunged_items",
                       u"CREATE TABLE expunged_items (guid BLOB PRIMARY KEY, type INTEGER DEFAULT 0, "
                       u"csn INTEGER DEFAULT 0, data BLOB DEFAULT NULL)",
                       kExpungedItemsIndexes, std::size(kExpungedItemsIndexes));
}

bool CBase::CreateSrcUidTable(CSQLiteConnectionRef& connection)
{
    return CreateSourceTable(connection, u"src_uid", u"uid");
}

bool CBase::CreateSrcCsnTable(CSQLiteConnectionRef& connection)
{
    return CreateSourceTable(connection, u"src_csn", u"csn");
}

bool CBase::CreateSourceTable(CSQLiteConnectionRef& connection, const char16_t* table, const char16_t* column)
{
    CString createSql;
    createSql.Format(u"CREATE TABLE %s (%s INTEGER)", table, column);
    if (!CreateTable(connection, table, createSql, nullptr, 0))
        return false;

    const UINT highest = HighestInUse(connection, column);
    const UINT seed = highest == 0 ? 0 : highest + 1;

    CString insertSql;
    insertSql.Format(u"INSERT INTO %s (%s) VALUES (?)", table, column);
    CSQLiteStatement statement(connection, insertSql);
    if (BindUInt32(statement, 1, seed) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        CString message;
        message.Format(u"%s=%u", table, seed);
        throw CDBException(CDBException::CantBindParameter, message);
    }
    if (!statement.StepDone()) {
        const bool isUid = std::u16string_view(column) == u"uid";
        CBaseLastError::SetError(isUid ? BaseError::CANT_UPDATE_NEXT_UID : BaseError::CANT_UPDATE_NEXT_CSN);
        return false;
    }
    return true;
}

bool CBase::CreateIndex(CSQLiteConnectionRef& connection, const char16_t* table, const char16_t* column)
{
    if (connection.ExecFormat(u"DROP INDEX IF EXISTS %s_%s_idx", table, column) &&
        connection.ExecFormat(u"CREATE INDEX %s_%s_idx on %s (%s)", table, column, table, column))
        return true;
    CString message;
    message.Format(u"index '%s_%s_idx', error: '%s'", table, column, connection.GetErrorText());
    CBaseLastError::SetError(BaseError::CANT_CREATE_INDEX, message);
    return false;
}

bool CBase::CreateItemsIndex(CSQLiteConnectionRef& connection, const char16_t* column)
{
    return CreateIndex(connection, u"items", column);
}

bool CBase::CreateAttrsIndex(CSQLiteConnectionRef& connection, const char16_t* column)
{
    return CreateIndex(connection, u"attrs", column);
}

bool CBase::CreateExpungedItemsIndex(CSQLiteConnectionRef& connection, const char16_t* column)
{
    return CreateIndex(connection, u"expunged_items", column);
}

bool CBase::EnsureIndex(CSQLiteConnectionRef& connection, const char16_t* table, const char16_t* column)
{
    CString probe;
    probe.Format(u"SELECT * FROM %s INDEXED BY %s_%s_idx WHERE %s = 0 LIMIT 1", table, table, column, column);
    try {
        CSQLiteStatement statement(connection, probe, true);
        return true;
    } catch (const CDBException&) {
        // No such index.
    }
    return CreateIndex(connection, table, column);
}

bool CBase::EnsureItemsIndex(CSQLiteConnectionRef& connection, const char16_t* column)
{
    return EnsureIndex(connection, u"items", column);
}

bool CBase::EnsureAttrsIndex(CSQLiteConnectionRef& connection, const char16_t* column)
{
    return EnsureIndex(connection, u"attrs", column);
}

bool CBase::EnsureExpungedItemsIndex(CSQLiteConnectionRef& connection, const char16_t* column)
{
    return EnsureIndex(connection, u"expunged_items", column);
}

bool CBase::TableMatches(CSQLiteConnectionRef& connection, const char* table, const ColumnSpec* columns,
                         std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const ColumnSpec& expected = columns[i];
        const char* declaredType = nullptr;
        const char* collation = nullptr;
        int notNull = 0;
        int primaryKey = 0;
        int autoIncrement = 0;
        if (sqlite3_table_column_metadata(connection.GetHandle(), "main", table, expected.name, &declaredType,
                                          &collation, &notNull, &primaryKey, &autoIncrement) != SQLITE_OK)
            return false;
        if (expected.declaredType != nullptr && !SameText(expected.declaredType, declaredType))
            return false;
        if (expected.collation != nullptr && !SameText(expected.collation, collation))
            return false;
        if (expected.notNull != notNull || expected.primaryKey != primaryKey ||
            expected.autoIncrement != autoIncrement)
            return false;
    }
    return true;
}

bool CBase::UpgradeExpungedItems(CSQLiteConnectionRef& connection)
{
    try {
        CSQLiteStatement::PrepareWithGuid(connection, u"SELECT data FROM expunged_items WHERE guid=?", GUID_NULL, 1);
    } catch (const CDBException&) {
        // An older table without the data column.
        if (!connection.Exec(u"ALTER TABLE expunged_items ADD COLUMN data BLOB DEFAULT NULL"))
            return false;
    }
    if (!TableMatches(connection, "expunged_items", kExpungedItemsColumns, std::size(kExpungedItemsColumns)))
        return false;
    for (const char16_t* column : kExpungedItemsIndexes)
        EnsureExpungedItemsIndex(connection, column);
    return true;
}

UINT CBase::HighestInUse(CSQLiteConnectionRef& connection, const char16_t* column)
{
    // The source continues after the highest value already in use, in
    // either table: an item without attributes still holds its uid and csn.
    UINT highest = 0;
    CReadHold hold(*this);
    if (hold.Held()) {
        for (const char16_t* source : {u"attrs", u"items"}) {
            CString sql;
            sql.Format(u"SELECT MAX(%s) FROM %s", column, source);
            CSQLiteStatement statement(connection, sql);
            if (statement.StepRow())
                highest = std::max(highest, ColumnUInt32(statement, 0));
        }
    }
    return highest;
}

bool CBase::SourceIsUsable(CSQLiteConnectionRef& connection, const char16_t* table, const char16_t* column)
{
    CString sql;
    sql.Format(u"SELECT %s FROM %s", column, table);
    CSQLiteStatement statement(connection, sql);
    if (!statement.StepRow())
        return false;
    // 0 is the seed of a store that has handed out nothing yet; it is lost
    // only when values are in use all the same.
    return ColumnUInt32(statement, 0) != 0 || HighestInUse(connection, column) == 0;
}

bool CBase::SchemaCheckWouldDropRows(CSQLiteConnectionRef& connection)
{
    const bool itemsOrAttrsRecreated =
        !TableMatches(connection, "items", kItemsColumns, std::size(kItemsColumns)) ||
        !TableMatches(connection, "attrs", kAttrsColumns, std::size(kAttrsColumns));
    if (itemsOrAttrsRecreated && (TableExists(connection, "items") || TableExists(connection, "attrs")))
        return true;
    // expunged_items survives when only its data column is missing.
    const bool expungedRecreated =
        !TableMatches(connection, "expunged_items", kExpungedItemsColumns, 3) ||
        (ColumnExists(connection, "expunged_items", "data") &&
         !TableMatches(connection, "expunged_items", &kExpungedItemsColumns[3], 1));
    return expungedRecreated && TableExists(connection, "expunged_items");
}

bool CBase::KeepCopyOfFile(CSQLiteConnectionRef&)
{
    const CString copyPath = BackupPathFor(m_path);
    CString failure;
    // The check runs in a transaction that holds the write lock; the copy
    // reads the file through a connection of its own, which that lock lets
    // read what is committed, before anything is recreated.
    sqlite3* source = nullptr;
    sqlite3* copy = nullptr;
    if (sqlite3_open_v2(m_path.ToUtf8().c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        failure = CString(source != nullptr ? sqlite3_errmsg(source) : "out of memory");
    } else if (sqlite3_open_v2(copyPath.ToUtf8().c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                               nullptr) == SQLITE_OK) {
        if (sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main")) {
            sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
        }
        if (sqlite3_errcode(copy) != SQLITE_OK)
            failure = CString(sqlite3_errmsg(copy));
    } else {
        failure = CString(copy != nullptr ? sqlite3_errmsg(copy) : "out of memory");
    }
    sqlite3_close(copy);
    sqlite3_close(source);

    if (failure.IsEmpty()) {
        qb::ProcessLogger().Error(
            u"[Base] The tables of %s do not have the expected columns; a copy was kept as %s before recreating them",
            m_path.GetString(), copyPath.GetString());
        return true;
    }
    DeleteFileW(copyPath);
    CString message;
    message.Format(u"no copy of %s could be kept before recreating its tables: %s", m_path, failure);
    qb::ProcessLogger().Error(u"[Base] %s", message.GetString());
    CBaseLastError::SetError(BaseError::BASE_INVALID_SCHEME, message);
    return false;
}

bool CBase::VerifySchema(CSQLiteConnectionRef& connection)
{
    // Recreating a table empties it: the account's items are kept in a copy
    // of the file first, or the file is not opened.
    if (SchemaCheckWouldDropRows(connection) && !KeepCopyOfFile(connection))
        return false;

    const auto recreateItemsAndAttrs = [&] {
        return CreateItemsTable(connection) && CreateAttrsTable(connection);
    };
    if (TableMatches(connection, "items", kItemsColumns, std::size(kItemsColumns))) {
        for (const char16_t* column : kItemsIndexes)
            EnsureItemsIndex(connection, column);
    } else if (!recreateItemsAndAttrs()) {
        return false;
    }
    if (TableMatches(connection, "attrs", kAttrsColumns, std::size(kAttrsColumns))) {
        for (const char16_t* column : kAttrsIndexes)
            EnsureAttrsIndex(connection, column);
    } else if (!recreateItemsAndAttrs()) {
        return false;
    }

    if (!(TableMatches(connection, "src_uid", kSrcUidColumns, 1) && SourceIsUsable(connection, u"src_uid", u"uid")) &&
        !CreateSrcUidTable(connection))
        return false;
    if (!(TableMatches(connection, "src_csn", kSrcCsnColumns, 1) && SourceIsUsable(connection, u"src_csn", u"csn")) &&
        !CreateSrcCsnTable(connection))
        return false;

    if (!UpgradeExpungedItems(connection) && !CreateExpungedItemsTable(connection))
        return false;
    return true;
}

// ---- PRAGMAs ----

bool CBase::SetCacheSize()
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    return connection.ExecFormat(u"PRAGMA cache_size = %u", CachePagesForFileSize(GetDatabaseFileSize()));
}

bool CBase::SetSecureDelete(bool on)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    connection.ExecFormat(u"PRAGMA secure_delete = %u", on ? 1u : 0u);
    return true;
}

bool CBase::Vacuum()
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    connection.ExecFormat(u"PRAGMA auto_vacuum = %u", 0u);
    connection.ExecFormat(u"PRAGMA page_size = %u", kPageSize);
    return connection.Exec(u"VACUUM");
}

// ---- the file ----

void CBase::GetDatabaseName(CString& name) const
{
    const int slash = m_path.ReverseFind(u'/');
    name = m_path.Mid(slash + 1);
    if (const int dot = name.ReverseFind(u'.'); dot > 0)
        name.Truncate(dot);
}

ULONGLONG CBase::GetDatabaseFileSize() const
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (m_path.IsEmpty() || !GetFileAttributesExW(m_path, GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// ---- the open transactions ----

void CBase::AddTran(CTran* transaction)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return;
    std::lock_guard guard(m_transLock);
    if (std::find(m_trans.begin(), m_trans.end(), transaction) == m_trans.end())
        m_trans.push_back(transaction);
}

bool CBase::RemoveTran(CTran* transaction)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    std::lock_guard guard(m_transLock);
    const auto found = std::find(m_trans.begin(), m_trans.end(), transaction);
    if (found == m_trans.end())
        return false;
    m_trans.erase(found);
    return true;
}

std::size_t CBase::GetTranCount()
{
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    std::lock_guard guard(m_transLock);
    return m_trans.size();
}

std::vector<CTran*> CBase::GetOtherTrans(const CTran* except)
{
    std::lock_guard guard(m_transLock);
    std::vector<CTran*> others;
    for (CTran* transaction : m_trans) {
        if (transaction != except)
            others.push_back(transaction);
    }
    return others;
}
