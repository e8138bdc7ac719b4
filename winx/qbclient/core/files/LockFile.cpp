#include "qbclient/core/files/LockFile.h"

#include "platform/Clock.h"

namespace {

constexpr DWORD kRetryIntervalMs = 500;

bool IsSeparator(char16_t ch)
{
    return ch == u'/' || ch == u'\\';
}

// Creates the folder that holds `path` with its missing parents; failures are
// left to the open that follows.
void CreateFolderOf(const CString& path)
{
    int end = path.GetLength();
    while (end > 0 && !IsSeparator(path[end - 1]))
        --end;
    while (end > 0 && IsSeparator(path[end - 1]))
        --end;
    for (int at = 1; at <= end; ++at) {
        if (at == end || IsSeparator(path[at])) {
            const CString folder = path.Left(at);
            if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES)
                CreateDirectoryW(folder, nullptr);
        }
    }
}

// Creates the file with one zero byte when it does not exist yet.
void CreateFileOnce(const CString& path)
{
    const winx::CHandle file(
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return;
    const BYTE zero = 0;
    DWORD written = 0;
    WriteFile(file.Get(), &zero, 1, &written, nullptr);
}

}  // namespace

CLockFile::CLockFile(const CString& path, int timeoutMs) : m_path(path)
{
    CreateFolderOf(m_path);
    CreateFileOnce(m_path);

    const DWORD start = GetTickCount();
    if (timeoutMs > 0) {
        do {
            if (TryLock())
                return;
            Sleep(kRetryIntervalMs);
        } while (GetTickCount() - start < static_cast<DWORD>(timeoutMs));
    }
    throw LockFileTimeoutExceeded();
}

CLockFile::~CLockFile()
{
    if (m_file.IsValid())
        UnlockFileEx(m_file.Get(), 0, 1, 0, &m_overlapped);
}

bool CLockFile::TryLock()
{
    m_file.Reset(CreateFileW(m_path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
    if (!m_file.IsValid()) {
        // Someone removed the file meanwhile: make it again for the next try.
        CreateFileOnce(m_path);
        return false;
    }
    m_overlapped = OVERLAPPED{};
    if (LockFileEx(m_file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &m_overlapped))
        return true;
    m_file.Reset();
    return false;
}
