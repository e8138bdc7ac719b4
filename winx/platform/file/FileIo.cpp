// CreateFileW ... UnlockFile: opening files, their bytes, pointer, size,
// times and byte-range locks.

#include "platform/File.h"
#include "platform/file/FileObjects.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

using namespace winx::detail;
using winx::CUniqueFd;

namespace {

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
