#include "platform/Ipc.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Thread.h"
#include "platform/Unicode.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winx {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The longest pause between two tries of a contended lock: short enough that
// a waiter follows a released lock quickly, long enough not to spin.
constexpr std::chrono::milliseconds kMaxPollInterval{5};

SteadyClock::time_point DeadlineAfter(DWORD milliseconds)
{
    if (milliseconds == INFINITE)
        return SteadyClock::time_point::max();
    return SteadyClock::now() + std::chrono::milliseconds(milliseconds);
}

// Tries the file lock until it is had or the deadline passes. 1: locked,
// 0: timed out, -1: failed (errno set).
int LockFileUntil(int fd, SteadyClock::time_point deadline)
{
    std::chrono::microseconds pause{100};
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 1;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return -1;
        const auto now = SteadyClock::now();
        if (now >= deadline)
            return 0;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        std::this_thread::sleep_for(std::min(pause, left));
        pause = std::min<std::chrono::microseconds>(pause * 2, kMaxPollInterval);
    }
}

// ---- The session atom table ----------------------------------------------

// Other processes of the session may hold the table's write lock for the few
// statements of one registration; a wait longer than this means a stuck
// process, and the registration fails instead of hanging.
constexpr int kAtomTableBusyTimeoutMs = 5000;

// The key of a name: its upper-case form, as UTF-16 bytes (exact, whatever
// the text holds).
std::string AtomKey(std::u16string_view name)
{
    const std::u16string upper = ToUpper(name);
    return std::string(reinterpret_cast<const char*>(upper.data()), upper.size() * sizeof(char16_t));
}

// One connection to the table file, with the statement of each step.
class CAtomTableFile {
public:
    CAtomTableFile() = default;
    ~CAtomTableFile() { Close(); }
    CAtomTableFile(const CAtomTableFile&) = delete;
    CAtomTableFile& operator=(const CAtomTableFile&) = delete;

    const std::string& Path() const { return m_path; }

