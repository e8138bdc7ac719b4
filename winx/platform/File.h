#pragma once
// Files, folders, directory searches and memory-mapped files, Windows-shaped,
// over POSIX.
//
// Paths are UTF-16 text; '/' separates components and a '\' in a path is
// taken as a separator too (it is turned into '/' before the path reaches
// the system, so a Linux name that holds a real backslash cannot be named).
// Every failure sets the thread's last error to the Win32 code.
//
// Handles are kernel objects of Sync.h: CloseHandle closes a file handle, a
// mapping handle and (like FindClose) a search handle. Differences from
// Windows, chosen deliberately:
// - Share modes are not enforced: another opener is never refused. Where
//   exclusivity matters, take a byte-range lock (LockFileEx: open file
//   description locks, so two handles of one process exclude each other as
//   two processes do).
// - FILE_FLAG_DELETE_ON_CLOSE removes the path when the handle that asked
//   for it is gone (its last CloseHandle and any mapping made from it), and
//   only when the path still names the same file.
// - FILE_FLAG_OVERLAPPED is refused (ERROR_NOT_SUPPORTED): there is no
//   asynchronous I/O. An OVERLAPPED given to ReadFile/WriteFile only carries
//   the offset of a synchronous positional transfer, as on Windows.
// - Attributes: FILE_ATTRIBUTE_DIRECTORY for folders; READONLY when nobody
//   may write the file (mode without any write bit); HIDDEN for names that
//   start with '.'; DEVICE for FIFOs, sockets and devices; NORMAL when none
//   of these applies. SetFileAttributesW honours READONLY only.
// - Searches match names with the Windows wildcards in exact case (the file
//   systems here are case-sensitive, and the program creates the names it
//   looks for): '*' matches any run of characters (dots too), '?' exactly one
//   UTF-16 unit, "*" and "*.*" match every name, and a pattern that ends in
//   ".*" also matches the name without that extension ("a.*" finds "a").
//   "." and ".." are listed as Windows lists them. A symbolic link found by
//   a search carries FILE_ATTRIBUTE_REPARSE_POINT and never DIRECTORY, so a
//   tree walk does not leave the tree through it; path queries
//   (GetFileAttributesW) follow links.
// - Mapped views of a file fault (SIGBUS) when another process cuts the file
//   below the view; the program's own code never does that while mapped.

#include "platform/Clock.h"
#include "platform/Com.h"  // LARGE_INTEGER, ULARGE_INTEGER
#include "platform/Error.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr DWORD MAX_PATH = 260;

using PLARGE_INTEGER = LARGE_INTEGER*;
using PULARGE_INTEGER = ULARGE_INTEGER*;

// Access rights
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline constexpr DWORD FILE_READ_DATA = 0x0001;
inline constexpr DWORD FILE_WRITE_DATA = 0x0002;
inline constexpr DWORD FILE_APPEND_DATA = 0x0004;

// Share modes (accepted, not enforced: see above)
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Creation dispositions
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x0001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x0002;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x0004;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x0010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x0020;
inline constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x0040;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x0080;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x0100;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x0400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Flags
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

// File pointer
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// Byte-range locks
inline constexpr DWORD LOCKFILE_FAIL_IMMEDIATELY = 0x1;
inline constexpr DWORD LOCKFILE_EXCLUSIVE_LOCK = 0x2;

// Moves
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Mappings
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD PAGE_WRITECOPY = 0x08;
inline constexpr DWORD FILE_MAP_COPY = 0x0001;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        void* Pointer;
    };
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];  // no short names here: always empty
};

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

// --- Opening, reading and writing -------------------------------------------

// Opens or creates a file. On success the last error is ERROR_ALREADY_EXISTS
// when CREATE_ALWAYS or OPEN_ALWAYS met an existing file, else 0. CREATE_NEW
// on an existing path fails with ERROR_FILE_EXISTS. A folder opens only with
// FILE_FLAG_BACKUP_SEMANTICS (for its times and attributes). Files created
// with FILE_ATTRIBUTE_TEMPORARY or FILE_FLAG_DELETE_ON_CLOSE get mode 0600
// and are never opened through a symbolic link; others get 0666 less the
// umask (0444 with FILE_ATTRIBUTE_READONLY). Opening never waits for a FIFO
// peer. The template handle is ignored.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Reads up to `toRead` bytes; 0 bytes read at the end of the file is
// success. With an OVERLAPPED the transfer starts at its offset (and the
// file pointer ends after it).
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, LPOVERLAPPED overlapped);
// Writes all bytes or fails (ERROR_DISK_FULL when the disk filled up, with
// `written` telling how many made it).
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, LPOVERLAPPED overlapped);

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod);
// Cuts or extends the file at the current file pointer.
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL FlushFileBuffers(HANDLE file);

