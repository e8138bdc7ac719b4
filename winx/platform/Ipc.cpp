#include "platform/Ipc.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Thread.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace winx {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The longest pause between two tries of a contended lock: short enough that
// a waiter follows a released lock quickly, long enough not to spin.
constexpr std::chrono::milliseconds kMaxPollInterval{5};

SteadyClock::time_point DeadlineAfter(DWORD milliseconds)
{
    if (milliseconds == INFINITE)
        return SteadyClock::time_point::max();
    return SteadyClock::now() + std::chrono::milliseconds(milliseconds);
}

// Tries the file lock until it is had or the deadline passes. 1: locked,
// 0: timed out, -1: failed (errno set).
int LockFileUntil(int fd, SteadyClock::time_point deadline)
{
    std::chrono::microseconds pause{100};
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 1;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return -1;
        const auto now = SteadyClock::now();
        if (now >= deadline)
            return 0;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        std::this_thread::sleep_for(std::min(pause, left));
        pause = std::min<std::chrono::microseconds>(pause * 2, kMaxPollInterval);
    }
}

}  // namespace

CNamedMutex::~CNamedMutex()
{
    Close();
}

CString CNamedMutex::LockFilePath(const CString& name)
{
    const CString folder = GetKnownFolder(KnownFolder::Runtime);
    if (folder.IsEmpty())
        return CString();
    CString fileName = name;
    fileName.Replace(u'\\', u'_');
    fileName.Replace(u'/', u'_');
    return folder + u"/" + fileName + u".lock";
}

bool CNamedMutex::Open(const CString& name)
{
    Close();
    if (name.IsEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const CString path = LockFilePath(name);
    if (path.IsEmpty())
        return false;  // the folder lookup set the last error
    const std::string nativePath = ToNativePath(path.View());
    int fd;
    do {
        fd = ::open(nativePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    m_fd = fd;
    return true;
}

void CNamedMutex::Close()
{
    if (m_fd < 0)
        return;
    if (m_ownerThread.load() == GetCurrentThreadId()) {
        m_depth = 1;
        Release();
    }
    ::close(m_fd);
    m_fd = -1;
}

DWORD CNamedMutex::Wait(DWORD milliseconds)
{
    if (m_fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const DWORD self = GetCurrentThreadId();
    if (m_ownerThread.load() == self) {
        ++m_depth;
        return WAIT_OBJECT_0;
    }
    const auto deadline = DeadlineAfter(milliseconds);
    if (!m_threadLock.try_lock_until(deadline))
        return WAIT_TIMEOUT;
    const int locked = LockFileUntil(m_fd, deadline);
    if (locked <= 0) {
        if (locked < 0)
            SetLastErrorFromErrno();
        m_threadLock.unlock();
        return locked < 0 ? WAIT_FAILED : WAIT_TIMEOUT;
    }
    m_ownerThread.store(self);
    m_depth = 1;
    return WAIT_OBJECT_0;
}

bool CNamedMutex::Release()
{
    if (m_ownerThread.load() != GetCurrentThreadId()) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    if (--m_depth > 0)
        return true;
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
    m_ownerThread.store(0);
    m_threadLock.unlock();
    return true;
}

}  // namespace winx