    // Opens (creating it, private to the user, when missing) the table file.
    bool Open(const std::string& path)
    {
        Close();
        if (!PrepareFile(path))
            return false;
        sqlite3* db = nullptr;
        const int rc = ::sqlite3_open_v2(path.c_str(), &db,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
        m_db = db;
        if (rc != SQLITE_OK || !Configure()) {
            Close();
            SetLastError(ERROR_CANTOPEN);
            return false;
        }
        m_path = path;
        return true;
    }

    void Close()
    {
        if (m_db)
            ::sqlite3_close(m_db);
        m_db = nullptr;
        m_path.clear();
    }

    // The number of the name, given now when the table does not hold it yet.
    // 0 with the last error set on failure.
    UINT Register(std::u16string_view name, const std::string& key)
    {
        if (!Execute("BEGIN IMMEDIATE")) {
            SetLastError(ERROR_BUSY);
            return 0;
        }
        const UINT number = RegisterInTransaction(name, key);
        if (number == 0 || !Execute("COMMIT")) {
            if (number != 0)
                SetLastError(ERROR_CANTWRITE);
            winx::CLastErrorKeeper keep;  // the rollback's outcome is not the caller's
            Execute("ROLLBACK");
            return 0;
        }
        return number;
    }

    // The name registered under a number, as first given; empty when the
    // table has no such number.
    std::u16string Name(UINT number)
    {
        CStatement find(m_db, "SELECT name FROM atoms WHERE number = ?1");
        if (!find.IsValid() || !find.BindInt(1, number) || find.Step() != SQLITE_ROW)
            return {};
        return find.Utf16Blob(0);
    }

private:
    // A statement that is finalised when it goes out of scope.
    class CStatement {
    public:
        CStatement(sqlite3* db, const char* sql)
        {
            if (::sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
                m_stmt = nullptr;
        }
        ~CStatement() { ::sqlite3_finalize(m_stmt); }
        CStatement(const CStatement&) = delete;
        CStatement& operator=(const CStatement&) = delete;

        bool IsValid() const { return m_stmt != nullptr; }
        bool BindBlob(int index, const std::string& bytes)
        {
            return ::sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) == SQLITE_OK;
        }
        bool BindInt(int index, sqlite3_int64 value) { return ::sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK; }
        // SQLITE_ROW, SQLITE_DONE or an error code.
        int Step() { return ::sqlite3_step(m_stmt); }
        sqlite3_int64 Int(int column) const { return ::sqlite3_column_int64(m_stmt, column); }
        std::u16string Utf16Blob(int column) const
        {
            const auto* bytes = static_cast<const char*>(::sqlite3_column_blob(m_stmt, column));
            const int size = ::sqlite3_column_bytes(m_stmt, column);
            std::u16string text(static_cast<size_t>(size) / sizeof(char16_t), u'\0');
            if (bytes && !text.empty())
                std::memcpy(text.data(), bytes, text.size() * sizeof(char16_t));
            return text;
        }

    private:
        sqlite3_stmt* m_stmt = nullptr;
    };

    static bool PrepareFile(const std::string& path)
    {
        CUniqueFd fd;
        do {
            fd.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        } while (!fd.IsValid() && errno == EINTR);
        if (!fd.IsValid()) {
            SetLastErrorFromErrno();
            return false;
        }
        struct stat st {};
        const bool regular = ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
        fd.Reset();
        if (!regular)
            SetLastError(ERROR_ACCESS_DENIED);
        return regular;
    }

    bool Configure()
    {
        ::sqlite3_extended_result_codes(m_db, 1);
        if (::sqlite3_busy_timeout(m_db, kAtomTableBusyTimeoutMs) != SQLITE_OK)
            return false;
        ::sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        ::sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // Several processes start at once: the schema is made under the
        // write lock.
        if (!Execute("BEGIN IMMEDIATE"))
            return false;
        if (!Execute("CREATE TABLE IF NOT EXISTS atoms("
                     "number INTEGER PRIMARY KEY, key BLOB NOT NULL UNIQUE, name BLOB NOT NULL)") ||
            !Execute("COMMIT")) {
            Execute("ROLLBACK");
            return false;
        }
        return true;
    }

    bool Execute(const char* sql) { return ::sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    UINT RegisterInTransaction(std::u16string_view name, const std::string& key)
    {
        {
            CStatement find(m_db, "SELECT number FROM atoms WHERE key = ?1");
            if (!find.IsValid() || !find.BindBlob(1, key)) {
                SetLastError(ERROR_CANTREAD);
                return 0;
            }
            const int rc = find.Step();
            if (rc == SQLITE_ROW)
                return static_cast<UINT>(find.Int(0));
            if (rc != SQLITE_DONE) {
                SetLastError(ERROR_CANTREAD);
                return 0;
            }
        }
        sqlite3_int64 next = kFirstSessionAtom;
        {
            CStatement last(m_db, "SELECT MAX(number) FROM atoms");
            if (!last.IsValid() || last.Step() != SQLITE_ROW) {
                SetLastError(ERROR_CANTREAD);
                return 0;
            }
            next = std::max<sqlite3_int64>(last.Int(0) + 1, kFirstSessionAtom);
        }
        if (next > kLastSessionAtom) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        const std::string nameBytes(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(char16_t));
        CStatement insert(m_db, "INSERT INTO atoms(number, key, name) VALUES(?1, ?2, ?3)");
        if (!insert.IsValid() || !insert.BindInt(1, next) || !insert.BindBlob(2, key) ||
            !insert.BindBlob(3, nameBytes) || insert.Step() != SQLITE_DONE) {
            SetLastError(ERROR_CANTWRITE);
            return 0;
        }
        return static_cast<UINT>(next);
    }

    sqlite3* m_db = nullptr;
    std::string m_path;
};

// What this process knows of the table: the open file and the numbers
// already learnt, per table file (a test may move the runtime folder).
class CSessionAtoms {
public:
    static CSessionAtoms& Instance()
    {
        static CSessionAtoms atoms;
        return atoms;
    }

    UINT Register(LPCWSTR name)
    {
        if (!name || !*name) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const std::u16string_view text(name);
        if (text.size() > static_cast<size_t>(kMaxAtomNameLength)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const CString path = SessionAtomTablePath();
        if (path.IsEmpty())
            return 0;  // the folder lookup set the last error
        const std::string nativePath = ToNativePath(path.View());
        const std::string key = AtomKey(text);

        std::lock_guard<std::mutex> lock(m_mutex);
        auto& known = m_known[nativePath];
        if (const auto it = known.find(key); it != known.end())
            return it->second;
        if (m_file.Path() != nativePath && !m_file.Open(nativePath))
            return 0;
        const UINT number = m_file.Register(text, key);
        if (number != 0)
            known.emplace(key, number);
        return number;
    }

    CString Name(UINT number)
    {
        if (number < kFirstSessionAtom || number > kLastSessionAtom)
            return CString();
        const CString path = SessionAtomTablePath();
        if (path.IsEmpty())
            return CString();
        const std::string nativePath = ToNativePath(path.View());
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_file.Path() != nativePath && !m_file.Open(nativePath))
            return CString();
        return CString(m_file.Name(number));
    }

private:
    std::mutex m_mutex;
    CAtomTableFile m_file;
    std::map<std::string, std::map<std::string, UINT>> m_known;
};

}  // namespace

CString SessionAtomName(UINT number)
{
    return CSessionAtoms::Instance().Name(number);
}

CString SessionAtomTablePath()
{
    const CString folder = GetKnownFolder(KnownFolder::Runtime);
    if (folder.IsEmpty())
        return CString();
    return folder + u"/atoms.db";
}

CNamedMutex::~CNamedMutex()
{
    Close();
}

CString CNamedMutex::LockFilePath(const CString& name)
{
    const CString folder = GetKnownFolder(KnownFolder::Runtime);
    if (folder.IsEmpty())
        return CString();
    CString fileName = name;
    fileName.Replace(u'\\', u'_');
    fileName.Replace(u'/', u'_');
    return folder + u"/" + fileName + u".lock";
}

bool CNamedMutex::Open(const CString& name)
{
    Close();
    if (name.IsEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const CString path = LockFilePath(name);
    if (path.IsEmpty())
        return false;  // the folder lookup set the last error
    const std::string nativePath = ToNativePath(path.View());
    CUniqueFd fd;
    do {
        fd.Reset(::open(nativePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    } while (!fd.IsValid() && errno == EINTR);
    if (!fd.IsValid()) {
        SetLastErrorFromErrno();
        return false;
    }
    m_fd = std::move(fd);
    return true;
}

void CNamedMutex::Close()
{
    if (!m_fd.IsValid())
        return;
    if (m_ownerThread.load() == GetCurrentThreadId()) {
        m_depth = 1;
        Release();
    }
    m_fd.Reset();
}

DWORD CNamedMutex::Wait(DWORD milliseconds)
{
    if (!m_fd.IsValid()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const DWORD self = GetCurrentThreadId();
    if (m_ownerThread.load() == self) {
        ++m_depth;
        return WAIT_OBJECT_0;
    }
    const auto deadline = DeadlineAfter(milliseconds);
    if (!m_threadLock.try_lock_until(deadline))
        return WAIT_TIMEOUT;
    const int locked = LockFileUntil(m_fd.Get(), deadline);
    if (locked <= 0) {
        if (locked < 0)
            SetLastErrorFromErrno();
        m_threadLock.unlock();
        return locked < 0 ? WAIT_FAILED : WAIT_TIMEOUT;
    }
    m_ownerThread.store(self);
    m_depth = 1;
    return WAIT_OBJECT_0;
}

bool CNamedMutex::Release()
{
    if (m_ownerThread.load() != GetCurrentThreadId()) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    if (--m_depth > 0)
        return true;
    if (m_fd.IsValid())
        ::flock(m_fd.Get(), LOCK_UN);
    m_ownerThread.store(0);
    m_threadLock.unlock();
    return true;
}

}  // namespace winx

UINT RegisterWindowMessageW(LPCWSTR name)
{
    return winx::CSessionAtoms::Instance().Register(name);
}

UINT RegisterClipboardFormatW(LPCWSTR name)
{
    return winx::CSessionAtoms::Instance().Register(name);
}

namespace winx {

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` names the file open as `fd`, without following a link.
bool PathRefersTo(const std::string& path, int fd)
{
    struct stat byPath {};
    struct stat byFd {};
    return ::lstat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && SameFile(byPath, byFd);
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int LockRetrying(int fd, int operation)
{
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

CLivenessFile::~CLivenessFile()
{
    Close();
}

bool CLivenessFile::Create(const CString& path)
{
    Close();
    if (path.IsEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const std::string target = ToNativePath(path.View());
    // The marker is made and locked under a name no probe looks at, then
    // given its real name with link, which fails rather than replace a file.
    std::string pending = target + ".pending";
    CUniqueFd fd(OpenRetrying(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.IsValid()) {
        SetLastErrorFromErrno();
        return false;
    }
    if (LockRetrying(fd.Get(), LOCK_EX | LOCK_NB) != 0 || ::link(pending.c_str(), target.c_str()) != 0) {
        SetLastErrorFromErrno();
        ::unlink(pending.c_str());
        return false;
    }
    ::unlink(pending.c_str());
    m_fd = std::move(fd);
    m_path = path;
    return true;
}

void CLivenessFile::Close()
{
    if (!m_fd.IsValid())
        return;
    const std::string native = ToNativePath(m_path.View());
    // Deleted while still locked, so no other process can take the name's
    // file for abandoned in between.
    if (PathRefersTo(native, m_fd.Get()))
        ::unlink(native.c_str());
    m_fd.Reset();
    m_path.Empty();
}

CLivenessFile::Probe CLivenessFile::RemoveIfAbandoned(const CString& path)
{
    const std::string native = ToNativePath(path.View());
    const CUniqueFd fd(OpenRetrying(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsValid())
        return errno == ENOENT ? Probe::Gone : Probe::NotAMarker;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return Probe::NotAMarker;
    if (LockRetrying(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Probe::Live : Probe::NotRemoved;
    // Under the lock: a creator that takes the name from now on makes a new
    // file, which the check below tells apart. A file unlinked between the
    // opening and the lock was removed by its creator as it ended cleanly.
    if (!PathRefersTo(native, fd.Get()))
        return Probe::Gone;
    return ::unlink(native.c_str()) == 0 || errno == ENOENT ? Probe::Removed : Probe::NotRemoved;
}

}  // namespace winx