// Creation time is the file's birth time where the file system records it,
// else its last status change. SetFileTime ignores the creation time (it
// cannot be set here); a null time, or one of all ones, is left alone.
BOOL GetFileTime(HANDLE file, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime);
BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);

// Byte-range locks (open file description locks: they belong to the handle,
// conflict between handles and processes alike, and go with the handle). The
// range starts at the OVERLAPPED's offset; a range reaching past the largest
// offset locks to the end of any file. A conflict with
// LOCKFILE_FAIL_IMMEDIATELY fails with ERROR_LOCK_VIOLATION; without it the
// call waits for the range. A shared lock needs read access, an exclusive one
// write access (ERROR_ACCESS_DENIED otherwise). Unlocking a range that is not
// locked succeeds.
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped);
// The exclusive, fail-immediately form.
BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh);
BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh);

// --- Paths ------------------------------------------------------------------

DWORD GetFileAttributesW(LPCWSTR fileName);
BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information);
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes);

// Removes a file or a symbolic link; a folder is refused
// (ERROR_ACCESS_DENIED). A read-only file is removed, as the system allows
// (Windows would refuse it).
BOOL DeleteFileW(LPCWSTR fileName);

// Copies a regular file with its permission bits and times. The copy is
// written beside the target and renamed into place when complete, so the
// target is either the old file or the whole new one, never half of it. With
// failIfExists an existing target fails the copy with ERROR_FILE_EXISTS.
BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);

// Renames a file or folder. Without MOVEFILE_REPLACE_EXISTING an existing
// target fails the move (ERROR_ALREADY_EXISTS); with it a file target is
// replaced in one atomic step (a folder target is refused). Across file
// systems a file moves only with MOVEFILE_COPY_ALLOWED: it is copied to a
// temporary file beside the target, renamed over it, and then the source is
// removed; a failure at any step leaves the target as it was. A failed move
// never loses the target. MOVEFILE_DELAY_UNTIL_REBOOT is not supported.
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
// MoveFileExW with MOVEFILE_COPY_ALLOWED, never replacing.
BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName);

// Puts `replacement` in the place of `replaced` in one atomic step, keeping
// the replaced file's permission bits; with a backup name, the replaced file
// stays reachable under it. `replaced` must exist (ERROR_FILE_NOT_FOUND). The
// flags and the two reserved arguments are ignored.
BOOL ReplaceFileW(LPCWSTR replacedFileName, LPCWSTR replacementFileName, LPCWSTR backupFileName, DWORD flags,
                  LPVOID exclude, LPVOID reserved);

// Folders are created with mode 0777 less the umask (the application's
// folders are 0700, which protects everything below them).
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security);
// Removes an empty folder (ERROR_DIR_NOT_EMPTY otherwise; ERROR_DIRECTORY
// when the path is not a folder).
BOOL RemoveDirectoryW(LPCWSTR pathName);

// The absolute form of a path, with "." and ".." resolved as text and
// separators turned into '/' (links are not resolved). Returns the length
// without terminator when it fits, else the room needed with the terminator;
// `filePart` (may be null) points at the last component in the buffer.
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
// The same return convention.
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);

// Makes "<path>/<first three units of prefix><hex>.tmp" in `tempFileName`
// (room for MAX_PATH units). With unique 0 a fresh name is created as an
// empty file (exclusively, mode 0600, never through a link) and its number
// returned; otherwise the name is only formed from `unique`. 0 on failure.
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName);
// The same into a string, with no MAX_PATH limit: the name may be as long as
// the file system allows.
UINT GetTempFileNameW(const CString& pathName, const CString& prefixString, UINT unique, CString& tempFileName);

BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes);

// Drive types.
inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

// The kind of storage that holds `path` (any absolute path; one that does
// not exist yet is judged by its nearest existing folder), from the type of
// its file system: see winx::DriveTypeOfFileSystem. DRIVE_NO_ROOT_DIR for a
// null, empty or relative path and when no folder of it can be examined.
UINT GetDriveTypeW(LPCWSTR path);

