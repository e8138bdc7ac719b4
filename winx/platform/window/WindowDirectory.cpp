#include "platform/window/WindowDirectory.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Thread.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winx {

namespace {

// Other processes hold the directory's write lock for a few statements; a
// longer wait means a stuck process, and the call fails instead of hanging.
constexpr int kBusyTimeoutMs = 2000;

constexpr std::uint32_t kFirstBlock = 1;
constexpr std::uint32_t kLastBlock = 0xFFFF;

std::atomic<bool> g_directoryGone{false};

std::string Bytes(std::u16string_view text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// A statement that is finalised when it goes out of scope.
class CStatement {
public:
    CStatement(sqlite3* db, const char* sql)
    {
        if (!db || ::sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~CStatement() { ::sqlite3_finalize(m_stmt); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    bool IsValid() const { return m_stmt != nullptr; }
    CStatement& Bind(int index, sqlite3_int64 value)
    {
        if (m_stmt && ::sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
            m_failed = true;
        return *this;
    }
    CStatement& Bind(int index, const std::string& bytes)
    {
        if (m_stmt && ::sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
            m_failed = true;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return m_stmt && !m_failed ? ::sqlite3_step(m_stmt) : SQLITE_ERROR; }
    bool Run() { return Step() == SQLITE_DONE; }
    sqlite3_int64 Int(int column) const { return ::sqlite3_column_int64(m_stmt, column); }
    std::u16string Text(int column) const
    {
        const void* data = ::sqlite3_column_blob(m_stmt, column);
        const int size = ::sqlite3_column_bytes(m_stmt, column);
        std::u16string text(static_cast<std::size_t>(size) / sizeof(char16_t), u'\0');
        if (data && !text.empty())
            std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
        return text;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_failed = false;
};

PublishedWindow ReadWindow(const CStatement& row)
{
    PublishedWindow window;
    window.handle = static_cast<std::uint32_t>(row.Int(0));
    window.processId = static_cast<DWORD>(row.Int(1));
    window.threadId = static_cast<DWORD>(row.Int(2));
    window.className = row.Text(3);
    window.title = row.Text(4);
    return window;
}

// Makes the folder private to the user, or checks that it is: a real folder
// (not a link) of this user.
bool PreparePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastErrorFromErrno();
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

// Creates the database file, private to the user, without following a link.
bool PrepareDatabaseFile(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    ::close(fd);
    if (!regular)
        SetLastError(ERROR_ACCESS_DENIED);
    return regular;
}

}  // namespace

std::u16string WindowClassKey(std::u16string_view className)
{
    std::u16string key(className);
    for (char16_t& ch : key) {
        if (ch >= u'a' && ch <= u'z')
            ch = static_cast<char16_t>(ch - u'a' + u'A');
    }
    return key;
}

CWindowDirectory* CWindowDirectory::Instance()
{
    static CWindowDirectory directory;
    return g_directoryGone.load(std::memory_order_acquire) ? nullptr : &directory;
}

CWindowDirectory::~CWindowDirectory()
{
    g_directoryGone.store(true, std::memory_order_release);
    std::lock_guard lock(m_mutex);
    CloseLocked();
}

std::string CWindowDirectory::FolderPath()
{
    const CString runtime = GetKnownFolder(KnownFolder::Runtime);
    if (runtime.IsEmpty())
        return std::string();
    return ToNativePath(runtime.View()) + "/windows";
}

std::string CWindowDirectory::EndpointPath(DWORD processId)
{
    const std::string folder = FolderPath();
    return folder.empty() ? folder : folder + "/" + std::to_string(processId) + ".sock";
}

std::string CWindowDirectory::MarkerPath(DWORD processId)
{
    const std::string folder = FolderPath();
    return folder.empty() ? folder : folder + "/" + std::to_string(processId) + ".live";
}

bool CWindowDirectory::Execute(const char* sql)
{
    return ::sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void CWindowDirectory::CloseLocked()
{
    if (m_db && m_marker.IsOpen()) {
        // A clean end takes this process's records with it.
        DropProcessLocked(GetCurrentProcessId());
    }
    if (m_db)
        ::sqlite3_close(m_db);
    m_db = nullptr;
    m_path.clear();
    m_marker.Close();
}

bool CWindowDirectory::EnsureReady()
{
    const std::string folder = FolderPath();
    if (folder.empty())
        return false;  // the folder lookup set the last error
    const std::string path = folder + "/windows.db";
    if (m_db && m_path == path)
        return true;
    CloseLocked();  // the runtime folder moved (tests do that)
    if (!PreparePrivateFolder(folder) || !PrepareDatabaseFile(path))
        return false;
    sqlite3* db = nullptr;
    const int rc = ::sqlite3_open_v2(path.c_str(), &db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    m_db = db;
    bool ready = rc == SQLITE_OK && ::sqlite3_busy_timeout(m_db, kBusyTimeoutMs) == SQLITE_OK;
    if (ready) {
        ::sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        ::sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // Several processes start at once: the schema is made under the
        // write lock.
        ready = Execute("BEGIN IMMEDIATE");
        if (ready) {
            ready = Execute("CREATE TABLE IF NOT EXISTS blocks(block INTEGER PRIMARY KEY, pid INTEGER NOT NULL)") &&
                    Execute("CREATE TABLE IF NOT EXISTS next_block(id INTEGER PRIMARY KEY CHECK(id = 0), "
                            "block INTEGER NOT NULL)") &&
                    Execute("CREATE TABLE IF NOT EXISTS windows(seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "hwnd INTEGER NOT NULL UNIQUE, pid INTEGER NOT NULL, tid INTEGER NOT NULL, "
                            "class_key BLOB NOT NULL, class BLOB NOT NULL, title BLOB NOT NULL)") &&
                    Execute("CREATE INDEX IF NOT EXISTS windows_by_class ON windows(class_key)") &&
                    Execute("COMMIT");
            if (!ready)
                Execute("ROLLBACK");
        }
    }
    if (!ready) {
        if (m_db)
            ::sqlite3_close(m_db);
        m_db = nullptr;
        SetLastError(ERROR_CANTOPEN);
        return false;
    }
    m_path = path;
    return EnsureOwnMarker();
}

bool CWindowDirectory::EnsureOwnMarker()
{
    if (m_marker.IsOpen())
        return true;
    const DWORD self = GetCurrentProcessId();
    const std::string path = MarkerPath(self);
    // A marker under this process's id was left by an earlier process with
    // the same id; a live one means a process of another process-id space
    // shares the folder, and this one stays out of the directory.
    if (CLivenessFile::RemoveIfAbandoned(CString(path.c_str())) == CLivenessFile::Probe::Live) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (!m_marker.Create(CString(path.c_str())))
        return false;
    DropProcessLocked(self);
    return true;
}

void CWindowDirectory::DropProcessLocked(DWORD processId)
{
    CStatement(m_db, "DELETE FROM windows WHERE pid = ?1").Bind(1, processId).Run();
    CStatement(m_db, "DELETE FROM blocks WHERE pid = ?1").Bind(1, processId).Run();
    // The endpoint of an ended process; a new one under the same id is made
    // only after this process's marker exists, and the own id's records are
    // dropped before that.
    const std::string endpoint = EndpointPath(processId);
    struct stat st {};
    if (processId != GetCurrentProcessId() && !endpoint.empty() && ::lstat(endpoint.c_str(), &st) == 0 &&
        S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
        ::unlink(endpoint.c_str());
}

bool CWindowDirectory::IsLiveLocked(DWORD processId)
{
    if (processId == GetCurrentProcessId())
        return m_marker.IsOpen();
    const std::string path = MarkerPath(processId);
    if (path.empty())
        return false;
    if (CLivenessFile::RemoveIfAbandoned(CString(path.c_str())) == CLivenessFile::Probe::Live)
        return true;
    DropProcessLocked(processId);
    return false;
}

bool CWindowDirectory::Open()
{
    std::lock_guard lock(m_mutex);
    return EnsureReady();
}

bool CWindowDirectory::IsProcessLive(DWORD processId)
{
    std::lock_guard lock(m_mutex);
    if (!EnsureReady())
        return false;
    return IsLiveLocked(processId);
}

std::uint16_t CWindowDirectory::AllocateHandleBlock()
{
    std::lock_guard lock(m_mutex);
    if (!EnsureReady())
        return 0;
    if (!Execute("BEGIN IMMEDIATE")) {
        SetLastError(ERROR_BUSY);
        return 0;
    }
    const DWORD self = GetCurrentProcessId();
    std::uint32_t next = kFirstBlock;
    {
        CStatement read(m_db, "SELECT block FROM next_block WHERE id = 0");
        if (read.Step() == SQLITE_ROW)
            next = static_cast<std::uint32_t>(read.Int(0));
    }
    if (next < kFirstBlock || next > kLastBlock)
        next = kFirstBlock;
    std::uint32_t taken = 0;
    for (std::uint32_t tries = 0; tries <= kLastBlock - kFirstBlock && taken == 0; ++tries) {
        const std::uint32_t candidate = next;
        next = candidate == kLastBlock ? kFirstBlock : candidate + 1;
        CStatement owner(m_db, "SELECT pid FROM blocks WHERE block = ?1");
        owner.Bind(1, candidate);
        const int rc = owner.Step();
        if (rc == SQLITE_DONE) {
            taken = candidate;
        } else if (rc == SQLITE_ROW) {
            const DWORD ownerId = static_cast<DWORD>(owner.Int(0));
            // A block of a process that ended is free again (its records go
            // with the check).
            if (ownerId != self && !IsLiveLocked(ownerId))
                taken = candidate;
        } else {
            break;
        }
    }
    const bool stored =
        taken != 0 &&
        CStatement(m_db, "INSERT OR REPLACE INTO blocks(block, pid) VALUES(?1, ?2)").Bind(1, taken).Bind(2, self).Run() &&
        CStatement(m_db, "INSERT OR REPLACE INTO next_block(id, block) VALUES(0, ?1)").Bind(1, next).Run() &&
        Execute("COMMIT");
    if (!stored) {
        Execute("ROLLBACK");
        SetLastError(taken == 0 ? ERROR_NOT_ENOUGH_MEMORY : ERROR_CANTWRITE);
        return 0;
    }
    return static_cast<std::uint16_t>(taken);
}

bool CWindowDirectory::Publish(const PublishedWindow& window)
{
    std::lock_guard lock(m_mutex);
    if (!EnsureReady())
        return false;
    CStatement insert(m_db,
                      "INSERT OR REPLACE INTO windows(hwnd, pid, tid, class_key, class, title) "
                      "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    insert.Bind(1, window.handle)
        .Bind(2, GetCurrentProcessId())
        .Bind(3, window.threadId)
        .Bind(4, Bytes(WindowClassKey(window.className)))
        .Bind(5, Bytes(window.className))
        .Bind(6, Bytes(window.title));
    if (!insert.Run()) {
        SetLastError(ERROR_CANTWRITE);
        return false;
    }
    return true;
}

void CWindowDirectory::Withdraw(std::uint32_t handle)
{
    std::lock_guard lock(m_mutex);
    if (EnsureReady())
        CStatement(m_db, "DELETE FROM windows WHERE hwnd = ?1 AND pid = ?2")
            .Bind(1, handle)
            .Bind(2, GetCurrentProcessId())
            .Run();
}

void CWindowDirectory::SetTitle(std::uint32_t handle, std::u16string_view title)
{
    std::lock_guard lock(m_mutex);
    if (EnsureReady())
        CStatement(m_db, "UPDATE windows SET title = ?1 WHERE hwnd = ?2 AND pid = ?3")
            .Bind(1, Bytes(title))
            .Bind(2, handle)
            .Bind(3, GetCurrentProcessId())
            .Run();
}

std::optional<PublishedWindow> CWindowDirectory::Find(std::uint32_t handle)
{
    std::lock_guard lock(m_mutex);
    if (!EnsureReady())
        return std::nullopt;
    std::optional<PublishedWindow> found;
    {
        CStatement query(m_db, "SELECT hwnd, pid, tid, class, title FROM windows WHERE hwnd = ?1");
        query.Bind(1, handle);
        if (query.Step() == SQLITE_ROW)
            found = ReadWindow(query);
    }
    if (found && !IsLiveLocked(found->processId))
        found.reset();
    return found;
}

std::vector<PublishedWindow> CWindowDirectory::FindOthers(const std::u16string* className, const std::u16string* title)
{
    std::lock_guard lock(m_mutex);
    if (!EnsureReady())
        return {};
    std::vector<PublishedWindow> candidates;
    {
        CStatement query(m_db, className ? "SELECT hwnd, pid, tid, class, title FROM windows "
                                           "WHERE class_key = ?1 AND pid != ?2 ORDER BY seq DESC"
                                         : "SELECT hwnd, pid, tid, class, title FROM windows "
                                           "WHERE ?1 IS NULL AND pid != ?2 ORDER BY seq DESC");
        if (className)
            query.Bind(1, Bytes(WindowClassKey(*className)));
        query.Bind(2, GetCurrentProcessId());
        while (query.Step() == SQLITE_ROW) {
            PublishedWindow window = ReadWindow(query);
            if (!title || window.title == *title)
                candidates.push_back(std::move(window));
        }
    }
    std::vector<PublishedWindow> live;
    for (PublishedWindow& window : candidates) {
        if (IsLiveLocked(window.processId))
            live.push_back(std::move(window));
    }
    return live;
}

}  // namespace winx
