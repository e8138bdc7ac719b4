#include "platform/window/WindowIpc.h"

#include "platform/Error.h"
#include "platform/Handle.h"
#include "platform/ipc/UnixSockets.h"
#include "platform/Thread.h"
#include "platform/window/WindowIpcWire.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace winx {

namespace {

using SteadyClock = std::chrono::steady_clock;

using namespace wire;

// Requests served at once; further connections are turned away.
constexpr std::size_t kMaxIncoming = 64;

HWND HandleFromValue(std::uint32_t value)
{
    return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value));
}

std::uint32_t ValueFromHandle(HWND window)
{
    return static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(window));
}

bool IsHandleValue(HWND window)
{
    const ULONG_PTR raw = reinterpret_cast<ULONG_PTR>(window);
    return raw != 0 && raw <= 0xFFFFFFFFu;
}

DWORD MillisecondsLeft(SteadyClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, 0x7FFFFFFF));
}

using detail::FillAddress;
using detail::PeerIsSameUser;

// Waits for `events` until the deadline; true when they came.
bool WaitFor(int fd, short events, SteadyClock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(MillisecondsLeft(deadline)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Sends one packet whole before the deadline.
bool SendPacket(int fd, const void* data, std::size_t size, SteadyClock::time_point deadline)
{
    for (;;) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == static_cast<ssize_t>(size))
            return true;
        if (sent >= 0) {
            SetLastError(ERROR_BROKEN_PIPE);  // a packet socket sends all or nothing
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SetLastError(errno == EPIPE ? ERROR_BROKEN_PIPE : Win32ErrorFromErrno(errno));
            return false;
        }
        if (!WaitFor(fd, POLLOUT, deadline)) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
    }
}

// Connects to a process's endpoint before the deadline and checks that it
// runs as this user.
CUniqueFd ConnectEndpoint(DWORD processId, SteadyClock::time_point deadline)
{
    sockaddr_un address;
    if (!FillAddress(CWindowDirectory::EndpointPath(processId), address)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return CUniqueFd();
    }
    for (;;) {
        CUniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.IsValid()) {
            SetLastErrorFromErrno();
            return fd;
        }
        if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            if (!PeerIsSameUser(fd.Get())) {
                SetLastError(ERROR_ACCESS_DENIED);
                return CUniqueFd();
            }
            return fd;
        }
        const int error = errno;
        // A full queue of new connections: the endpoint is busy, try again.
        if ((error == EAGAIN || error == EINTR) && SteadyClock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        SetLastError(error == EAGAIN ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
        return CUniqueFd();
    }
}

// Sends the header and the bytes of a request.
bool SendRequest(int fd, const RequestHeader& header, const BYTE* bytes, SteadyClock::time_point deadline)
{
    std::vector<BYTE> packet(sizeof header);
    std::memcpy(packet.data(), &header, sizeof header);
    std::size_t sent = std::min<std::size_t>(header.byteCount, kMaxPacketBytes - sizeof header);
    packet.insert(packet.end(), bytes, bytes + sent);
    if (!SendPacket(fd, packet.data(), packet.size(), deadline))
        return false;
    while (sent < header.byteCount) {
        const std::size_t chunk = std::min<std::size_t>(header.byteCount - sent, kMaxPacketBytes);
        if (!SendPacket(fd, bytes + sent, chunk, deadline))
            return false;
        sent += chunk;
    }
    return true;
}

