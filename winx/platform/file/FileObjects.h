#pragma once
// The pieces that the file facility's sources share: the owner of a file
// descriptor, the kernel object of an open file, and the small helpers that
// turn native results into the last error. Private to platform/file/.
//
// Threads: any. A file object serialises nothing itself; the kernel does.
// Failures: helpers that return BOOL or bool set the last error on failure.

#include "platform/File.h"
#include "platform/Handle.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace winx::detail {

BOOL Fail(DWORD code);
BOOL FailWithErrno(int error);
std::string ParentOf(const std::string& path);
std::string BaseNameOf(const std::string& path);
// Windows tells a missing file (the folder is there) from a missing folder.
void SetPathError(int error, const std::string& path);
BOOL FailForPath(int error, const std::string& path);
// The native form of a path argument; false with the last error set when
// there is none to use.
bool NativePath(LPCWSTR path, std::string& out);
FILETIME ToFileTime(const timespec& time);
// The birth time where the file system records it, else the last status
// change: the nearest thing to a Windows creation time.
FILETIME CreationTimeOf(int folder, const char* path, int flags, const struct stat& info);
bool IsAllOnes(const FILETIME& time);
DWORD AttributesOf(const struct stat& info, std::string_view name);
void SplitSize(std::uint64_t size, DWORD& high, DWORD& low);
// A random value from the kernel's generator (a per-call value without it).
std::uint64_t RandomValue();
// `digits` random hexadecimal digits, for names that must not be guessed.
std::string RandomHex(size_t digits);
// Creates a new file for a later rename beside `target`: exclusively, never
// through a link, with `mode` less the umask.
CUniqueFd CreateSiblingTemp(const std::string& target, mode_t mode, std::string& tempPath);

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

bool WriteAll(int fd, const void* data, size_t size, size_t* written = nullptr);
// Copies every byte from `from` (at its start) to `to`.
bool CopyContents(int from, int to);
// rename(2) that refuses to replace an existing target (EEXIST).
int RenameNoReplace(const std::string& from, const std::string& to);
// Copies the open regular file `source` to a temporary file beside `target`
// and renames it into place. The target is untouched on any failure.
bool CopyIntoPlace(int source, const struct stat& sourceInfo, const std::string& target, bool replace);
// Gives `existing` the second name `target` (replacing what is there) through
// a hard link under a fresh name and a rename. False when it cannot be
// linked; the caller then copies.
bool LinkIntoPlace(const std::string& existing, const std::string& target);

enum class Access { None, Read, Write, ReadWrite };

class CFileObject : public CKernelObject {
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

// The file object behind a handle; null with ERROR_INVALID_HANDLE when the
// handle is not an open file.
std::shared_ptr<CFileObject> FileFromHandle(HANDLE handle);
// CreateFileW on a native path.
HANDLE OpenFile(const std::string& path, DWORD desiredAccess, DWORD disposition, DWORD flagsAndAttributes);
// Reads up to `count` bytes (at `offset` when it is not negative). Regular
// files are read until the count or the end; pipes give what they have.
BOOL ReadBytes(const CFileObject& file, std::int64_t offset, void* buffer, DWORD count, DWORD* read);
BOOL WriteBytes(const CFileObject& file, std::int64_t offset, const void* buffer, DWORD count, DWORD* written);

}  // namespace winx::detail
