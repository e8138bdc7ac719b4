#pragma once
// CLockFile: an exclusive lock between processes (and threads) made of a
// file: the holder keeps the file open with its first byte locked.
//
// The lock is the open handle, not the file's existence. The file is
// therefore left in place when the lock is released: removing it could let
// a process that opened the old file and a process that created a new one
// both believe they hold the lock. A file left behind is simply opened and
// locked again.

#include "platform/File.h"
#include "platform/Handle.h"
#include "platform/String.h"

#include <exception>

class LockFileError : public std::exception {
public:
    explicit LockFileError(int code) : m_code(code) {}
    int GetCode() const { return m_code; }
    const char* what() const noexcept override { return "lock file error"; }

private:
    int m_code;
};

// The lock was not taken within the time-out (code 0).
class LockFileTimeoutExceeded : public LockFileError {
public:
    LockFileTimeoutExceeded() : LockFileError(0) {}
    const char* what() const noexcept override { return "lock file time-out exceeded"; }
};

class CLockFile {
public:
    // Creates the file's folder and the file when missing, then tries to
    // lock it every 500 ms until the time-out (milliseconds) has passed.
    // Throws LockFileTimeoutExceeded when it ran out, at once for a time-out
    // of 0 or less; no handle survives the throw.
    CLockFile(const CString& path, int timeoutMs);
    // Unlocks and closes the file.
    ~CLockFile();
    CLockFile(const CLockFile&) = delete;
    CLockFile& operator=(const CLockFile&) = delete;

    const CString& GetPath() const { return m_path; }

private:
    bool TryLock();

    CString m_path;
    winx::CHandle m_file;
    OVERLAPPED m_overlapped{};
};