// Reads the reply packet before the deadline. False when none came (the
// last error says why).
bool ReceiveReply(int fd, SteadyClock::time_point deadline, ReplyPacket& reply)
{
    for (;;) {
        const ssize_t length = ::recv(fd, &reply, sizeof reply, MSG_DONTWAIT | MSG_TRUNC);
        if (length == static_cast<ssize_t>(sizeof reply) && reply.magic == kReplyMagic)
            return true;
        if (length >= 0) {
            // The endpoint closed without answering, or answered nonsense:
            // its window is not reachable.
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        if (!WaitFor(fd, POLLIN, deadline)) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
    }
}

// ---- What classes take from outside -------------------------------------

class CAcceptedMessages {
public:
    static CAcceptedMessages& Instance()
    {
        static CAcceptedMessages accepted;
        return accepted;
    }

    void Set(std::u16string key, std::set<UINT> messages)
    {
        std::lock_guard lock(m_mutex);
        if (messages.empty())
            m_byClass.erase(key);
        else
            m_byClass[std::move(key)] = std::move(messages);
    }

    bool AcceptsAny(const std::u16string& key)
    {
        std::lock_guard lock(m_mutex);
        return m_byClass.contains(key);
    }

    bool Accepts(const std::u16string& key, UINT message)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_byClass.find(key);
        return found != m_byClass.end() && found->second.contains(message);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::u16string, std::set<UINT>> m_byClass;
};

// ---- The receiving side ---------------------------------------------------

// The connection a request came on; the reply goes back on it from whichever
// thread answers. It stays open until the reply is written.
class CReplyChannel {
public:
    explicit CReplyChannel(CUniqueFd fd) : m_fd(std::move(fd)) {}

    int Fd() const { return m_fd.Get(); }

    void Reply(DWORD status, LRESULT result)
    {
        const ReplyPacket reply{kReplyMagic, status, static_cast<std::uint64_t>(result)};
        // The sender waits for exactly this packet; a sender that gave up
        // has closed its end, and the reply is dropped.
        [[maybe_unused]] const ssize_t sent = ::send(m_fd.Get(), &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

private:
    CUniqueFd m_fd;
};

// The copy of a WM_COPYDATA payload that the window procedure reads.
struct CCopyData {
    COPYDATASTRUCT data{};
    std::vector<BYTE> bytes;
};

// A request arriving on one connection.
class CIncomingRequest {
public:
    explicit CIncomingRequest(CUniqueFd fd)
        : m_channel(std::make_shared<CReplyChannel>(std::move(fd))),
          m_deadline(SteadyClock::now() + std::chrono::milliseconds(kCrossProcessRequestLimitMs))
    {
    }

    enum class Progress { More, Complete, Broken };

    // Reads the packets that are there.
    Progress Read()
    {
        std::vector<BYTE> packet(kMaxPacketBytes);
        for (;;) {
            const ssize_t length = ::recv(m_channel->Fd(), packet.data(), packet.size(), MSG_DONTWAIT | MSG_TRUNC);
            if (length < 0) {
                if (errno == EINTR)
                    continue;
                return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::More : Progress::Broken;
            }
            if (length == 0 || static_cast<std::size_t>(length) > packet.size())
                return Progress::Broken;  // closed, or a packet longer than any we take
            const Progress progress = Take(packet.data(), static_cast<std::size_t>(length));
            if (progress != Progress::More)
                return progress;
        }
    }

    const std::shared_ptr<CReplyChannel>& Channel() const { return m_channel; }
    const RequestHeader& Header() const { return m_header; }
    const std::shared_ptr<CCopyData>& Payload() const { return m_payload; }
    SteadyClock::time_point Deadline() const { return m_deadline; }

private:
    // Every count is checked against what arrived before it is used.
    Progress Take(const BYTE* data, std::size_t size)
    {
        if (!m_payload) {
            if (size < sizeof m_header)
                return Progress::Broken;
            std::memcpy(&m_header, data, sizeof m_header);
            const bool copyData = m_header.message == WM_COPYDATA;
            if (m_header.magic != kRequestMagic ||
                (m_header.kind != kSendRequest && m_header.kind != kPostRequest) ||
                (m_header.byteCount != 0 && (!copyData || m_header.kind != kSendRequest)) ||
                m_header.byteCount > kMaxCrossProcessCopyDataBytes)
                return Progress::Broken;
            m_payload = std::make_shared<CCopyData>();
            m_payload->bytes.reserve(m_header.byteCount);
            data += sizeof m_header;
            size -= sizeof m_header;
        }
        if (size > m_header.byteCount - m_payload->bytes.size())
            return Progress::Broken;  // more bytes than the header announced
        m_payload->bytes.insert(m_payload->bytes.end(), data, data + size);
        return m_payload->bytes.size() == m_header.byteCount ? Progress::Complete : Progress::More;
    }

    std::shared_ptr<CReplyChannel> m_channel;
    SteadyClock::time_point m_deadline;
    RequestHeader m_header{};
    std::shared_ptr<CCopyData> m_payload;
};

class CWindowEndpoint;
// The endpoint once made, until the process's exit destroys it.
std::atomic<CWindowEndpoint*> g_endpoint{nullptr};
std::atomic<bool> g_endpointGone{false};

// The process's endpoint: its published windows and the thread that serves
// requests for them.
class CWindowEndpoint {
public:
    static CWindowEndpoint& Instance()
    {
        static CWindowEndpoint endpoint;
        return endpoint;
    }

    CWindowEndpoint()
    {
        // The directory is made first, so that it outlives the endpoint.
        m_directory = CWindowDirectory::Instance();
        g_endpoint.store(this, std::memory_order_release);
    }

    ~CWindowEndpoint()
    {
        g_endpointGone.store(true, std::memory_order_release);
        g_endpoint.store(nullptr, std::memory_order_release);
        Stop();
    }

    CWindowEndpoint(const CWindowEndpoint&) = delete;
    CWindowEndpoint& operator=(const CWindowEndpoint&) = delete;

    void Publish(HWND window, std::u16string_view className, std::u16string_view title, DWORD threadId)
    {
        std::lock_guard lock(m_mutex);
        if (!m_directory || !EnsureListening())
            return;  // the window still works within the process
        PublishedWindow record;
        record.handle = ValueFromHandle(window);
        record.processId = GetCurrentProcessId();
        record.threadId = threadId;
        record.className = className;
        record.title = title;
        if (m_directory->Publish(record))
            m_published[record.handle] = WindowClassKey(className);
    }

    void Withdraw(HWND window)
    {
        std::lock_guard lock(m_mutex);
        if (m_published.erase(ValueFromHandle(window)) != 0 && m_directory)
            m_directory->Withdraw(ValueFromHandle(window));
    }

    void Retitle(HWND window, std::u16string_view title)
    {
        std::lock_guard lock(m_mutex);
        if (m_published.contains(ValueFromHandle(window)) && m_directory)
            m_directory->SetTitle(ValueFromHandle(window), title);
    }

private:
    std::optional<std::u16string> PublishedClass(HWND window)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_published.find(ValueFromHandle(window));
        return found == m_published.end() ? std::nullopt : std::optional(found->second);
    }

    // Creates the socket and starts the thread (the lock is held).
    bool EnsureListening()
    {
        if (m_thread.joinable())
            return true;
        if (!m_directory->Open())
            return false;
        const std::string path = CWindowDirectory::EndpointPath(GetCurrentProcessId());
        sockaddr_un address;
        if (!FillAddress(path, address)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        CUniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        CUniqueFd listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!wake.IsValid() || !listener.IsValid()) {
            SetLastErrorFromErrno();
            return false;
        }
        // A socket left under this process id belongs to an ended process.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.c_str());
        if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(path.c_str(), 0600) != 0 || ::listen(listener.Get(), 32) != 0 ||
            ::lstat(path.c_str(), &st) != 0) {
            SetLastErrorFromErrno();
            ::unlink(path.c_str());
            return false;
        }
        m_path = path;
        m_socketInode = st.st_ino;
        m_socketDevice = st.st_dev;
        m_listener = std::move(listener);
        m_wake = std::move(wake);
        m_thread = std::thread([this] { Serve(); });
        return true;
    }

    void Stop()
    {
        std::unique_lock lock(m_mutex);
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_wake.Get(), &one, sizeof one);
            std::thread thread = std::move(m_thread);
            lock.unlock();
            thread.join();
            lock.lock();
        }
        if (m_directory) {
            for (const auto& [handle, key] : m_published)
                m_directory->Withdraw(handle);
        }
        m_published.clear();
        struct stat st {};
        if (!m_path.empty() && ::lstat(m_path.c_str(), &st) == 0 && st.st_ino == m_socketInode &&
            st.st_dev == m_socketDevice)
            ::unlink(m_path.c_str());
        m_listener.Reset();
        m_wake.Reset();
    }

    void Serve()
    {
        SetCurrentThreadName(u"WindowEndpoint");
        std::vector<std::unique_ptr<CIncomingRequest>> incoming;
        for (;;) {
            std::vector<pollfd> entries{{m_wake.Get(), POLLIN, 0}, {m_listener.Get(), POLLIN, 0}};
            auto nextDeadline = SteadyClock::time_point::max();
            for (const auto& request : incoming) {
                entries.push_back({request->Channel()->Fd(), POLLIN, 0});
                nextDeadline = std::min(nextDeadline, request->Deadline());
            }
            const int timeout = incoming.empty() ? -1 : static_cast<int>(MillisecondsLeft(nextDeadline)) + 1;
            const int ready = ::poll(entries.data(), entries.size(), timeout);
            if (ready < 0 && errno != EINTR)
                return;
            if (entries[0].revents & POLLIN)
                return;  // stopping
            // Requests first, by their position before new ones are added.
            std::vector<std::unique_ptr<CIncomingRequest>> pending;
            for (std::size_t i = 0; i < incoming.size(); ++i) {
                std::unique_ptr<CIncomingRequest>& request = incoming[i];
                CIncomingRequest::Progress progress = CIncomingRequest::Progress::More;
                if (entries[i + 2].revents & (POLLIN | POLLHUP | POLLERR))
                    progress = request->Read();
                if (progress == CIncomingRequest::Progress::Complete)
                    Dispatch(*request);
                else if (progress == CIncomingRequest::Progress::More && SteadyClock::now() < request->Deadline())
                    pending.push_back(std::move(request));
                // Broken or late: dropped, which closes the connection.
            }
            incoming = std::move(pending);
            if (entries[1].revents & POLLIN)
                Accept(incoming);
        }
    }

    void Accept(std::vector<std::unique_ptr<CIncomingRequest>>& incoming)
    {
        for (;;) {
            CUniqueFd client(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!client.IsValid())
                return;
            // Another user's process, or one request too many: turned away.
            if (incoming.size() >= kMaxIncoming || !PeerIsSameUser(client.Get()))
                continue;
            incoming.push_back(std::make_unique<CIncomingRequest>(std::move(client)));
        }
    }

    void Dispatch(const CIncomingRequest& request)
    {
        const RequestHeader& header = request.Header();
        const std::shared_ptr<CReplyChannel>& channel = request.Channel();
        const HWND window = HandleFromValue(header.window);
        const std::optional<std::u16string> classKey = PublishedClass(window);
        if (!classKey || !IsWindow(window)) {
            channel->Reply(ERROR_INVALID_WINDOW_HANDLE, 0);
            return;
        }
        if (!CAcceptedMessages::Instance().Accepts(*classKey, header.message)) {
            channel->Reply(ERROR_ACCESS_DENIED, 0);
            return;
        }
        const auto wParam = static_cast<WPARAM>(header.wParam);
        if (header.kind == kPostRequest) {
            if (header.message == WM_COPYDATA)
                channel->Reply(ERROR_MESSAGE_SYNC_ONLY, 0);
            else if (PostMessageW(window, header.message, wParam, static_cast<LPARAM>(header.lParam)))
                channel->Reply(ERROR_SUCCESS, 0);
            else
                channel->Reply(GetLastError(), 0);
            return;
        }
        std::shared_ptr<CCopyData> payload;
        auto lParam = static_cast<LPARAM>(header.lParam);
        if (header.message == WM_COPYDATA) {
            payload = request.Payload();
            payload->data.dwData = static_cast<ULONG_PTR>(header.lParam);
            payload->data.cbData = header.byteCount;
            payload->data.lpData = payload->bytes.empty() ? nullptr : payload->bytes.data();
            lParam = reinterpret_cast<LPARAM>(&payload->data);
        }
        // Answered on the window's own thread; the reply leaves from there.
        const bool handed = InjectSentMessage(window, header.message, wParam, lParam, payload,
                                              (header.flags & SMTO_ABORTIFHUNG) != 0,
                                              [channel](LRESULT result, bool delivered) {
                                                  channel->Reply(delivered ? ERROR_SUCCESS
                                                                           : ERROR_INVALID_WINDOW_HANDLE,
                                                                 result);
                                              });
        if (!handed)
            channel->Reply(GetLastError(), 0);
    }

    std::mutex m_mutex;
    CWindowDirectory* m_directory = nullptr;
    std::unordered_map<std::uint32_t, std::u16string> m_published;  // handle -> class key
    CUniqueFd m_listener;
    CUniqueFd m_wake;
    std::thread m_thread;
    std::string m_path;
    ino_t m_socketInode = 0;
    dev_t m_socketDevice = 0;
};

