// GetFileAttributesW ... GetDriveTypeW: what is known of a path, and
// deleting, copying, moving and naming files and folders; the native form
// of paths and times.

#include "platform/File.h"
#include "platform/file/FileObjects.h"
#include "platform/Unicode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

using namespace winx::detail;
using winx::CUniqueFd;

namespace {

constexpr std::int64_t kFileTimeEpochOffset = 11644473600LL;  // seconds from 1601 to 1970
constexpr std::int64_t kTicksPerSecond = 10000000LL;
constexpr DWORD kAllMoveFlags =
    MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_WRITE_THROUGH;

}  // namespace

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