namespace winx {

// The drive type of a file-system type (statfs f_type): network file
// systems (NFS, SMB/CIFS, AFS, Coda, NCP, 9P, Ceph, Lustre, GPFS, and FUSE,
// which mostly serves remote ones: sshfs, cloud mounts) are DRIVE_REMOTE;
// ISO 9660 and UDF DRIVE_CDROM; tmpfs and ramfs (memory) DRIVE_RAMDISK;
// any other is DRIVE_REMOVABLE on a block device that reports itself
// removable, else DRIVE_FIXED.
UINT DriveTypeOfFileSystem(unsigned long fileSystemType, bool removableDevice);

}  // namespace winx

// --- Directory searches -----------------------------------------------------

// The pattern's last component may hold wildcards (see above), the folder
// part may not (ERROR_INVALID_NAME). No match: ERROR_FILE_NOT_FOUND; a
// missing folder: ERROR_PATH_NOT_FOUND.
HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData);
// FALSE with ERROR_NO_MORE_FILES after the last match.
BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData);
BOOL FindClose(HANDLE findFile);

// --- Memory-mapped files ----------------------------------------------------

// A mapping of a file, or with INVALID_HANDLE_VALUE of memory backed by
// nothing but the system's paging (its size must then be given). A size of 0
// maps the whole file; an empty file cannot be mapped (ERROR_FILE_INVALID).
// A read-write mapping larger than the file extends the file; a read-only
// one may not be larger. PAGE_READWRITE needs a handle opened for reading
// and writing. Named mappings are shared memory between processes, which
// this facility does not offer (ERROR_NOT_SUPPORTED).
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
// The offset must be a multiple of the allocation granularity (64 KiB;
// ERROR_MAPPED_ALIGNMENT); 0 bytes maps to the end of the mapping. A view
// outlives the handles of its mapping until it is unmapped.
LPVOID MapViewOfFile(HANDLE fileMappingObject, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T numberOfBytesToMap);
BOOL UnmapViewOfFile(LPCVOID baseAddress);
// Writes a view's changed pages to its file (0 bytes: the whole view).
BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T numberOfBytesToFlush);

// Page size, processor count and architecture of this machine; the
// allocation granularity is 64 KiB, as on Windows, so that view arithmetic
// built on it holds.
void GetSystemInfo(SYSTEM_INFO* systemInfo);

namespace winx {

inline constexpr DWORD kAllocationGranularity = 64 * 1024;

// The system's form of a path: UTF-8 with every '\' turned into '/'.
std::string ToNativePath(std::u16string_view path);
// A path from the system as UTF-16 text.
CString FromNativePath(std::string_view path);

// Reads a whole regular file of at most `maxBytes` bytes into `out`. A FIFO,
// device or folder is refused (ERROR_BAD_FILE_TYPE) without waiting on it;
// a larger file fails with ERROR_FILE_TOO_LARGE. `out` is changed only on
// success.
[[nodiscard]] bool ReadWholeFile(const CString& path, std::string& out, size_t maxBytes);

// Writes a whole file atomically: the bytes go to a new file beside it,
// reach the disk, and then replace the old file in one rename, keeping its
// permission bits. A failure leaves the old file as it was.
[[nodiscard]] bool WriteWholeFileAtomically(const CString& path, const void* data, size_t size);
// The same for a file only its owner may read or write: the new file is
// created with mode 0600 and keeps it, whatever the old file's bits were.
[[nodiscard]] bool WritePrivateFileAtomically(const CString& path, const void* data, size_t size);

// Creates a new, empty file with a fresh name "<prefix><random><extension>"
// in the private temp folder: exclusively, mode 0600, never through a link.
// Returns a read-write handle and the path; INVALID_HANDLE_VALUE on failure.
[[nodiscard]] HANDLE CreateUniqueTempFile(const CString& prefix, const CString& extension, CString& path);

// Positional transfers that leave the file pointer alone, so several threads
// can share one handle.
BOOL ReadFileAt(HANDLE file, ULONGLONG offset, LPVOID buffer, DWORD toRead, DWORD* read);
BOOL WriteFileAt(HANDLE file, ULONGLONG offset, LPCVOID buffer, DWORD toWrite, DWORD* written);

// Whether a file name matches a search pattern under the rules above.
bool MatchesFilePattern(std::u16string_view name, std::u16string_view pattern);

// FILETIME <-> seconds and nanoseconds since 1970 (UTC).
FILETIME FileTimeFromUnix(std::int64_t seconds, long nanoseconds);
void FileTimeToUnix(const FILETIME& time, std::int64_t& seconds, long& nanoseconds);

}  // namespace winx
