// The file facility's shared pieces: error helpers, temporary siblings,
// copies into place, opening files and reading and writing their bytes.

#include "platform/File.h"
#include "platform/file/FileObjects.h"
#include "platform/Unicode.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <vector>

namespace winx::detail {

namespace {

constexpr size_t kCopyChunk = 256 * 1024;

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

bool IsRegular(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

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

bool WriteAll(int fd, const void* data, size_t size, size_t* written)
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

std::shared_ptr<CFileObject> FileFromHandle(HANDLE handle)
{
    auto file = winx::GetHandleObjectAs<CFileObject>(handle);
    if (!file)
        SetLastError(ERROR_INVALID_HANDLE);
    return file;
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

}  // namespace winx::detail