// Builds the request of a message; false, with the last error set, when its
// parameters cannot cross.
bool MakeRequest(std::uint32_t kind, HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                 RequestHeader& header, const BYTE*& bytes)
{
    header = RequestHeader{kRequestMagic, kind, ValueFromHandle(window), message, flags, 0,
                           static_cast<std::uint64_t>(wParam), static_cast<std::uint64_t>(lParam)};
    bytes = nullptr;
    if (message == WM_COPYDATA && kind == kPostRequest) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return false;
    }
    if (!CanCrossProcesses(message)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!data || data->cbData > kMaxCrossProcessCopyDataBytes || (data->cbData != 0 && !data->lpData)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        header.lParam = static_cast<std::uint64_t>(data->dwData);
        header.byteCount = data->cbData;
        bytes = static_cast<const BYTE*>(data->lpData);
    }
    return true;
}

// The endpoint of the window's process, connected; the target is looked up
// afresh, so a window of an ended process is never reached.
CUniqueFd ConnectToWindow(HWND window, SteadyClock::time_point deadline)
{
    CWindowDirectory* directory = CWindowDirectory::Instance();
    const std::optional<PublishedWindow> target =
        directory && IsHandleValue(window) ? directory->Find(ValueFromHandle(window)) : std::nullopt;
    if (!target || target->processId == GetCurrentProcessId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return CUniqueFd();
    }
    CUniqueFd fd = ConnectEndpoint(target->processId, deadline);
    if (!fd.IsValid() && !directory->IsProcessLive(target->processId))
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return fd;
}

}  // namespace

