#include "platform/LocalSocket.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Ipc.h"
#include "platform/ipc/UnixSockets.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace winx {

namespace {

constexpr int kClientWaitMs = 100;

using detail::FillAddress;
using detail::PeerIsSameUser;

// Waits up to `ms` for `events` on the descriptor; true when they came.
bool WaitFor(int fd, short events, int ms)
{
    pollfd entry{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & events) != 0;
}

// Holds the channel's publishing mutex for a scope (it may fail to open; the
// rename keeps publishing atomic even then).
class CPublishLock {
public:
    explicit CPublishLock(const CString& name)
    {
        if (m_mutex.Open(name + u"Mutex"))
            m_locked = m_mutex.Wait(2000) == WAIT_OBJECT_0;
    }
    ~CPublishLock()
    {
        if (m_locked)
            m_mutex.Release();
    }
    CPublishLock(const CPublishLock&) = delete;
    CPublishLock& operator=(const CPublishLock&) = delete;

private:
    CNamedMutex m_mutex;
    bool m_locked = false;
};

}  // namespace

CString LocalChannelPath(const CString& name)
{
    if (name.IsEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return CString();
    }
    const CString folder = GetKnownFolder(KnownFolder::Runtime);
    if (folder.IsEmpty())
        return CString();
    CString fileName = name;
    fileName.Replace(u'\\', u'_');
    fileName.Replace(u'/', u'_');
    const CString path = folder + u"/" + fileName;
    // Room for the temporary name it is published from, too.
    sockaddr_un address;
    if (!FillAddress(ToNativePath(path.View()) + ".000000000000.tmp", address)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return CString();
    }
    return path;
}

// ---------------------------------------------------------------------------

CLocalMessageServer::CLocalMessageServer() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CLocalMessageServer::~CLocalMessageServer()
{
    Close();
}

bool CLocalMessageServer::Listen(const CString& name)
{
    Close();
    if (!m_wake.IsValid()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    const CString path = LocalChannelPath(name);
    if (path.IsEmpty())
        return false;
    const std::string nativePath = ToNativePath(path.View());

    static std::atomic<unsigned> s_counter{0};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%u.%u.tmp", static_cast<unsigned>(::getpid()) % 1000000u,
                  s_counter.fetch_add(1) % 100000u);
    const std::string temporaryPath = nativePath + suffix;
    sockaddr_un address;
    if (!FillAddress(temporaryPath, address)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }

    CUniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsValid()) {
        SetLastErrorFromErrno();
        return false;
    }
    ::unlink(temporaryPath.c_str());
    struct stat info {};
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(temporaryPath.c_str(), 0600) != 0 || ::listen(fd.Get(), 16) != 0 ||
        ::lstat(temporaryPath.c_str(), &info) != 0) {
        const int error = errno;
        ::unlink(temporaryPath.c_str());
        SetLastErrorFromErrno(error);
        return false;
    }
    {
        CPublishLock lock(name);
        if (::rename(temporaryPath.c_str(), nativePath.c_str()) != 0) {
            const int error = errno;
            ::unlink(temporaryPath.c_str());
            SetLastErrorFromErrno(error);
            return false;
        }
    }
    m_listener = std::move(fd);
    m_name = name;
    m_path = path;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    return true;
}

void CLocalMessageServer::Close()
{
    if (m_listener.IsValid()) {
        CPublishLock lock(m_name);
        struct stat info {};
        const std::string nativePath = ToNativePath(m_path.View());
        // Another server may have taken the name over since: leave its
        // socket alone.
        if (::lstat(nativePath.c_str(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
            ::unlink(nativePath.c_str());
    }
    m_listener.Reset();
    m_clients.clear();
    m_name.Empty();
    m_path.Empty();
}

void CLocalMessageServer::Stop()
{
    m_stopped.store(true, std::memory_order_release);
    if (m_wake.IsValid()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake.Get(), &one, sizeof one);
    }
}

void CLocalMessageServer::Restart()
{
    m_stopped.store(false, std::memory_order_release);
    if (m_wake.IsValid()) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wake.Get(), &count, sizeof count);
    }
}

