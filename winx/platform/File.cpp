#include "platform/File.h"

#include "platform/Folders.h"
#include "platform/Unicode.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr std::int64_t kFileTimeEpochOffset = 11644473600LL;  // seconds from 1601 to 1970
constexpr std::int64_t kTicksPerSecond = 10000000LL;
constexpr DWORD kAllMoveFlags =
    MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_WRITE_THROUGH;
constexpr size_t kCopyChunk = 256 * 1024;

// --- Small helpers ----------------------------------------------------------

class CUniqueFd {
public:
    CUniqueFd() = default;
    explicit CUniqueFd(int fd) : m_fd(fd) {}
    ~CUniqueFd() { Reset(); }
    CUniqueFd(CUniqueFd&& other) noexcept : m_fd(other.Release()) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = other.Release();
        }
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }
    int Release() { return std::exchange(m_fd, -1); }
    void Reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

BOOL Fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

BOOL FailWithErrno(int error)
{
    winx::SetLastErrorFromErrno(error);
    return FALSE;
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Windows tells a missing file (the folder is there) from a missing folder.
void SetPathError(int error, const std::string& path)
{
    if (error == ENOENT) {
        struct stat info {};
        const std::string parent = ParentOf(path);
        if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return;
        }
    }
    winx::SetLastErrorFromErrno(error);
}

BOOL FailForPath(int error, const std::string& path)
{
    SetPathError(error, path);
    return FALSE;
}

// The native form of a path argument; false with the last error set when
// there is none to use.
bool NativePath(LPCWSTR path, std::string& out)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    out = winx::ToNativePath(path);
    return true;
}

FILETIME ToFileTime(const timespec& time)
{
    return winx::FileTimeFromUnix(time.tv_sec, time.tv_nsec);
}

// The birth time where the file system records it, else the last status
// change: the nearest thing to a Windows creation time.
FILETIME CreationTimeOf(int folder, const char* path, int flags, const struct stat& info)
{
    struct statx birth {};
    if (::statx(folder, path, flags, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME))
        return winx::FileTimeFromUnix(birth.stx_btime.tv_sec, birth.stx_btime.tv_nsec);
    return ToFileTime(info.st_ctim);
}

bool IsAllOnes(const FILETIME& time)
{
    return time.dwLowDateTime == 0xFFFFFFFF && time.dwHighDateTime == 0xFFFFFFFF;
}

DWORD AttributesOf(const struct stat& info, std::string_view name)
{
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DEVICE;
    if (!S_ISDIR(info.st_mode) && (info.st_mode & 0222) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name.front() == '.' && name != "." && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

void SplitSize(std::uint64_t size, DWORD& high, DWORD& low)
{
    high = static_cast<DWORD>(size >> 32);
    low = static_cast<DWORD>(size & 0xFFFFFFFF);
}

std::uint64_t RandomValue()
{
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, 0) != sizeof value) {
        // Without the kernel's generator fall back to something that at
        // least differs per call; names are still created exclusively.
        static std::atomic<std::uint64_t> counter{0};
        value = (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(0x9E3779B97F4A7C15ULL);
    }
    return value;
}

std::string RandomHex(size_t digits)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    while (text.size() < digits) {
        std::uint64_t value = RandomValue();
        for (int i = 0; i < 16 && text.size() < digits; ++i, value >>= 4)
            text += kHex[value & 0xF];
    }
    return text;
}

// Creates a new file for a later rename beside `target`: exclusively, never
// through a link, with `mode` less the umask.
CUniqueFd CreateSiblingTemp(const std::string& target, mode_t mode, std::string& tempPath)
{
    const std::string folder = ParentOf(target);
    for (int attempt = 0; attempt < 32; ++attempt) {
        tempPath = folder + "/.~" + RandomHex(12) + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return CUniqueFd(fd);
        if (errno != EEXIST) {
            SetPathError(errno, tempPath);
            tempPath.clear();
            return {};
        }
    }
    tempPath.clear();
    SetLastError(ERROR_ALREADY_EXISTS);
    return {};
}

// Removes a temporary file unless it was handed on.
class CTempFileGuard {
public:
    explicit CTempFileGuard(std::string path) : m_path(std::move(path)) {}
    ~CTempFileGuard()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    CTempFileGuard(const CTempFileGuard&) = delete;
    CTempFileGuard& operator=(const CTempFileGuard&) = delete;
    void Keep() { m_path.clear(); }

private:
    std::string m_path;
};

bool WriteAll(int fd, const void* data, size_t size, size_t* written = nullptr)
{
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            const int error = n == 0 ? ENOSPC : errno;
            if (error == ENOSPC || error == EDQUOT)
                SetLastError(ERROR_DISK_FULL);
            else
                winx::SetLastErrorFromErrno(error);
            ok = false;
            break;
        }
    }
    if (written)
        *written = done;
    return ok;
}

// Copies every byte from `from` (at its start) to `to`.
bool CopyContents(int from, int to)
{
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kCopyChunk, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM)
            break;  // not offered between these files: copy through memory
        return FailWithErrno(errno);
    }
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FailWithErrno(errno);
        }
        if (!WriteAll(to, buffer.data(), static_cast<size_t>(n)))
            return false;
    }
}

