// ReadWholeFile, WriteWholeFileAtomically, CreateUniqueTempFile and the
// positioned reads and writes: the program's own file helpers.

#include "platform/File.h"
#include "platform/file/FileObjects.h"
#include "platform/Folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace winx {

using namespace winx::detail;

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

namespace {

// Writes the bytes to a new sibling of `path` and renames it over `path`;
// `privateMode` makes the file 0600, otherwise an existing file's bits stay.
bool ReplaceWholeFile(const CString& path, const void* data, size_t size, bool privateMode)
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
    CUniqueFd temp = CreateSiblingTemp(target, privateMode ? 0600 : 0666, tempPath);
    if (!temp.IsValid())
        return false;
    CTempFileGuard guard(tempPath);
    if (!WriteAll(temp.Get(), data, size))
        return false;
    const mode_t mode = privateMode ? 0600 : existing.st_mode & 0777;
    if ((exists || privateMode) && ::fchmod(temp.Get(), mode) != 0)
        return FailWithErrno(errno);
    if (::fsync(temp.Get()) != 0)
        return FailWithErrno(errno);
    temp.Reset();
    if (::rename(tempPath.c_str(), target.c_str()) != 0)
        return FailForPath(errno, target);
    guard.Keep();
    return true;
}

}  // namespace

bool WriteWholeFileAtomically(const CString& path, const void* data, size_t size)
{
    return ReplaceWholeFile(path, data, size, false);
}

bool WritePrivateFileAtomically(const CString& path, const void* data, size_t size)
{
    return ReplaceWholeFile(path, data, size, true);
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

}  // namespace winx
