// The registry: one SQLite file of keys and values, its open handles, and
// the Win32 functions over them.

#include "platform/Registry.h"

#include "platform/Folders.h"
#include "platform/Handle.h"
#include "platform/registry/RegistryNames.h"
#include "platform/Unicode.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

using namespace winx::detail;

namespace {

using KeyId = sqlite3_int64;

constexpr KeyId kClassesRootId = 1;
constexpr KeyId kCurrentUserId = 2;
constexpr KeyId kLocalMachineId = 3;

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 10000;

constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kDeleteRight = 0x00010000;


// ---------------------------------------------------------------------------
// SQLite access

// Carries a failed SQLite call to the registry function that made it, which
// answers it as a Win32 code. Nothing of it leaves this file.
struct SqlFailure {
    int code;
};

void Check(int rc)
{
    if (rc != SQLITE_OK)
        throw SqlFailure{rc};
}

// One use of a cached prepared statement: bound, stepped, and reset with its
// bindings cleared when the use ends.
class CStatementUse {
public:
    explicit CStatementUse(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~CStatementUse()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    CStatementUse(const CStatementUse&) = delete;
    CStatementUse& operator=(const CStatementUse&) = delete;

    CStatementUse& Bind(int index, sqlite3_int64 value)
    {
        Check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    CStatementUse& BindBytes(int index, const void* data, size_t size)
    {
        // A non-null pointer keeps an empty name an empty blob, not NULL.
        static const char kEmpty = 0;
        Check(sqlite3_bind_blob64(m_stmt, index, size ? data : &kEmpty, size, SQLITE_STATIC));
        return *this;
    }
    CStatementUse& BindBytes(int index, const std::string& bytes) { return BindBytes(index, bytes.data(), bytes.size()); }
    CStatementUse& BindNull(int index)
    {
        Check(sqlite3_bind_null(m_stmt, index));
        return *this;
    }

    // True while there is a row.
    bool Step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw SqlFailure{rc};
    }
    void Run()
    {
        while (Step()) {
        }
    }

    sqlite3_int64 Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::u16string Name(int column) const
    {
        const void* data = sqlite3_column_blob(m_stmt, column);
        return NameFromBytes(data, sqlite3_column_bytes(m_stmt, column));
    }
    std::vector<BYTE> Bytes(int column) const
    {
        const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
    }

private:
    sqlite3_stmt* m_stmt;
};

// A stored value as read.
struct SValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct SKeyEntry {
    std::u16string name;
    std::optional<std::u16string> className;
    sqlite3_int64 lastWrite = 0;
};

struct SKeyInfo {
    std::optional<std::u16string> className;
    sqlite3_int64 lastWrite = 0;
    DWORD subKeys = 0;
    DWORD maxSubKeyLength = 0;
    DWORD maxClassLength = 0;
    DWORD values = 0;
    DWORD maxValueNameLength = 0;
    DWORD maxValueLength = 0;
};

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER,
    name BLOB NOT NULL,
    fold BLOB NOT NULL,
    class BLOB,
    lastWrite INTEGER NOT NULL,
    UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
    seq INTEGER PRIMARY KEY,
    key INTEGER NOT NULL,
    name BLOB NOT NULL,
    fold BLOB NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, fold));
)sql";

// The process's connection to the registry file, with its prepared
// statements kept for reuse. The caller serialises every use.
class CRegistryFile {
public:
    CRegistryFile() = default;
    ~CRegistryFile() { Close(); }
    CRegistryFile(const CRegistryFile&) = delete;
    CRegistryFile& operator=(const CRegistryFile&) = delete;

    bool IsOpen() const { return m_db != nullptr; }

    void Open(const std::string& path)
    {
        PrepareFile(path);
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
        m_db = db;
        if (rc != SQLITE_OK) {
            Close();
            throw SqlFailure{SQLITE_CANTOPEN};
        }
        try {
            Configure();
        } catch (...) {
            Close();
            throw;
        }
    }

    void Close()
    {
        for (auto& [sql, stmt] : m_statements)
            sqlite3_finalize(stmt);
        m_statements.clear();
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
    }