// rename(2) that refuses to replace an existing target (EEXIST).
int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system cannot do it in one step: a hard link fails on an
    // existing target atomically; folders cannot be linked and are checked.
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode)) {
        if (::link(from.c_str(), to.c_str()) != 0)
            return errno;
        ::unlink(from.c_str());
        return 0;
    }
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Copies the open regular file `source` to a temporary file beside `target`
// and renames it into place. The target is untouched on any failure.
bool CopyIntoPlace(int source, const struct stat& sourceInfo, const std::string& target, bool replace)
{
    std::string tempPath;
    CUniqueFd temp = CreateSiblingTemp(target, 0600, tempPath);
    if (!temp.IsValid())
        return false;
    CTempFileGuard guard(tempPath);
    if (::lseek(source, 0, SEEK_SET) < 0)
        return FailWithErrno(errno);
    if (!CopyContents(source, temp.Get()))
        return false;
    const timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    if (::fchmod(temp.Get(), sourceInfo.st_mode & 0777) != 0 || ::futimens(temp.Get(), times) != 0 ||
        ::fsync(temp.Get()) != 0)
        return FailWithErrno(errno);
    temp.Reset();
    const int error = replace ? (::rename(tempPath.c_str(), target.c_str()) == 0 ? 0 : errno)
                              : RenameNoReplace(tempPath, target);
    if (error != 0) {
        if (error == EEXIST)
            SetLastError(replace ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
        else
            SetPathError(error, target);
        return false;
    }
    guard.Keep();
    return true;
}

// Gives `existing` the second name `target` (replacing what is there) through
// a hard link under a fresh name and a rename. False when it cannot be
// linked; the caller then copies.
bool LinkIntoPlace(const std::string& existing, const std::string& target)
{
    const std::string folder = ParentOf(target);
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::string linkPath = folder + "/.~" + RandomHex(12) + ".tmp";
        if (::link(existing.c_str(), linkPath.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::rename(linkPath.c_str(), target.c_str()) != 0) {
            ::unlink(linkPath.c_str());
            return false;
        }
        return true;
    }
    return false;
}

// --- Kernel objects ---------------------------------------------------------

enum class Access { None, Read, Write, ReadWrite };

class CFileObject : public winx::CKernelObject {
public:
    CFileObject(CUniqueFd fd, Access access, std::string deletePath, dev_t device, ino_t inode)
        : m_fd(std::move(fd)), m_access(access), m_deletePath(std::move(deletePath)), m_device(device), m_inode(inode)
    {
    }

    ~CFileObject() override
    {
        // Remove the path only while it still names this file: someone may
        // have renamed another file into its place meanwhile.
        if (!m_deletePath.empty()) {
            struct stat info {};
            if (::lstat(m_deletePath.c_str(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
                ::unlink(m_deletePath.c_str());
        }
    }

    int Fd() const { return m_fd.Get(); }
    bool CanRead() const { return m_access == Access::Read || m_access == Access::ReadWrite; }
    bool CanWrite() const { return m_access == Access::Write || m_access == Access::ReadWrite; }

private:
    CUniqueFd m_fd;
    Access m_access;
    std::string m_deletePath;
    dev_t m_device;
    ino_t m_inode;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

class CFindObject : public winx::CKernelObject {
public:
    CFindObject(DirPtr dir, std::u16string pattern) : m_dir(std::move(dir)), m_pattern(std::move(pattern)) {}

    // The next matching entry; false at the end (last error set).
    bool Next(WIN32_FIND_DATAW& data)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(m_dir.get());
            if (!entry) {
                if (errno != 0)
                    winx::SetLastErrorFromErrno(errno);
                else
                    SetLastError(ERROR_NO_MORE_FILES);
                return false;
            }
            const std::u16string name = winx::Utf8ToUtf16(entry->d_name);
            if (name.size() >= MAX_PATH || !winx::MatchesFilePattern(name, m_pattern))
                continue;
            if (Fill(entry->d_name, name, data))
                return true;
        }
    }

private:
    bool Fill(const char* nativeName, const std::u16string& name, WIN32_FIND_DATAW& data) const
    {
        const int folder = ::dirfd(m_dir.get());
        struct stat info {};
        if (::fstatat(folder, nativeName, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;  // gone since it was listed
        const struct stat linkInfo = info;
        DWORD attributes = 0;
        if (S_ISLNK(info.st_mode)) {
            // Report the target's facts, but never as a folder: a walk that
            // descends into folders must not follow a link out of its tree.
            struct stat target {};
            if (::fstatat(folder, nativeName, &target, 0) == 0)
                info = target;
            attributes = (AttributesOf(info, nativeName) & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL)) |
                         FILE_ATTRIBUTE_REPARSE_POINT;
        } else {
            attributes = AttributesOf(info, nativeName);
        }
        data = WIN32_FIND_DATAW{};
        data.dwFileAttributes = attributes;
        data.ftCreationTime = CreationTimeOf(folder, nativeName, S_ISLNK(linkInfo.st_mode) ? 0 : AT_SYMLINK_NOFOLLOW, info);
        data.ftLastAccessTime = ToFileTime(info.st_atim);
        data.ftLastWriteTime = ToFileTime(info.st_mtim);
        if (!S_ISDIR(info.st_mode))
            SplitSize(static_cast<std::uint64_t>(info.st_size), data.nFileSizeHigh, data.nFileSizeLow);
        std::copy(name.begin(), name.end(), data.cFileName);
        data.cFileName[name.size()] = u'\0';
        return true;
    }

    std::mutex m_mutex;
    DirPtr m_dir;
    std::u16string m_pattern;
};

class CMappingObject : public winx::CKernelObject {
public:
    // A mapping of a file; the file object stays open while the mapping does.
    CMappingObject(std::shared_ptr<CFileObject> file, std::uint64_t size, DWORD protect)
        : m_file(std::move(file)), m_size(size), m_protect(protect)
    {
    }
    // A mapping of memory only.
    CMappingObject(CUniqueFd memory, std::uint64_t size, DWORD protect)
        : m_memory(std::move(memory)), m_size(size), m_protect(protect)
    {
    }

    int Fd() const { return m_file ? m_file->Fd() : m_memory.Get(); }
    std::uint64_t Size() const { return m_size; }
    DWORD Protect() const { return m_protect; }

private:
    std::shared_ptr<CFileObject> m_file;
    CUniqueFd m_memory;
    std::uint64_t m_size;
    DWORD m_protect;
};

// The views mapped by MapViewOfFile, by base address: munmap needs the
// length, and UnmapViewOfFile must refuse addresses it did not hand out.
class CViewTable {
public:
    void Add(void* base, size_t length)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_views[reinterpret_cast<std::uintptr_t>(base)] = length;
    }
    // The length of the view that starts at `base`, removed; 0 when none.
    size_t Remove(const void* base)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_views.find(reinterpret_cast<std::uintptr_t>(base));
        if (it == m_views.end())
            return 0;
        const size_t length = it->second;
        m_views.erase(it);
        return length;
    }
    // The view that holds `address`: its base and length; false when none.
    bool Find(const void* address, std::uintptr_t& base, size_t& length)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto key = reinterpret_cast<std::uintptr_t>(address);
        auto it = m_views.upper_bound(key);
        if (it == m_views.begin())
            return false;
        --it;
        if (key >= it->first + it->second)
            return false;
        base = it->first;
        length = it->second;
        return true;
    }

private:
    std::mutex m_mutex;
    std::map<std::uintptr_t, size_t> m_views;
};

CViewTable& Views()
{
    static CViewTable table;
    return table;
}

std::shared_ptr<CFileObject> FileFromHandle(HANDLE handle)
{
    auto file = winx::GetHandleObjectAs<CFileObject>(handle);
    if (!file)
        SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// --- Opening ----------------------------------------------------------------

Access AccessOf(DWORD desired)
{
    const bool read = desired & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
    const bool write = desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
    return read && write ? Access::ReadWrite : read ? Access::Read : write ? Access::Write : Access::None;
}

int OpenFlagsOf(Access access, DWORD desired, DWORD disposition)
{
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (access) {
    case Access::Read: flags |= O_RDONLY; break;
    case Access::Write: flags |= O_WRONLY; break;
    case Access::ReadWrite: flags |= O_RDWR; break;
    case Access::None: flags |= disposition == OPEN_EXISTING ? O_PATH : O_RDONLY; break;
    }
    const bool appendOnly = (desired & FILE_APPEND_DATA) && !(desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
    if (appendOnly)
        flags |= O_APPEND;
    if (!(flags & O_PATH))
        flags |= O_NONBLOCK;  // never wait for a FIFO's peer; cleared after the open
    return flags;
}

// Opens under one disposition; `existed` tells whether the file was there.
int OpenWithDisposition(const std::string& path, int flags, mode_t mode, DWORD disposition, bool& existed)
{
    existed = false;
    switch (disposition) {
    case CREATE_NEW:
        return ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
    case OPEN_EXISTING:
        existed = true;
        return ::open(path.c_str(), flags);
    case TRUNCATE_EXISTING:
        existed = true;
        return ::open(path.c_str(), flags | O_TRUNC);
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        // Create first, so that "did it exist" is known for certain; retry
        // when the file vanished between the two attempts.
        for (int attempt = 0; attempt < 8; ++attempt) {
            int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
            if (fd >= 0 || errno != EEXIST)
                return fd;
            fd = ::open(path.c_str(), flags | (disposition == CREATE_ALWAYS ? O_TRUNC : 0));
            if (fd >= 0) {
                existed = true;
                return fd;
            }
            if (errno != ENOENT)
                return -1;
        }
        errno = EEXIST;
        return -1;
    default:
        errno = EINVAL;
        return -1;
    }
}

HANDLE OpenFile(const std::string& path, DWORD desiredAccess, DWORD disposition, DWORD flagsAndAttributes)
{
    if (flagsAndAttributes & FILE_FLAG_OVERLAPPED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !(desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const Access access = AccessOf(desiredAccess);
    const bool deleteOnClose = flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE;
    const bool temporary = deleteOnClose || (flagsAndAttributes & FILE_ATTRIBUTE_TEMPORARY);
    int flags = OpenFlagsOf(access, desiredAccess, disposition);
    if (temporary)
        flags |= O_NOFOLLOW;
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH)
        flags |= O_DSYNC;
    const mode_t mode = temporary ? 0600 : (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    bool existed = false;
    CUniqueFd fd(OpenWithDisposition(path, flags, mode, disposition, existed));
    if (!fd.IsValid()) {
        const int error = errno;
        if (error == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else if (error == EISDIR)
            SetLastError(ERROR_ACCESS_DENIED);
        else
            SetPathError(error, path);
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        winx::SetLastErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    if (S_ISDIR(info.st_mode) && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (flags & O_NONBLOCK) {
        const int status = ::fcntl(fd.Get(), F_GETFL);
        if (status >= 0)
            ::fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK);
    }
    if (S_ISREG(info.st_mode)) {
        if (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN)
            ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        else if (flagsAndAttributes & FILE_FLAG_RANDOM_ACCESS)
            ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_RANDOM);
    }
    auto object = std::make_shared<CFileObject>(std::move(fd), access, deleteOnClose ? path : std::string(),
                                                info.st_dev, info.st_ino);
    HANDLE handle = winx::CreateHandle(std::move(object));
    const bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// --- Reading and writing ----------------------------------------------------

bool IsRegular(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Reads up to `count` bytes (at `offset` when it is not negative). Regular
// files are read until the count or the end; pipes give what they have.
BOOL ReadBytes(const CFileObject& file, std::int64_t offset, void* buffer, DWORD count, DWORD* read)
{
    if (read)
        *read = 0;
    if (!file.CanRead())
        return Fail(ERROR_ACCESS_DENIED);
    if (count == 0)
        return TRUE;
    if (!buffer)
        return Fail(ERROR_INVALID_PARAMETER);
    const bool whole = IsRegular(file.Fd());
    auto* bytes = static_cast<char*>(buffer);
    DWORD done = 0;
    while (done < count) {
        const ssize_t n = offset >= 0 ? ::pread(file.Fd(), bytes + done, count - done, offset + done)
                                      : ::read(file.Fd(), bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (read)
                *read = done;
            return FailWithErrno(errno == EBADF ? EACCES : errno);
        }
        done += static_cast<DWORD>(n);
        if (n == 0 || !whole)
            break;
    }
    if (read)
        *read = done;
    return TRUE;
}

BOOL WriteBytes(const CFileObject& file, std::int64_t offset, const void* buffer, DWORD count, DWORD* written)
{
    if (written)
        *written = 0;
    if (!file.CanWrite())
        return Fail(ERROR_ACCESS_DENIED);
    if (count == 0)
        return TRUE;
    if (!buffer)
        return Fail(ERROR_INVALID_PARAMETER);
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < count) {
        const ssize_t n = offset >= 0 ? ::pwrite(file.Fd(), bytes + done, count - done, offset + done)
                                      : ::write(file.Fd(), bytes + done, count - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (written)
            *written = done;
        const int error = n == 0 ? ENOSPC : errno;
        if (error == ENOSPC || error == EDQUOT)
            return Fail(ERROR_DISK_FULL);
        return FailWithErrno(error);
    }
    if (written)
        *written = done;
    return TRUE;
}

std::int64_t OverlappedOffset(const OVERLAPPED* overlapped)
{
    if (!overlapped)
        return -1;
    const std::uint64_t offset = (static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
    return offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(offset);
}

// Moves the file pointer; the new position, or -1 with the last error set.
std::int64_t MovePointer(int fd, std::int64_t distance, DWORD method)
{
    std::int64_t base = 0;
    if (method == FILE_CURRENT) {
        base = ::lseek(fd, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        struct stat info {};
        base = ::fstat(fd, &info) == 0 ? info.st_size : -1;
    } else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (base < 0) {
        winx::SetLastErrorFromErrno(errno);
        return -1;
    }
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, distance, &target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return -1;
    }
    if (::lseek(fd, target, SEEK_SET) < 0) {
        winx::SetLastErrorFromErrno(errno);
        return -1;
    }
    return target;
}

bool ByteRange(const OVERLAPPED* overlapped, DWORD bytesLow, DWORD bytesHigh, struct flock& range)
{
    if (!overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::uint64_t start = (static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
    const std::uint64_t length = (static_cast<std::uint64_t>(bytesHigh) << 32) | bytesLow;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (start > kMax) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    range = {};
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(start);
    // A range past the largest offset (as "all ones" is meant) runs to the end.
    range.l_len = length > kMax - start ? 0 : static_cast<off_t>(length);
    return true;
}

}  // namespace

// --- Opening, reading and writing -------------------------------------------

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE /*templateFile*/)
{
    std::string path;
    if (!NativePath(fileName, path))
        return INVALID_HANDLE_VALUE;
    return OpenFile(path, desiredAccess, creationDisposition, flagsAndAttributes);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, LPOVERLAPPED overlapped)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    const std::int64_t offset = OverlappedOffset(overlapped);
    DWORD done = 0;
    const BOOL ok = ReadBytes(*object, offset, buffer, toRead, &done);
    if (read)
        *read = done;
    if (ok && offset >= 0)
        ::lseek(object->Fd(), offset + done, SEEK_SET);
    return ok;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, LPOVERLAPPED overlapped)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    const std::int64_t offset = OverlappedOffset(overlapped);
    DWORD done = 0;
    const BOOL ok = WriteBytes(*object, offset, buffer, toWrite, &done);
    if (written)
        *written = done;
    if (ok && offset >= 0)
        ::lseek(object->Fd(), offset + done, SEEK_SET);
    return ok;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return INVALID_SET_FILE_POINTER;
    const std::int64_t move = distanceHigh
                                  ? static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                              static_cast<DWORD>(distance))
                                  : static_cast<std::int64_t>(distance);
    if (!distanceHigh) {
        // Without the high half the new position must fit in 32 bits: check
        // before moving, so a refused move leaves the pointer where it was.
        const std::int64_t current = ::lseek(object->Fd(), 0, SEEK_CUR);
        const std::int64_t position = MovePointer(object->Fd(), move, moveMethod);
        if (position < 0)
            return INVALID_SET_FILE_POINTER;
        if (position >= static_cast<std::int64_t>(INVALID_SET_FILE_POINTER)) {
            ::lseek(object->Fd(), current, SEEK_SET);
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
        }
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(position);
    }
    const std::int64_t position = MovePointer(object->Fd(), move, moveMethod);
    if (position < 0)
        return INVALID_SET_FILE_POINTER;
    *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    // A low half of all ones is a valid position; the cleared last error
    // tells it from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position & 0xFFFFFFFF);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    const std::int64_t position = MovePointer(object->Fd(), distance.QuadPart, moveMethod);
    if (position < 0)
        return FALSE;
    if (newPosition)
        newPosition->QuadPart = position;
    return TRUE;
}

BOOL SetEndOfFile(HANDLE file)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    if (!object->CanWrite())
        return Fail(ERROR_ACCESS_DENIED);
    const off_t position = ::lseek(object->Fd(), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(object->Fd(), position) != 0)
        return FailWithErrno(errno);
    return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return INVALID_FILE_SIZE;
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(size.QuadPart) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFF);
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    if (!size)
        return Fail(ERROR_INVALID_PARAMETER);
    struct stat info {};
    if (::fstat(object->Fd(), &info) != 0)
        return FailWithErrno(errno);
    size->QuadPart = info.st_size;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    if (::fsync(object->Fd()) != 0 && errno != EINVAL)  // EINVAL: nothing to flush (a pipe)
        return FailWithErrno(errno);
    return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    struct statx info {};
    if (::statx(object->Fd(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return FailWithErrno(errno);
    auto toFileTime = [](const statx_timestamp& t) { return winx::FileTimeFromUnix(t.tv_sec, t.tv_nsec); };
    if (creationTime)
        *creationTime = toFileTime((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime);
    if (lastAccessTime)
        *lastAccessTime = toFileTime(info.stx_atime);
    if (lastWriteTime)
        *lastWriteTime = toFileTime(info.stx_mtime);
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* /*creationTime*/, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    auto toTimespec = [](const FILETIME* time) {
        timespec result{0, UTIME_OMIT};
        if (time && !IsAllOnes(*time) && (time->dwLowDateTime || time->dwHighDateTime)) {
            std::int64_t seconds = 0;
            long nanoseconds = 0;
            winx::FileTimeToUnix(*time, seconds, nanoseconds);
            result = timespec{static_cast<time_t>(seconds), nanoseconds};
        }
        return result;
    };
    const timespec times[2] = {toTimespec(lastAccessTime), toTimespec(lastWriteTime)};
    if (::futimens(object->Fd(), times) != 0)
        return FailWithErrno(errno == EBADF ? EACCES : errno);
    return TRUE;
}

BOOL LockFileEx(HANDLE file, DWORD flags, DWORD /*reserved*/, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    struct flock range {};
    if (!ByteRange(overlapped, bytesLow, bytesHigh, range))
        return FALSE;
    const bool exclusive = flags & LOCKFILE_EXCLUSIVE_LOCK;
    if (exclusive ? !object->CanWrite() : !object->CanRead())
        return Fail(ERROR_ACCESS_DENIED);
    if (bytesLow == 0 && bytesHigh == 0)
        return TRUE;  // an empty range conflicts with nothing
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    const int command = (flags & LOCKFILE_FAIL_IMMEDIATELY) ? F_OFD_SETLK : F_OFD_SETLKW;
    while (::fcntl(object->Fd(), command, &range) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return Fail(ERROR_LOCK_VIOLATION);
        return FailWithErrno(errno);
    }
    return TRUE;
}

BOOL UnlockFileEx(HANDLE file, DWORD /*reserved*/, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    struct flock range {};
    if (!ByteRange(overlapped, bytesLow, bytesHigh, range))
        return FALSE;
    if (bytesLow == 0 && bytesHigh == 0)
        return TRUE;
    range.l_type = F_UNLCK;
    if (::fcntl(object->Fd(), F_OFD_SETLK, &range) != 0)
        return FailWithErrno(errno);
    return TRUE;
}

BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh)
{
    OVERLAPPED overlapped{};
    overlapped.Offset = offsetLow;
    overlapped.OffsetHigh = offsetHigh;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, bytesLow, bytesHigh, &overlapped);
}

BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh)
{
    OVERLAPPED overlapped{};
    overlapped.Offset = offsetLow;
    overlapped.OffsetHigh = offsetHigh;
    return UnlockFileEx(file, 0, bytesLow, bytesHigh, &overlapped);
}

// --- Paths ------------------------------------------------------------------

DWORD GetFileAttributesW(LPCWSTR fileName)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExW(fileName, GetFileExInfoStandard, &data) ? data.dwFileAttributes
                                                                         : INVALID_FILE_ATTRIBUTES;
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information)
{
    if (level != GetFileExInfoStandard || !information)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string path;
    if (!NativePath(fileName, path))
        return FALSE;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return FailForPath(errno, path);
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    *data = WIN32_FILE_ATTRIBUTE_DATA{};
    data->dwFileAttributes = AttributesOf(info, BaseNameOf(path));
    data->ftCreationTime = CreationTimeOf(AT_FDCWD, path.c_str(), 0, info);
    data->ftLastAccessTime = ToFileTime(info.st_atim);
    data->ftLastWriteTime = ToFileTime(info.st_mtim);
    if (!S_ISDIR(info.st_mode))
        SplitSize(static_cast<std::uint64_t>(info.st_size), data->nFileSizeHigh, data->nFileSizeLow);
    return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes)
{
    std::string path;
    if (!NativePath(fileName, path))
        return FALSE;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return FailForPath(errno, path);
    if (S_ISDIR(info.st_mode))
        return TRUE;  // read-only has no meaning for folders, as on Windows
    mode_t mode = info.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(0222);
    else if ((mode & 0222) == 0)
        mode |= S_IWUSR;
    if (mode != (info.st_mode & 07777) && ::chmod(path.c_str(), mode) != 0)
        return FailWithErrno(errno);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName)
{
    std::string path;
    if (!NativePath(fileName, path))
        return FALSE;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return FailForPath(errno, path);
    if (S_ISDIR(info.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    if (::unlink(path.c_str()) != 0)
        return FailForPath(errno, path);
    return TRUE;
}

BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists)
{
    std::string from;
    std::string to;
    if (!NativePath(existingFileName, from) || !NativePath(newFileName, to))
        return FALSE;
    CUniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!source.IsValid())
        return FailForPath(errno, from);
    struct stat sourceInfo {};
    if (::fstat(source.Get(), &sourceInfo) != 0)
        return FailWithErrno(errno);
    if (!S_ISREG(sourceInfo.st_mode))
        return Fail(ERROR_ACCESS_DENIED);  // a folder, or a FIFO or device that could never end
    struct stat targetInfo {};
    if (::stat(to.c_str(), &targetInfo) == 0) {
        if (failIfExists)
            return Fail(ERROR_FILE_EXISTS);
        if (S_ISDIR(targetInfo.st_mode))
            return Fail(ERROR_ACCESS_DENIED);
        if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino)
            return Fail(ERROR_SHARING_VIOLATION);
    }
    return CopyIntoPlace(source.Get(), sourceInfo, to, !failIfExists) ? TRUE : FALSE;
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags)
{
    if (flags & ~kAllMoveFlags)
        return Fail(ERROR_INVALID_PARAMETER);
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT)
        return Fail(ERROR_NOT_SUPPORTED);
    std::string from;
    std::string to;
    if (!NativePath(existingFileName, from) || !NativePath(newFileName, to))
        return FALSE;
    struct stat sourceInfo {};
    if (::lstat(from.c_str(), &sourceInfo) != 0)
        return FailForPath(errno, from);
    const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    struct stat targetInfo {};
    const bool targetExists = ::lstat(to.c_str(), &targetInfo) == 0;
    if (targetExists && targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino &&
        from == to)
        return TRUE;  // a file moved onto itself stays where it is
    if (replace && targetExists && S_ISDIR(targetInfo.st_mode))
        return Fail(ERROR_ACCESS_DENIED);  // a folder is never replaced

    const int error = replace ? (::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno) : RenameNoReplace(from, to);
    if (error == 0)
        return TRUE;
    if (error == EEXIST || error == ENOTEMPTY)
        return Fail(ERROR_ALREADY_EXISTS);
    if (error != EXDEV)
        return FailForPath(error, to);

    // Another file system: only a regular file moves, and only by copy.
    if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(sourceInfo.st_mode))
        return Fail(ERROR_NOT_SAME_DEVICE);
    CUniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!source.IsValid())
        return FailForPath(errno, from);
    struct stat openedInfo {};
    if (::fstat(source.Get(), &openedInfo) != 0 || openedInfo.st_ino != sourceInfo.st_ino)
        return Fail(ERROR_FILE_NOT_FOUND);  // replaced while we looked
    if (!CopyIntoPlace(source.Get(), openedInfo, to, replace))
        return FALSE;
    if (::unlink(from.c_str()) != 0)
        return FailForPath(errno, from);  // both copies remain: nothing is lost
    return TRUE;
}

BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName)
{
    return MoveFileExW(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL ReplaceFileW(LPCWSTR replacedFileName, LPCWSTR replacementFileName, LPCWSTR backupFileName, DWORD /*flags*/,
                  LPVOID /*exclude*/, LPVOID /*reserved*/)
{
    std::string replaced;
    std::string replacement;
    if (!NativePath(replacedFileName, replaced) || !NativePath(replacementFileName, replacement))
        return FALSE;
    struct stat replacedInfo {};
    if (::stat(replaced.c_str(), &replacedInfo) != 0)
        return FailForPath(errno, replaced);
    if (!S_ISREG(replacedInfo.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    struct stat replacementInfo {};
    if (::stat(replacement.c_str(), &replacementInfo) != 0)
        return FailForPath(errno, replacement);
    if (!S_ISREG(replacementInfo.st_mode))
        return Fail(ERROR_ACCESS_DENIED);

    if (backupFileName && *backupFileName) {
        // The backup is a second name of the replaced file (a copy where the
        // file system cannot link), put in place atomically as well.
        const std::string backup = winx::ToNativePath(backupFileName);
        if (!LinkIntoPlace(replaced, backup)) {
            CUniqueFd source(::open(replaced.c_str(), O_RDONLY | O_CLOEXEC));
            if (!source.IsValid())
                return FailForPath(errno, replaced);
            if (!CopyIntoPlace(source.Get(), replacedInfo, backup, true))
                return FALSE;
        }
    }

    ::chmod(replacement.c_str(), replacedInfo.st_mode & 0777);
    if (::rename(replacement.c_str(), replaced.c_str()) == 0)
        return TRUE;
    if (errno != EXDEV)
        return FailForPath(errno, replaced);
    CUniqueFd source(::open(replacement.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.IsValid())
        return FailForPath(errno, replacement);
    struct stat info {};
    if (::fstat(source.Get(), &info) != 0)
        return FailWithErrno(errno);
    if (!CopyIntoPlace(source.Get(), info, replaced, true))
        return FALSE;
    ::unlink(replacement.c_str());
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES /*security*/)
{
    std::string path;
    if (!NativePath(pathName, path))
        return FALSE;
    if (::mkdir(path.c_str(), 0777) != 0)
        return FailForPath(errno, path);
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName)
{
    std::string path;
    if (!NativePath(pathName, path))
        return FALSE;
    if (::rmdir(path.c_str()) == 0)
        return TRUE;
    const int error = errno;
    if (error == ENOTDIR)
        return Fail(ERROR_DIRECTORY);
    if (error == ENOTEMPTY || error == EEXIST)
        return Fail(ERROR_DIR_NOT_EMPTY);
    return FailForPath(error, path);
}

namespace {

// Copies a result text into a caller's buffer under the Windows convention.
DWORD ReturnText(const std::u16string& text, DWORD bufferLength, LPWSTR buffer)
{
    const auto length = static_cast<DWORD>(text.size());
    if (!buffer || bufferLength <= length)
        return length + 1;
    std::copy(text.begin(), text.end(), buffer);
    buffer[length] = u'\0';
    return length;
}

bool CurrentDirectory(std::string& out)
{
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) {
            winx::SetLastErrorFromErrno(errno);
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
    out = buffer.data();
    return true;
}

}  // namespace

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart)
{
    std::string path;
    if (!NativePath(fileName, path))
        return 0;
    if (path.front() != '/') {
        std::string current;
        if (!CurrentDirectory(current))
            return 0;
        path = current + "/" + path;
    }
    const bool trailingSeparator = path.back() == '/';
    std::vector<std::string_view> parts;
    std::string_view rest = path;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string full;
    for (const std::string_view part : parts) {
        full += '/';
        full += part;
    }
    if (full.empty() || trailingSeparator)
        full += '/';
    const std::u16string text = winx::Utf8ToUtf16(full);
    const DWORD result = ReturnText(text, bufferLength, buffer);
    if (filePart && result == text.size()) {
        const size_t slash = text.find_last_of(u'/');
        *filePart = slash + 1 < text.size() ? buffer + slash + 1 : nullptr;
    }
    return result;
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer)
{
    std::string current;
    if (!CurrentDirectory(current))
        return 0;
    return ReturnText(winx::Utf8ToUtf16(current), bufferLength, buffer);
}

namespace {

// The body of both GetTempFileNameW forms: `limit` is the room of the
// caller's buffer in units (0: none), checked before anything is created.
UINT MakeTempFileName(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, size_t limit, std::u16string& out)
{
    std::string folder;
    if (!NativePath(pathName, folder))
        return 0;
    if (folder.back() != '/')
        folder += '/';
    std::u16string prefix = prefixString ? std::u16string(prefixString) : std::u16string();
    prefix.resize(std::min<size_t>(prefix.size(), 3));
    const std::string nativePrefix = winx::ToNativePath(prefix);
    if (nativePrefix.find('/') != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    auto nameFor = [&](UINT number) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", number & 0xFFFF);
        return folder + nativePrefix + hex + ".tmp";
    };
    auto fits = [&](const std::string& path) {
        if (limit != 0 && winx::Utf8ToUtf16(path).size() >= limit) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        return true;
    };
    if (unique != 0) {
        const std::string path = nameFor(unique);
        if (!fits(path))
            return 0;
        out = winx::Utf8ToUtf16(path);
        return unique;
    }
    if (!fits(nameFor(0xFFFF)))
        return 0;
    UINT number = static_cast<UINT>(RandomValue() & 0xFFFF);
    for (UINT attempt = 0; attempt < 0xFFFF; ++attempt, number = (number + 1) & 0xFFFF) {
        if (number == 0)
            continue;
        const std::string path = nameFor(number);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            if (!fits(path)) {
                ::unlink(path.c_str());
                return 0;
            }
            out = winx::Utf8ToUtf16(path);
            return number;
        }
        if (errno != EEXIST) {
            SetPathError(errno, path);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

}  // namespace

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName)
{
    if (!tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string path;
    const UINT number = MakeTempFileName(pathName, prefixString, unique, MAX_PATH, path);
    if (number != 0) {
        std::copy(path.begin(), path.end(), tempFileName);
        tempFileName[path.size()] = u'\0';
    }
    return number;
}

UINT GetTempFileNameW(const CString& pathName, const CString& prefixString, UINT unique, CString& tempFileName)
{
    std::u16string path;
    const UINT number = MakeTempFileName(pathName.GetString(), prefixString.GetString(), unique, 0, path);
    if (number != 0)
        tempFileName = CString(std::move(path));
    return number;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes)
{
    std::string path = ".";
    if (directoryName && !NativePath(directoryName, path))
        return FALSE;
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return FailForPath(errno, path);
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    if (freeBytesAvailableToCaller)
        freeBytesAvailableToCaller->QuadPart = unit * info.f_bavail;
    if (totalNumberOfBytes)
        totalNumberOfBytes->QuadPart = unit * info.f_blocks;
    if (totalNumberOfFreeBytes)
        totalNumberOfFreeBytes->QuadPart = unit * info.f_bfree;
    return TRUE;
}

namespace {

// Whether the block device behind `device` says it is removable (a
// partition asks its disk).
bool IsRemovableBlockDevice(dev_t device)
{
    const std::string base = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (const char* file : {"/removable", "/../removable"}) {
        std::ifstream in(base + file);
        char flag = 0;
        if (in >> flag)
            return flag == '1';
    }
    return false;
}

}  // namespace

namespace winx {

UINT DriveTypeOfFileSystem(unsigned long fileSystemType, bool removableDevice)
{
    switch (fileSystemType) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x0BD00BD0:  // Lustre
    case 0x47504653:  // GPFS
    case 0x65735546:  // FUSE
        return DRIVE_REMOTE;
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
        return DRIVE_CDROM;
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
        return DRIVE_RAMDISK;
    default:
        return removableDevice ? DRIVE_REMOVABLE : DRIVE_FIXED;
    }
}

}  // namespace winx

UINT GetDriveTypeW(LPCWSTR path)
{
    std::string native;
    if (!path || !*path || !NativePath(path, native) || native.empty() || native[0] != '/')
        return DRIVE_NO_ROOT_DIR;
    for (;;) {
        struct statfs info {};
        struct stat status {};
        if (::statfs(native.c_str(), &info) == 0 && ::stat(native.c_str(), &status) == 0)
            return winx::DriveTypeOfFileSystem(static_cast<unsigned long>(info.f_type),
                                               IsRemovableBlockDevice(status.st_dev));
        if (errno != ENOENT && errno != ENOTDIR)
            return DRIVE_NO_ROOT_DIR;
        const size_t slash = native.find_last_of('/');
        if (native == "/" || slash == std::string::npos)
            return DRIVE_NO_ROOT_DIR;
        native.erase(slash == 0 ? 1 : slash);
    }
}

// --- Directory searches -----------------------------------------------------

HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData)
{
    if (!findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path;
    if (!NativePath(fileName, path))
        return INVALID_HANDLE_VALUE;
    const size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::u16string pattern = winx::Utf8ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
    if (folder.find_first_of("*?") != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DirPtr dir(::opendir(folder.c_str()));
    if (!dir) {
        const int error = errno;
        SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : winx::Win32ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<CFindObject>(std::move(dir), pattern);
    if (!search->Next(*findData)) {
        if (GetLastError() == ERROR_NO_MORE_FILES)
            SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return winx::CreateHandle(std::move(search));
}

BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData)
{
    const auto search = winx::GetHandleObjectAs<CFindObject>(findFile);
    if (!search)
        return Fail(ERROR_INVALID_HANDLE);
    if (!findData)
        return Fail(ERROR_INVALID_PARAMETER);
    return search->Next(*findData) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE findFile)
{
    if (!winx::GetHandleObjectAs<CFindObject>(findFile))
        return Fail(ERROR_INVALID_HANDLE);
    return CloseHandle(findFile);
}

// --- Memory-mapped files ----------------------------------------------------

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES /*security*/, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name)
{
    if (name && *name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const DWORD pageProtect = protect & 0xFF;  // section flags above are accepted and ignored
    if (pageProtect != PAGE_READONLY && pageProtect != PAGE_READWRITE && pageProtect != PAGE_WRITECOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    if (file == INVALID_HANDLE_VALUE) {
        if (size == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        CUniqueFd memory(::memfd_create("coralink-mapping", MFD_CLOEXEC));
        if (!memory.IsValid() || ::ftruncate(memory.Get(), static_cast<off_t>(size)) != 0) {
            winx::SetLastErrorFromErrno(errno == ENOSPC || errno == EFBIG ? ENOMEM : errno);
            return nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return winx::CreateHandle(std::make_shared<CMappingObject>(std::move(memory), size, pageProtect));
    }

    auto object = FileFromHandle(file);
    if (!object)
        return nullptr;
    const bool needsWrite = pageProtect == PAGE_READWRITE;
    if (!object->CanRead() || (needsWrite && !object->CanWrite())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(object->Fd(), &info) != 0) {
        winx::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        SetLastError(ERROR_BAD_FILE_TYPE);
        return nullptr;
    }
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    if (size == 0) {
        if (fileSize == 0) {
            SetLastError(ERROR_FILE_INVALID);
            return nullptr;
        }
        size = fileSize;
    } else if (size > fileSize) {
        if (!needsWrite) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (::ftruncate(object->Fd(), static_cast<off_t>(size)) != 0) {
            winx::SetLastErrorFromErrno(errno == EFBIG ? ENOSPC : errno);
            return nullptr;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return winx::CreateHandle(std::make_shared<CMappingObject>(std::move(object), size, pageProtect));
}

LPVOID MapViewOfFile(HANDLE fileMappingObject, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T numberOfBytesToMap)
{
    const auto mapping = winx::GetHandleObjectAs<CMappingObject>(fileMappingObject);
    if (!mapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const std::uint64_t offset = (static_cast<std::uint64_t>(fileOffsetHigh) << 32) | fileOffsetLow;
    if (offset % winx::kAllocationGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    const bool copy = (desiredAccess & FILE_MAP_COPY) && desiredAccess != FILE_MAP_ALL_ACCESS;
    const bool write = copy || (desiredAccess & FILE_MAP_WRITE);
    if (!write && !(desiredAccess & FILE_MAP_READ)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool privateCopy = copy || (write && mapping->Protect() == PAGE_WRITECOPY);
    if (write && !privateCopy && mapping->Protect() != PAGE_READWRITE) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (offset >= mapping->Size() ||
        (numberOfBytesToMap != 0 && numberOfBytesToMap > mapping->Size() - offset)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const size_t length = numberOfBytesToMap ? numberOfBytesToMap : static_cast<size_t>(mapping->Size() - offset);
    const int protection = write ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = ::mmap(nullptr, length, protection, privateCopy ? MAP_PRIVATE : MAP_SHARED, mapping->Fd(),
                        static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        winx::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    Views().Add(view, length);
    return view;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress)
{
    const size_t length = Views().Remove(baseAddress);
    if (length == 0)
        return Fail(ERROR_INVALID_ADDRESS);
    if (::munmap(const_cast<void*>(baseAddress), length) != 0)
        return FailWithErrno(errno);
    return TRUE;
}

BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T numberOfBytesToFlush)
{
    std::uintptr_t base = 0;
    size_t length = 0;
    if (!Views().Find(baseAddress, base, length))
        return Fail(ERROR_INVALID_ADDRESS);
    const auto address = reinterpret_cast<std::uintptr_t>(baseAddress);
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = address - (address - base) % pageSize;
    const std::uintptr_t viewEnd = base + length;
    const std::uintptr_t end =
        numberOfBytesToFlush == 0 ? viewEnd : std::min<std::uintptr_t>(viewEnd, address + numberOfBytesToFlush);
    if (::msync(reinterpret_cast<void*>(start), end - start, MS_SYNC) != 0)
        return FailWithErrno(errno);
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* systemInfo)
{
    if (!systemInfo)
        return;
    *systemInfo = SYSTEM_INFO{};
#if defined(__x86_64__)
    systemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    systemInfo->dwProcessorType = 8664;
#elif defined(__aarch64__)
    systemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__i386__)
    systemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    systemInfo->dwProcessorType = 586;
#else
    systemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    systemInfo->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
    systemInfo->dwAllocationGranularity = winx::kAllocationGranularity;
    systemInfo->lpMinimumApplicationAddress = reinterpret_cast<void*>(std::uintptr_t{0x10000});
    systemInfo->lpMaximumApplicationAddress = reinterpret_cast<void*>(~std::uintptr_t{0} >> 17 << 16);
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    systemInfo->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    const DWORD maskBits = std::min<DWORD>(systemInfo->dwNumberOfProcessors, sizeof(DWORD_PTR) * 8);
    systemInfo->dwActiveProcessorMask =
        maskBits >= sizeof(DWORD_PTR) * 8 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << maskBits) - 1;
}

// --- winx helpers -----------------------------------------------------------

namespace winx {

std::string ToNativePath(std::u16string_view path)
{
    std::string native = Utf16ToUtf8(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

CString FromNativePath(std::string_view path)
{
    return CString(Utf8ToUtf16(path));
}

bool ReadWholeFile(const CString& path, std::string& out, size_t maxBytes)
{
    std::string native;
    if (!NativePath(path.GetString(), native))
        return false;
    CUniqueFd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsValid())
        return FailForPath(errno, native);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        return FailWithErrno(errno);
    if (!S_ISREG(info.st_mode))
        return Fail(ERROR_BAD_FILE_TYPE);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxBytes)
        return Fail(ERROR_FILE_TOO_LARGE);
    std::string content(static_cast<size_t>(size), '\0');
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd.Get(), content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FailWithErrno(errno);
        }
        if (n == 0)
            break;  // cut short meanwhile: what is there is the file
        done += static_cast<size_t>(n);
    }
    content.resize(done);
    out = std::move(content);
    return true;
}

bool WriteWholeFileAtomically(const CString& path, const void* data, size_t size)
{
    std::string target;
    if (!NativePath(path.GetString(), target))
        return false;
    if (size != 0 && !data)
        return Fail(ERROR_INVALID_PARAMETER);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    std::string tempPath;
    CUniqueFd temp = CreateSiblingTemp(target, 0666, tempPath);
    if (!temp.IsValid())
        return false;
    CTempFileGuard guard(tempPath);
    if (!WriteAll(temp.Get(), data, size))
        return false;
    if (exists && ::fchmod(temp.Get(), existing.st_mode & 0777) != 0)
        return FailWithErrno(errno);
    if (::fsync(temp.Get()) != 0)
        return FailWithErrno(errno);
    temp.Reset();
    if (::rename(tempPath.c_str(), target.c_str()) != 0)
        return FailForPath(errno, target);
    guard.Keep();
    return true;
}

HANDLE CreateUniqueTempFile(const CString& prefix, const CString& extension, CString& path)
{
    const CString folder = GetKnownFolder(KnownFolder::Temp);
    if (folder.IsEmpty())
        return INVALID_HANDLE_VALUE;
    const std::string nativePrefix = ToNativePath(prefix.View());
    const std::string nativeExtension = ToNativePath(extension.View());
    if (nativePrefix.find('/') != std::string::npos || nativeExtension.find('/') != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const std::string base = ToNativePath(folder.View()) + "/" + nativePrefix;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::string candidate = base + RandomHex(12) + nativeExtension;
        CUniqueFd fd(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.IsValid()) {
            if (errno == EEXIST)
                continue;
            SetPathError(errno, candidate);
            return INVALID_HANDLE_VALUE;
        }
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0) {
            SetLastErrorFromErrno(errno);
            ::unlink(candidate.c_str());
            return INVALID_HANDLE_VALUE;
        }
        path = FromNativePath(candidate);
        SetLastError(ERROR_SUCCESS);
        return CreateHandle(std::make_shared<CFileObject>(std::move(fd), Access::ReadWrite, std::string(),
                                                          info.st_dev, info.st_ino));
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

BOOL ReadFileAt(HANDLE file, ULONGLONG offset, LPVOID buffer, DWORD toRead, DWORD* read)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    if (offset > static_cast<ULONGLONG>(std::numeric_limits<std::int64_t>::max()))
        return Fail(ERROR_INVALID_PARAMETER);
    return ReadBytes(*object, static_cast<std::int64_t>(offset), buffer, toRead, read);
}

BOOL WriteFileAt(HANDLE file, ULONGLONG offset, LPCVOID buffer, DWORD toWrite, DWORD* written)
{
    const auto object = FileFromHandle(file);
    if (!object)
        return FALSE;
    if (offset > static_cast<ULONGLONG>(std::numeric_limits<std::int64_t>::max()))
        return Fail(ERROR_INVALID_PARAMETER);
    return WriteBytes(*object, static_cast<std::int64_t>(offset), buffer, toWrite, written);
}

namespace {

// '*' runs over anything, '?' takes one unit; the last '*' is the only point
// to return to, which keeps the match linear in practice.
bool WildcardMatch(std::u16string_view name, std::u16string_view pattern)
{
    size_t n = 0;
    size_t p = 0;
    size_t starPattern = std::u16string_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (starPattern != std::u16string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchesFilePattern(std::u16string_view name, std::u16string_view pattern)
{
    if (WildcardMatch(name, pattern))
        return true;
    // "name.*" also finds "name", as on Windows ("*.*" finds every name).
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" &&
           WildcardMatch(name, pattern.substr(0, pattern.size() - 2));
}

FILETIME FileTimeFromUnix(std::int64_t seconds, long nanoseconds)
{
    const std::int64_t ticks = (seconds + kFileTimeEpochOffset) * kTicksPerSecond + nanoseconds / 100;
    const auto value = static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks);
    return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(value >> 32)};
}

void FileTimeToUnix(const FILETIME& time, std::int64_t& seconds, long& nanoseconds)
{
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    seconds = static_cast<std::int64_t>(ticks / kTicksPerSecond) - kFileTimeEpochOffset;
    nanoseconds = static_cast<long>(ticks % kTicksPerSecond) * 100;
}

}  // namespace winx
