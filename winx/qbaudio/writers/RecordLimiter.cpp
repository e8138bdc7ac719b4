#include "qbaudio/writers/RecordLimiter.h"

#include "platform/File.h"

#include <sys/statvfs.h>

namespace qbaudio {

HRESULT RecordLimiter::SetLimit(LONGLONG bytes)
{
    if (bytes < 0)
        return E_INVALIDARG;
    m_limit = bytes;
    return S_OK;
}

HRESULT RecordLimiter::SetNotifyWindow(HWND window)
{
    if (!window)
        return E_INVALIDARG;
    m_window = window;
    return S_OK;
}

HRESULT RecordLimiter::SetRootPath(const CString& path)
{
    if (path.IsEmpty())
        return E_INVALIDARG;
    std::lock_guard lock(m_pathLock);
    m_rootPath = path;
    return S_OK;
}

bool RecordLimiter::CheckSizeLimit(LONGLONG n)
{
    const LONGLONG limit = m_limit;
    if (limit == 0 || m_headerSize + m_bytesWritten + n <= limit)
        return true;
    Notify(WM_RECORD_SIZE_LIMIT);
    return false;
}

bool RecordLimiter::CheckDiskSpace(LONGLONG n)
{
    std::string root;
    {
        std::lock_guard lock(m_pathLock);
        if (m_rootPath.IsEmpty())
            return true;
        root = winx::ToNativePath(m_rootPath.GetString());
    }
    // What an unprivileged writer may still use; a failed query counts as none.
    struct statvfs volume;
    const unsigned long long available =
        ::statvfs(root.c_str(), &volume) == 0 ? static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize : 0;
    if (available > static_cast<unsigned long long>(n))
        return true;
    Notify(WM_RECORD_DISK_FULL);
    return false;
}

void RecordLimiter::Notify(UINT message) const
{
    if (HWND window = m_window)
        PostMessageW(window, message, 0, 0);
}

}  // namespace qbaudio