bool CLocalMessageServer::AcceptClient()
{
    CUniqueFd client(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client.IsValid())
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED;
    if (m_clients.size() >= kMaxClients || !PeerIsSameUser(client.Get()))
        return true;
    m_clients.push_back(std::move(client));
    return true;
}

void CLocalMessageServer::DropClient(std::size_t index)
{
    m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(index));
}

CLocalMessageServer::Result CLocalMessageServer::Receive(std::string& message)
{
    message.clear();
    if (!m_listener.IsValid()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return Result::Failed;
    }
    std::string buffer(kMaxMessageBytes, '\0');
    for (;;) {
        if (IsStopped())
            return Result::Stopped;

        // Messages already waiting are taken before new clients are looked at.
        for (std::size_t i = 0; i < m_clients.size();) {
            const ssize_t length = ::recv(m_clients[i].Get(), buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
            if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                ++i;
            } else if (length <= 0) {
                DropClient(i);  // the client closed, or its connection failed
            } else if (static_cast<std::size_t>(length) > buffer.size()) {
                ++i;  // too long: dropped whole
            } else {
                message.assign(buffer.data(), static_cast<std::size_t>(length));
                return Result::Message;
            }
        }

        std::vector<pollfd> entries;
        entries.push_back({m_wake.Get(), POLLIN, 0});
        entries.push_back({m_listener.Get(), POLLIN, 0});
        for (const CUniqueFd& client : m_clients)
            entries.push_back({client.Get(), POLLIN, 0});
        int ready;
        do {
            ready = ::poll(entries.data(), entries.size(), -1);
        } while (ready < 0 && errno == EINTR && !IsStopped());
        if (ready < 0 && !IsStopped()) {
            SetLastErrorFromErrno();
            return Result::Failed;
        }
        if (entries[1].revents & (POLLERR | POLLNVAL)) {
            SetLastError(ERROR_BROKEN_PIPE);
            return Result::Failed;
        }
        if ((entries[1].revents & POLLIN) && !AcceptClient()) {
            SetLastErrorFromErrno();
            return Result::Failed;
        }
    }
}

// ---------------------------------------------------------------------------

bool CLocalMessageClient::Connect(const CString& name)
{
    Close();
    const CString path = LocalChannelPath(name);
    if (path.IsEmpty())
        return false;
    sockaddr_un address;
    if (!FillAddress(ToNativePath(path.View()), address)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    CUniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsValid()) {
        SetLastErrorFromErrno();
        return false;
    }
    // A local connection is made or refused at once; a server whose queue
    // of new connections is full is busy.
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ECONNREFUSED)
            SetLastError(ERROR_FILE_NOT_FOUND);
        else if (error == EAGAIN)
            SetLastError(ERROR_PIPE_BUSY);
        else
            SetLastErrorFromErrno(error);
        return false;
    }
    if (!PeerIsSameUser(fd.Get())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    m_socket = std::move(fd);
    return true;
}

bool CLocalMessageClient::Send(const void* bytes, std::size_t count)
{
    if (!m_socket.IsValid()) {
        SetLastError(ERROR_PIPE_NOT_CONNECTED);
        return false;
    }
    if (count == 0 || count > CLocalMessageServer::kMaxMessageBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A full server queue gets one wait of at most 100 ms.
    bool waited = false;
    for (;;) {
        const ssize_t sent = ::send(m_socket.Get(), bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == static_cast<ssize_t>(count))
            return true;
        const int error = sent < 0 ? errno : EPIPE;
        if (error == EINTR)
            continue;
        const bool full = error == EAGAIN || error == EWOULDBLOCK;
        if (full && !waited) {
            waited = true;
            if (WaitFor(m_socket.Get(), POLLOUT, kClientWaitMs))
                continue;
        }
        SetLastError(full ? ERROR_TIMEOUT : error == EPIPE ? ERROR_BROKEN_PIPE : Win32ErrorFromErrno(error));
        return false;
    }
}

void CLocalMessageClient::Close()
{
    m_socket.Reset();
}

}  // namespace winx
