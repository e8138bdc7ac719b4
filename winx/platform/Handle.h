#pragma once
// The owners of what the operating system hands out: CHandle for a kernel
// handle (files, events, mutexes, threads, mappings), CUniqueFd for a file
// descriptor or socket. Each closes what it holds when it goes, and closing
// never changes the thread's last error: clean-up must not overwrite the
// failure that made a caller give up.
//
// Ownership: each owner holds one handle or descriptor alone; move-only.
// Threads: any; one owner is used by one thread at a time.

#include "platform/Error.h"
#include "platform/Sync.h"

#include <unistd.h>

#include <utility>

namespace winx {

// Owns a kernel handle and closes it when it goes. Empty for null and for
// INVALID_HANDLE_VALUE alike (events fail with one, files with the other).
class CHandle {
public:
    CHandle() = default;
    explicit CHandle(HANDLE handle) : m_handle(handle) {}
    ~CHandle() { Reset(); }
    CHandle(CHandle&& other) noexcept : m_handle(other.Release()) {}
    CHandle& operator=(CHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    bool IsValid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    // Gives the handle up without closing it.
    HANDLE Release() { return std::exchange(m_handle, nullptr); }
    // Closes the handle held (if any) and holds `handle` instead.
    void Reset(HANDLE handle = nullptr)
    {
        const HANDLE old = std::exchange(m_handle, handle);
        if (old && old != INVALID_HANDLE_VALUE) {
            CLastErrorKeeper keep;
            CloseHandle(old);
        }
    }

private:
    HANDLE m_handle = nullptr;
};

// Owns a file descriptor (a file, pipe end or socket) and closes it when it
// goes. Empty for any negative value.
class CUniqueFd {
public:
    CUniqueFd() = default;
    explicit CUniqueFd(int fd) : m_fd(fd) {}
    ~CUniqueFd() { Reset(); }
    CUniqueFd(CUniqueFd&& other) noexcept : m_fd(other.Release()) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    int Get() const { return m_fd; }
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held (if any) and holds `fd` instead.
    void Reset(int fd = -1)
    {
        const int old = std::exchange(m_fd, fd);
        if (old >= 0)
            ::close(old);  // errno only; the last error is untouched
    }

private:
    int m_fd = -1;
};

}  // namespace winx
