#pragma once
// The size limit and the free-space check that the three file writers
// share: a refused sample is dropped and the player's window is told.

#include "qbaudio/FilterInterfaces.h"

#include <atomic>
#include <mutex>

namespace qbaudio {

class RecordLimiter {
public:
    // `headerSize`: the bytes the writer's format puts before the payload.
    explicit RecordLimiter(LONG headerSize) : m_headerSize(headerSize) {}

    HRESULT SetLimit(LONGLONG bytes);
    HRESULT SetNotifyWindow(HWND window);
    HRESULT SetRootPath(const CString& path);

    // True when `n` more payload bytes keep the file within the limit;
    // otherwise posts WM_RECORD_SIZE_LIMIT.
    bool CheckSizeLimit(LONGLONG n);
    // True when the root path's volume has more than `n` bytes free;
    // otherwise posts WM_RECORD_DISK_FULL.
    bool CheckDiskSpace(LONGLONG n);

    LONGLONG BytesWritten() const { return m_bytesWritten; }
    void AddWritten(LONGLONG n) { m_bytesWritten += n; }
    void ResetWritten() { m_bytesWritten = 0; }

private:
    void Notify(UINT message) const;

    const LONG m_headerSize;
    std::atomic<LONGLONG> m_bytesWritten{0};
    std::atomic<LONGLONG> m_limit{0};
    std::atomic<HWND> m_window{nullptr};
    mutable std::mutex m_pathLock;
    CString m_rootPath;
};

// IQuillboxRecordLimiter answered by a writer filter with its limiter.
#define DECLARE_RECORD_LIMITER(limiter)                                                       \
    HRESULT SetLimit(LONGLONG bytes) override { return limiter.SetLimit(bytes); }             \
    HRESULT SetNotifyWindow(HWND window) override { return limiter.SetNotifyWindow(window); } \
    HRESULT SetRootPath(const CString& path) override { return limiter.SetRootPath(path); }

}  // namespace qbaudio