bool CanCrossProcesses(UINT message)
{
    switch (message) {
    case WM_COPYDATA:
    case WM_NULL:
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
    case WM_ACTIVATEAPP:
    case WM_TIMECHANGE:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
        return true;
    default:
        return message >= WM_USER && message <= 0xFFFF;
    }
}

bool AcceptMessagesFromOtherProcesses(std::u16string_view className, std::initializer_list<UINT> messages)
{
    return AcceptMessagesFromOtherProcesses(className, std::span<const UINT>(messages.begin(), messages.size()));
}

bool AcceptMessagesFromOtherProcesses(std::u16string_view className, std::span<const UINT> messages)
{
    if (className.empty() ||
        std::any_of(messages.begin(), messages.end(), [](UINT message) { return !CanCrossProcesses(message); })) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    CAcceptedMessages::Instance().Set(WindowClassKey(className), std::set<UINT>(messages.begin(), messages.end()));
    return true;
}

bool AcceptsMessageFromOtherProcesses(std::u16string_view className, UINT message)
{
    return CAcceptedMessages::Instance().Accepts(WindowClassKey(className), message);
}

namespace ipc {

void OnTopLevelWindowCreated(HWND window, std::u16string_view className, std::u16string_view title, DWORD threadId)
{
    if (!g_endpointGone.load(std::memory_order_acquire) &&
        CAcceptedMessages::Instance().AcceptsAny(WindowClassKey(className)))
        CWindowEndpoint::Instance().Publish(window, className, title, threadId);
}

void OnWindowDestroyed(HWND window)
{
    if (CWindowEndpoint* endpoint = g_endpoint.load(std::memory_order_acquire))
        endpoint->Withdraw(window);
}

void OnWindowTextChanged(HWND window, std::u16string_view title)
{
    if (CWindowEndpoint* endpoint = g_endpoint.load(std::memory_order_acquire))
        endpoint->Retitle(window, title);
}

BOOL PostToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    RequestHeader header{};
    const BYTE* bytes = nullptr;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kCrossProcessPostLimitMs);
    CUniqueFd fd = ConnectToWindow(window, deadline);
    if (!fd.IsValid() || !MakeRequest(kPostRequest, window, message, wParam, lParam, 0, header, bytes) ||
        !SendRequest(fd.Get(), header, bytes, deadline))
        return FALSE;
    ReplyPacket reply{};
    if (!ReceiveReply(fd.Get(), deadline, reply))
        return FALSE;
    if (reply.status != ERROR_SUCCESS) {
        SetLastError(reply.status);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           PDWORD_PTR result)
{
    if (result)
        *result = 0;
    const DWORD limit = timeout == INFINITE ? kCrossProcessSendLimitMs : timeout;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limit);
    RequestHeader header{};
    const BYTE* bytes = nullptr;
    CUniqueFd fd = ConnectToWindow(window, deadline);
    if (!fd.IsValid() ||
        !MakeRequest(kSendRequest, window, message, wParam, lParam, flags & SMTO_ABORTIFHUNG, header, bytes) ||
        !SendRequest(fd.Get(), header, bytes, deadline))
        return 0;

    // A reader thread takes the reply while this thread waits in its queue,
    // answering what is sent to it meanwhile (the window may send back).
    struct CReplyState {
        std::atomic<DWORD> status{ERROR_TIMEOUT};
    };
    auto state = std::make_shared<CReplyState>();
    CSentMessageAnswer answer;
    std::thread reader([socket = fd.Get(), deadline, state, answer]() mutable {
        ReplyPacket reply{};
        if (ReceiveReply(socket, deadline, reply)) {
            state->status = reply.status;
            answer.Complete(static_cast<LRESULT>(reply.result), reply.status == ERROR_SUCCESS);
        } else if (GetLastError() != ERROR_TIMEOUT) {
            state->status = GetLastError();
            answer.Complete(0, false);
        }
    });
    const bool answered = answer.Wait((flags & SMTO_BLOCK) == 0, MillisecondsLeft(deadline));
    ::shutdown(fd.Get(), SHUT_RDWR);  // ends the reader's wait
    reader.join();
    if (!answered) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (state->status != ERROR_SUCCESS) {
        SetLastError(state->status);
        return 0;
    }
    if (result)
        *result = static_cast<DWORD_PTR>(answer.Result());
    return TRUE;
}

std::optional<PublishedWindow> FindOtherProcessWindow(HWND window)
{
    CWindowDirectory* directory = CWindowDirectory::Instance();
    if (!directory || !IsHandleValue(window))
        return std::nullopt;
    std::optional<PublishedWindow> found = directory->Find(ValueFromHandle(window));
    if (found && found->processId == GetCurrentProcessId())
        found.reset();  // a window of this process that is gone
    return found;
}

HWND FindOtherProcessWindowByClass(const std::u16string* className, const std::u16string* title)
{
    CWindowDirectory* directory = CWindowDirectory::Instance();
    if (!directory)
        return nullptr;
    const std::vector<PublishedWindow> found = directory->FindOthers(className, title);
    return found.empty() ? nullptr : HandleFromValue(found.front().handle);
}

}  // namespace ipc

}  // namespace winx