    CStatementUse Statement(const char* sql)
    {
        auto it = m_statements.find(sql);
        if (it == m_statements.end()) {
            sqlite3_stmt* stmt = nullptr;
            Check(sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
            it = m_statements.emplace(sql, stmt).first;
        }
        return CStatementUse(it->second);
    }

    void Execute(const char* sql) { Check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr)); }
    sqlite3_int64 LastInsertId() const { return sqlite3_last_insert_rowid(m_db); }
    int Changes() const { return sqlite3_changes(m_db); }
    bool InTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

    // --- keys ---

    std::optional<KeyId> FindChild(KeyId parent, std::u16string_view name)
    {
        const std::string fold = FoldBytes(name);
        CStatementUse q = Statement("SELECT id FROM keys WHERE parent=?1 AND fold=?2");
        q.Bind(1, parent).BindBytes(2, fold);
        if (!q.Step())
            return std::nullopt;
        return q.Int(0);
    }

    KeyId CreateChild(KeyId parent, std::u16string_view name, const char16_t* className, sqlite3_int64 now)
    {
        const std::string bytes = NameBytes(name);
        const std::string fold = FoldBytes(name);
        const std::string classBytes = className ? NameBytes(className) : std::string();
        {
            CStatementUse q = Statement("INSERT INTO keys(parent, name, fold, class, lastWrite) VALUES(?1, ?2, ?3, ?4, ?5)");
            q.Bind(1, parent).BindBytes(2, bytes).BindBytes(3, fold).Bind(5, now);
            if (className)
                q.BindBytes(4, classBytes);
            else
                q.BindNull(4);
            q.Run();
        }
        const KeyId id = LastInsertId();
        Touch(parent, now);
        return id;
    }

    bool KeyExists(KeyId id)
    {
        CStatementUse q = Statement("SELECT 1 FROM keys WHERE id=?1");
        q.Bind(1, id);
        return q.Step();
    }

    // The parent of a key; nullopt for a hive's root (or a key that is gone).
    std::optional<KeyId> ParentOf(KeyId id)
    {
        CStatementUse q = Statement("SELECT parent FROM keys WHERE id=?1");
        q.Bind(1, id);
        if (!q.Step() || q.IsNull(0))
            return std::nullopt;
        return q.Int(0);
    }

    bool HasChildren(KeyId id)
    {
        CStatementUse q = Statement("SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
        q.Bind(1, id);
        return q.Step();
    }

    void Touch(KeyId id, sqlite3_int64 now)
    {
        CStatementUse q = Statement("UPDATE keys SET lastWrite=?2 WHERE id=?1");
        q.Bind(1, id).Bind(2, now);
        q.Run();
    }

    // Deletes the sub-keys of `id` with everything below them, and its values;
    // with `includingSelf` the key itself too.
    void DeleteSubtree(KeyId id, bool includingSelf)
    {
        {
            CStatementUse q = Statement(
                "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id) "
                "DELETE FROM vals WHERE key IN sub");
            q.Bind(1, id);
            q.Run();
        }
        CStatementUse q = Statement(
            "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent=?1 "
            "UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id) "
            "DELETE FROM keys WHERE id IN sub OR (?2 AND id=?1)");
        q.Bind(1, id).Bind(2, includingSelf ? 1 : 0);
        q.Run();
    }

    std::optional<SKeyEntry> SubKeyAt(KeyId parent, DWORD index)
    {
        CStatementUse q = Statement("SELECT name, class, lastWrite FROM keys WHERE parent=?1 ORDER BY fold LIMIT 1 OFFSET ?2");
        q.Bind(1, parent).Bind(2, index);
        if (!q.Step())
            return std::nullopt;
        SKeyEntry entry;
        entry.name = q.Name(0);
        if (!q.IsNull(1))
            entry.className = q.Name(1);
        entry.lastWrite = q.Int(2);
        return entry;
    }

    SKeyInfo Info(KeyId id)
    {
        SKeyInfo info;
        {
            CStatementUse q = Statement("SELECT class, lastWrite FROM keys WHERE id=?1");
            q.Bind(1, id);
            if (q.Step()) {
                if (!q.IsNull(0))
                    info.className = q.Name(0);
                info.lastWrite = q.Int(1);
            }
        }
        {
            CStatementUse q = Statement(
                "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(class)), 0) FROM keys WHERE parent=?1");
            q.Bind(1, id);
            q.Step();
            info.subKeys = static_cast<DWORD>(q.Int(0));
            info.maxSubKeyLength = static_cast<DWORD>(q.Int(1) / 2);
            info.maxClassLength = static_cast<DWORD>(q.Int(2) / 2);
        }
        CStatementUse q = Statement(
            "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) FROM vals WHERE key=?1");
        q.Bind(1, id);
        q.Step();
        info.values = static_cast<DWORD>(q.Int(0));
        info.maxValueNameLength = static_cast<DWORD>(q.Int(1) / 2);
        info.maxValueLength = static_cast<DWORD>(q.Int(2));
        return info;
    }

    // --- values ---

    std::optional<SValue> Value(KeyId key, std::u16string_view name)
    {
        const std::string fold = FoldBytes(name);
        CStatementUse q = Statement("SELECT name, type, data FROM vals WHERE key=?1 AND fold=?2");
        q.Bind(1, key).BindBytes(2, fold);
        if (!q.Step())
            return std::nullopt;
        return SValue{q.Name(0), static_cast<DWORD>(q.Int(1)), q.Bytes(2)};
    }

    std::optional<SValue> ValueAt(KeyId key, DWORD index)
    {
        CStatementUse q = Statement("SELECT name, type, data FROM vals WHERE key=?1 ORDER BY seq LIMIT 1 OFFSET ?2");
        q.Bind(1, key).Bind(2, index);
        if (!q.Step())
            return std::nullopt;
        return SValue{q.Name(0), static_cast<DWORD>(q.Int(1)), q.Bytes(2)};
    }

    // An existing value keeps its name's case and its place in the order.
    void SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size)
    {
        const std::string bytes = NameBytes(name);
        const std::string fold = FoldBytes(name);
        CStatementUse q = Statement(
            "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
        q.Bind(1, key).BindBytes(2, bytes).BindBytes(3, fold).Bind(4, type).BindBytes(5, data, size);
        q.Run();
    }

    bool DeleteValue(KeyId key, std::u16string_view name)
    {
        const std::string fold = FoldBytes(name);
        CStatementUse q = Statement("DELETE FROM vals WHERE key=?1 AND fold=?2");
        q.Bind(1, key).BindBytes(2, fold);
        q.Run();
        return Changes() > 0;
    }

private:
    // The file is made by us, private to the user, before SQLite opens it; a
    // link in its place is refused.
    static void PrepareFile(const std::string& path)
    {
        const winx::CUniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.IsValid())
            throw SqlFailure{SQLITE_CANTOPEN};
        struct stat st {};
        const bool regular = ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
        if (regular && (st.st_mode & 0077))
            ::fchmod(fd.Get(), 0600);
        if (!regular)
            throw SqlFailure{SQLITE_CANTOPEN};
    }

    void Configure()
    {
        sqlite3_extended_result_codes(m_db, 1);
        Check(sqlite3_busy_timeout(m_db, kBusyTimeoutMs));
        Check(sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr));
        Check(sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr));
        Execute("PRAGMA trusted_schema=OFF");
        {
            CStatementUse q = Statement("PRAGMA journal_mode=WAL");
            if (!q.Step())
                throw SqlFailure{SQLITE_ERROR};
        }
        Execute("PRAGMA synchronous=NORMAL");

        // Several processes may start at once: the schema is made under the
        // write lock, and a file of a later format is left alone.
        Execute("BEGIN IMMEDIATE");
        try {
            int version = 0;
            {
                CStatementUse q = Statement("PRAGMA user_version");
                if (q.Step())
                    version = static_cast<int>(q.Int(0));
            }
            if (version > kSchemaVersion)
                throw SqlFailure{SQLITE_CANTOPEN};
            if (version < kSchemaVersion) {
                Execute(kSchema);
                const sqlite3_int64 now = FileTimeNow();
                const std::pair<KeyId, const char16_t*> hives[] = {
                    {kClassesRootId, u"HKEY_CLASSES_ROOT"},
                    {kCurrentUserId, u"HKEY_CURRENT_USER"},
                    {kLocalMachineId, u"HKEY_LOCAL_MACHINE"},
                };
                for (const auto& [id, name] : hives) {
                    const std::string bytes = NameBytes(name);
                    const std::string fold = FoldBytes(name);
                    CStatementUse q = Statement(
                        "INSERT OR IGNORE INTO keys(id, parent, name, fold, lastWrite) VALUES(?1, NULL, ?2, ?3, ?4)");
                    q.Bind(1, id).BindBytes(2, bytes).BindBytes(3, fold).Bind(4, now);
                    q.Run();
                }
                Execute("PRAGMA user_version=1");
            }
            Execute("COMMIT");
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

// A transaction that rolls back unless committed. Changes take the write lock
// at once, so two writers never deadlock on an upgrade.
class CTransaction {
public:
    CTransaction(CRegistryFile& file, bool write) : m_file(file)
    {
        m_file.Execute(write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    ~CTransaction()
    {
        if (!m_committed && m_file.InTransaction()) {
            try {
                m_file.Execute("ROLLBACK");
            } catch (const SqlFailure&) {
            }
        }
    }
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    void Commit()
    {
        m_file.Execute("COMMIT");
        m_committed = true;
    }

private:
    CRegistryFile& m_file;
    bool m_committed = false;
};

// ---------------------------------------------------------------------------
// Handles

struct SOpenKey {
    KeyId id = 0;
    REGSAM access = 0;
};

REGSAM GrantedAccess(REGSAM desired)
{
    if (desired & (kMaximumAllowed | kGenericAll))
        return KEY_ALL_ACCESS;
    REGSAM granted = desired & ~(kGenericRead | kGenericWrite | kGenericExecute | KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (desired & kGenericRead)
        granted |= KEY_READ;
    if (desired & kGenericWrite)
        granted |= KEY_WRITE;
    if (desired & kGenericExecute)
        granted |= KEY_EXECUTE;
    return granted;
}

// The process's open key handles. A handle is a number, never a pointer, and
// numbers are not reused, so a stale handle is refused.
class CHandleTable {
public:
    HKEY Add(SOpenKey key)
    {
        m_next += kStep;
        if (m_next >= kPredefinedFirst && m_next <= kPredefinedLast)
            m_next = kPredefinedLast + kStep;
        m_keys.emplace(m_next, key);
        return reinterpret_cast<HKEY>(m_next);
    }

    std::optional<SOpenKey> Find(HKEY key) const
    {
        const auto value = reinterpret_cast<std::uintptr_t>(key);
        switch (value) {
        case 0x80000000u: return SOpenKey{kClassesRootId, KEY_ALL_ACCESS};
        case 0x80000001u: return SOpenKey{kCurrentUserId, KEY_ALL_ACCESS};
        case 0x80000002u: return SOpenKey{kLocalMachineId, KEY_ALL_ACCESS};
        default: break;
        }
        const auto it = m_keys.find(value);
        if (it == m_keys.end())
            return std::nullopt;
        return it->second;
    }

    static bool IsPredefined(HKEY key)
    {
        const auto value = reinterpret_cast<std::uintptr_t>(key);
        return value >= kPredefinedFirst && value <= kPredefinedLast;
    }

    bool Remove(HKEY key) { return m_keys.erase(reinterpret_cast<std::uintptr_t>(key)) > 0; }

private:
    static constexpr std::uintptr_t kStep = 0x10;
    static constexpr std::uintptr_t kPredefinedFirst = 0x80000000u;
    static constexpr std::uintptr_t kPredefinedLast = 0x800000FFu;

    std::uintptr_t m_next = 0;
    std::unordered_map<std::uintptr_t, SOpenKey> m_keys;
};

// ---------------------------------------------------------------------------
// The registry of the process: its file, its handles and one lock for both.

LSTATUS StatusFromSql(int code, bool write)
{
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_NOMEM: return ERROR_OUTOFMEMORY;
    case SQLITE_TOOBIG: return ERROR_INVALID_PARAMETER;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB: return ERROR_CANTOPEN;
    default: return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

class CRegistry {
public:
    // Made on first use and never destroyed: code that runs while the process
    // ends (at-exit lists, other objects' destructors) may still read and
    // write settings. Every change is committed when it is made, so nothing
    // waits for a close.
    static CRegistry& Instance()
    {
        union Immortal {
            Immortal() : registry() {}
            ~Immortal() {}
            CRegistry registry;
        };
        static Immortal holder;
        return holder.registry;
    }

    CRegistry() = default;

    // Runs `body(file, key)` for the open key `handle` under the lock and in
    // one transaction; failures of the file come back as Win32 codes.
    template <class Body>
    LSTATUS WithKey(HKEY handle, REGSAM needed, bool write, Body&& body)
    {
        std::lock_guard lock(m_mutex);
        const std::optional<SOpenKey> key = m_handles.Find(handle);
        if (!key)
            return ERROR_INVALID_HANDLE;
        if ((key->access & needed) != needed)
            return ERROR_ACCESS_DENIED;
        try {
            if (const LSTATUS opened = EnsureOpen(); opened != ERROR_SUCCESS)
                return opened;
            CTransaction transaction(m_file, write);
            if (!m_file.KeyExists(key->id))
                return ERROR_KEY_DELETED;
            const LSTATUS status = body(m_file, key->id);
            if (status == ERROR_SUCCESS)
                transaction.Commit();
            return status;
        } catch (const SqlFailure& failure) {
            return StatusFromSql(failure.code, write);
        } catch (const std::bad_alloc&) {
            return ERROR_OUTOFMEMORY;
        }
    }

    // A handle is handed out only once the key it names has been committed.
    HKEY AddHandle(KeyId id, REGSAM access)
    {
        std::lock_guard lock(m_mutex);
        return m_handles.Add(SOpenKey{id, GrantedAccess(access)});
    }

    LSTATUS CloseHandle(HKEY handle)
    {
        std::lock_guard lock(m_mutex);
        if (CHandleTable::IsPredefined(handle) && m_handles.Find(handle))
            return ERROR_SUCCESS;
        return m_handles.Remove(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    }

    bool IsValid(HKEY handle)
    {
        std::lock_guard lock(m_mutex);
        return m_handles.Find(handle).has_value();
    }

    void CloseFile()
    {
        std::lock_guard lock(m_mutex);
        m_file.Close();
    }

private:
    LSTATUS EnsureOpen()
    {
        if (m_file.IsOpen())
            return ERROR_SUCCESS;
        const CString path = winx::GetRegistryFilePath();
        if (path.IsEmpty())
            return ERROR_CANTOPEN;
        m_file.Open(path.ToUtf8());
        return ERROR_SUCCESS;
    }

    std::mutex m_mutex;
    CRegistryFile m_file;
    CHandleTable m_handles;
};

// Walks `parts` down from `start`; nullopt when a key on the way is missing.
std::optional<KeyId> FindPath(CRegistryFile& file, KeyId start, const std::vector<std::u16string_view>& parts)
{
    KeyId id = start;
    for (std::u16string_view part : parts) {
        const std::optional<KeyId> child = file.FindChild(id, part);
        if (!child)
            return std::nullopt;
        id = *child;
    }
    return id;
}

// A value handed to the caller's buffer, as RegQueryValueExW and
// RegEnumValueW hand it.
LSTATUS DeliverData(const SValue& value, DWORD* type, BYTE* data, DWORD* dataSize)
{
    if (type)
        *type = value.type;
    if (!dataSize)
        return ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(value.data.size());
    if (data) {
        if (*dataSize < needed) {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        std::copy(value.data.begin(), value.data.end(), data);
    }
    *dataSize = needed;
    return ERROR_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------------------
// The Win32 functions

LSTATUS RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD /*reserved*/, const char16_t* className, DWORD options,
                        REGSAM access, const void* /*security*/, PHKEY result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (options & REG_OPTION_VOLATILE)
        return ERROR_NOT_SUPPORTED;
    std::vector<std::u16string_view> parts;
    if (const LSTATUS split = SplitKeyPath(subKey, parts); split != ERROR_SUCCESS)
        return split;
    CRegistry& registry = CRegistry::Instance();
    KeyId opened = 0;
    bool created = false;
    const LSTATUS status = registry.WithKey(key, 0, true, [&](CRegistryFile& file, KeyId id) -> LSTATUS {
        created = false;
        const sqlite3_int64 now = FileTimeNow();
        for (size_t i = 0; i < parts.size(); ++i) {
            if (const std::optional<KeyId> child = file.FindChild(id, parts[i])) {
                id = *child;
                continue;
            }
            const bool last = i + 1 == parts.size();
            id = file.CreateChild(id, parts[i], last ? className : nullptr, now);
            created = true;
        }
        opened = id;
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS)
        return status;
    *result = registry.AddHandle(opened, access);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD /*options*/, REGSAM access, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::u16string_view> parts;
    if (const LSTATUS split = SplitKeyPath(subKey, parts); split != ERROR_SUCCESS)
        return split;
    CRegistry& registry = CRegistry::Instance();
    KeyId opened = 0;
    const LSTATUS status = registry.WithKey(key, 0, false, [&](CRegistryFile& file, KeyId id) -> LSTATUS {
        const std::optional<KeyId> found = FindPath(file, id, parts);
        if (!found)
            return ERROR_FILE_NOT_FOUND;
        opened = *found;
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS)
        return status;
    *result = registry.AddHandle(opened, access);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    return CRegistry::Instance().CloseHandle(key);
}

LSTATUS RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                         DWORD* dataSize)
{
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    return CRegistry::Instance().WithKey(key, KEY_QUERY_VALUE, false, [&](CRegistryFile& file, KeyId id) -> LSTATUS {
        const std::optional<SValue> value = file.Value(id, ViewOf(valueName));
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        return DeliverData(*value, type, data, dataSize);
    });
}

LSTATUS RegSetValueExW(HKEY key, const char16_t* valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                       DWORD dataSize)
{
    if (!data && dataSize)
        return ERROR_INVALID_PARAMETER;
    if (const LSTATUS name = CheckValueName(valueName); name != ERROR_SUCCESS)
        return name;
    return CRegistry::Instance().WithKey(key, KEY_SET_VALUE, true, [&](CRegistryFile& file, KeyId id) -> LSTATUS {
        file.SetValue(id, ViewOf(valueName), type, data, dataSize);
        file.Touch(id, FileTimeNow());
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValueW(HKEY key, const char16_t* valueName)
{
    return CRegistry::Instance().WithKey(key, KEY_SET_VALUE, true, [&](CRegistryFile& file, KeyId id) -> LSTATUS {
        if (!file.DeleteValue(id, ViewOf(valueName)))
            return ERROR_FILE_NOT_FOUND;
        file.Touch(id, FileTimeNow());
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteKeyW(HKEY key, const char16_t* subKey)
{
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string_view> parts;
    if (const LSTATUS split = SplitKeyPath(subKey, parts); split != ERROR_SUCCESS)
        return split;
    return CRegistry::Instance().WithKey(key, 0, true, [&](CRegistryFile& file, KeyId id) -> LSTATUS {
        const std::optional<KeyId> target = FindPath(file, id, parts);
        if (!target)
            return ERROR_FILE_NOT_FOUND;
        const std::optional<KeyId> parent = file.ParentOf(*target);
        if (!parent || file.HasChildren(*target))
            return ERROR_ACCESS_DENIED;
        file.DeleteSubtree(*target, true);
        file.Touch(*parent, FileTimeNow());
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteTreeW(HKEY key, const char16_t* subKey)
{
    std::vector<std::u16string_view> parts;
    if (const LSTATUS split = SplitKeyPath(subKey, parts); split != ERROR_SUCCESS)
        return split;
    // Emptying the handle's own key needs the rights to see and delete what
    // is in it; a named sub-key is reached like RegOpenKeyExW reaches it.
    const REGSAM needed = parts.empty() ? (KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | kDeleteRight) : 0;
    return CRegistry::Instance().WithKey(key, needed, true, [&](CRegistryFile& file, KeyId id) -> LSTATUS {
        const std::optional<KeyId> target = FindPath(file, id, parts);
        if (!target)
            return ERROR_FILE_NOT_FOUND;
        const sqlite3_int64 now = FileTimeNow();
        if (parts.empty()) {
            file.DeleteSubtree(*target, false);
            file.Touch(*target, now);
        } else {
            const std::optional<KeyId> parent = file.ParentOf(*target);
            file.DeleteSubtree(*target, true);
            if (parent)
                file.Touch(*parent, now);
        }
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD* /*reserved*/, DWORD* type,
                      BYTE* data, DWORD* dataSize)
{
    if (!name || !nameLength || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    return CRegistry::Instance().WithKey(key, KEY_QUERY_VALUE, false, [&](CRegistryFile& file, KeyId id) -> LSTATUS {
        const std::optional<SValue> value = file.ValueAt(id, index);
        if (!value)
            return ERROR_NO_MORE_ITEMS;
        if (!CopyName(value->name, name, nameLength))
            return ERROR_MORE_DATA;
        return DeliverData(*value, type, data, dataSize);
    });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD* /*reserved*/,
                      char16_t* className, DWORD* classLength, FILETIME* lastWriteTime)
{
    if (!name || !nameLength || (className && !classLength))
        return ERROR_INVALID_PARAMETER;
    return CRegistry::Instance().WithKey(key, KEY_ENUMERATE_SUB_KEYS, false,
                                         [&](CRegistryFile& file, KeyId id) -> LSTATUS {
        const std::optional<SKeyEntry> entry = file.SubKeyAt(id, index);
        if (!entry)
            return ERROR_NO_MORE_ITEMS;
        if (!CopyName(entry->name, name, nameLength))
            return ERROR_MORE_DATA;
        if (className && !CopyName(entry->className.value_or(u""), className, classLength))
            return ERROR_MORE_DATA;
        if (lastWriteTime)
            *lastWriteTime = ToFileTime(entry->lastWrite);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryInfoKeyW(HKEY key, char16_t* className, DWORD* classLength, DWORD* /*reserved*/, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                         DWORD* maxValueLength, DWORD* securityDescriptorSize, FILETIME* lastWriteTime)
{
    if (className && !classLength)
        return ERROR_INVALID_PARAMETER;
    return CRegistry::Instance().WithKey(key, KEY_QUERY_VALUE, false, [&](CRegistryFile& file, KeyId id) -> LSTATUS {
        const SKeyInfo info = file.Info(id);
        if (className && !CopyName(info.className.value_or(u""), className, classLength))
            return ERROR_MORE_DATA;
        if (!className && classLength)
            *classLength = static_cast<DWORD>(info.className.value_or(u"").size());
        if (subKeys)
            *subKeys = info.subKeys;
        if (maxSubKeyLength)
            *maxSubKeyLength = info.maxSubKeyLength;
        if (maxClassLength)
            *maxClassLength = info.maxClassLength;
        if (values)
            *values = info.values;
        if (maxValueNameLength)
            *maxValueNameLength = info.maxValueNameLength;
        if (maxValueLength)
            *maxValueLength = info.maxValueLength;
        if (securityDescriptorSize)
            *securityDescriptorSize = 0;
        if (lastWriteTime)
            *lastWriteTime = ToFileTime(info.lastWrite);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegFlushKey(HKEY key)
{
    return CRegistry::Instance().IsValid(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// ---------------------------------------------------------------------------

namespace winx {

CString GetRegistryFilePath()
{
    const CString folder = GetKnownFolder(KnownFolder::Config);
    if (folder.IsEmpty())
        return CString();
    return folder + u"/registry.db";
}

void CloseRegistry()
{
    CRegistry::Instance().CloseFile();
}

}  // namespace winx
