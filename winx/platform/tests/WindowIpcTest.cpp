#include "platform/window/WindowIpc.h"

#include "platform/Error.h"
#include "platform/Ipc.h"
#include "platform/Thread.h"
#include "platform/window/WindowDirectory.h"
#include "platform/window/WindowIpcWire.h"
#include "testing/Waits.h"
#include "testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
using coralink::testing::kBound;

// The second process is this test program again, running the same test with
// these variables set: what it is to do, and the home folder of the first
// process (its own main makes a fresh one), whose runtime folder both share.
constexpr const char* kPeerModeVariable = "CORALINK_WINDOW_IPC_PEER";
constexpr const char* kPeerHomeVariable = "CORALINK_WINDOW_IPC_HOME";

constexpr const char16_t* kPeerClass = u"CoralinkIpcPeer";
constexpr const char16_t* kPeerTitle = u"peer";
constexpr const char16_t* kHomeClass = u"CoralinkIpcHome";

UINT PingMessage()
{
    return RegisterWindowMessageW(u"CoralinkWindowIpcTestPing");
}

UINT PongMessage()
{
    return RegisterWindowMessageW(u"CoralinkWindowIpcTestPong");
}

std::uint64_t Fnv(const BYTE* data, DWORD size)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (DWORD i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

bool IsPeer()
{
    const char* home = std::getenv(kPeerHomeVariable);
    if (!home)
        return false;
    ::setenv("CORALINK_HOME", home, 1);
    return true;
}

// Starts this test again in a new process as the peer of the given mode.
pid_t SpawnPeer(const std::string& mode)
{
    return coralink::testing::SpawnThisProgram(
        coralink::testing::CurrentTestName(),
        {std::string(kPeerModeVariable) + "=" + mode,
         std::string(kPeerHomeVariable) + "=" + std::getenv("CORALINK_HOME")});
}

// Runs the calling thread's messages until the condition holds or the bound
// passes.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = SteadyClock::now() + kBound;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        if (done())
            return true;
        if (SteadyClock::now() > deadline)
            return false;
        winx::WaitForThreadMessage(20);
    }
}

HWND WaitForWindowOfClass(const char16_t* className)
{
    HWND found = nullptr;
    PumpUntil([&] { return (found = FindWindowW(className, nullptr)) != nullptr; });
    return found;
}

void RegisterClass(const char16_t* name, WNDPROC procedure)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = name;
    ASSERT_NE(RegisterClassExW(&wc), 0);
}

// ---- the peer process -----------------------------------------------------

// Answers WM_COPYDATA with a hash of the bytes mixed with dwData and, when
// wParam names a window, first sends the bytes back reversed (with dwData + 1)
// to that window while its sender waits. Answers a ping by posting a pong
// to the window in wParam.
LRESULT PeerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* bytes = static_cast<const BYTE*>(data->lpData);
        if (wParam) {
            std::vector<BYTE> reversed(bytes, bytes + data->cbData);
            std::reverse(reversed.begin(), reversed.end());
            COPYDATASTRUCT echo{data->dwData + 1, data->cbData, reversed.empty() ? nullptr : reversed.data()};
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(reinterpret_cast<HWND>(wParam), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&echo),
                                SMTO_NORMAL, 10000, &ignored);
        }
        return static_cast<LRESULT>(Fnv(bytes, data->cbData) ^ data->dwData);
    }
    if (message == PingMessage()) {
        PostMessageW(reinterpret_cast<HWND>(wParam), PongMessage(), 0, lParam + 1);
        return 0;
    }
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Serves its window until it is closed (or, as a safety net, for the bound).
void RunPeer(const std::string& mode)
{
    ASSERT_TRUE(winx::AcceptMessagesFromOtherProcesses(kPeerClass, {WM_COPYDATA, WM_CLOSE, PingMessage()}));
    RegisterClass(kPeerClass, &PeerProcedure);
    const HWND window =
        CreateWindowExW(0, kPeerClass, kPeerTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    if (mode == "abandon") {
        // Waits to be killed: nothing of it is cleaned up.
        std::this_thread::sleep_for(kBound);
        FAIL() << "the peer was not killed";
    }
    SetTimer(nullptr, 0, static_cast<UINT>(std::chrono::milliseconds(kBound).count()),
             [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(3); });
    CMessageLoop loop;
    EXPECT_EQ(loop.Run(), 0);
}

// ---- this process's window ------------------------------------------------

struct CReceived {
    std::vector<ULONG_PTR> kinds;
    std::vector<std::vector<BYTE>> payloads;
    std::vector<LPARAM> pongs;
};
CReceived g_received;

LRESULT HomeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* bytes = static_cast<const BYTE*>(data->lpData);
        g_received.kinds.push_back(data->dwData);
        g_received.payloads.emplace_back(bytes, bytes + data->cbData);
        return 1;
    }
    if (message == PongMessage()) {
        g_received.pongs.push_back(lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateHomeWindow()
{
    EXPECT_TRUE(winx::AcceptMessagesFromOtherProcesses(kHomeClass, {WM_COPYDATA, PongMessage()}));
    RegisterClass(kHomeClass, &HomeProcedure);
    return CreateWindowExW(0, kHomeClass, u"home", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

std::vector<BYTE> Pattern(std::size_t size)
{
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>((i * 31 + 7) & 0xFF);
    return bytes;
}

}  // namespace

TEST(WindowIpcTest, OnlyMessagesThatCarryValuesCanBeDeclared)
{
    struct Case {
        UINT message;
        bool crosses;
    };
    const Case cases[] = {
        {WM_COPYDATA, true}, {WM_CLOSE, true},     {WM_COMMAND, true},    {WM_PASTE, true},
        {WM_ENDSESSION, true}, {WM_USER + 5, true}, {0xC123, true},        {WM_SETTEXT, false},
        {WM_GETTEXT, false},   {WM_CREATE, false},  {WM_NOTIFY, false},    {WM_TIMER, false},
        {0x10000, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(winx::CanCrossProcesses(c.message), c.crosses) << std::hex << c.message;
        SetLastError(0);
        EXPECT_EQ(winx::AcceptMessagesFromOtherProcesses(u"CoralinkDeclared", {WM_CLOSE, c.message}), c.crosses);
        if (!c.crosses) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        }
    }
    // Class names compare as class names do; an empty list withdraws.
    ASSERT_TRUE(winx::AcceptMessagesFromOtherProcesses(u"CoralinkDeclared", {WM_COPYDATA}));
    EXPECT_TRUE(winx::AcceptsMessageFromOtherProcesses(u"CORALINKdeclared", WM_COPYDATA));
    EXPECT_FALSE(winx::AcceptsMessageFromOtherProcesses(u"CoralinkDeclared", WM_CLOSE));
    ASSERT_TRUE(winx::AcceptMessagesFromOtherProcesses(u"CoralinkDeclared", {}));
    EXPECT_FALSE(winx::AcceptsMessageFromOtherProcesses(u"CoralinkDeclared", WM_COPYDATA));
    EXPECT_FALSE(winx::AcceptMessagesFromOtherProcesses(u"", {WM_CLOSE}));
}

// Also the peer process of itself.
TEST(WindowIpcTest, AnotherProcessFindsSendsAndPostsByValue)
{
    if (IsPeer()) {
        RunPeer(std::getenv(kPeerModeVariable));
        return;
    }
    const HWND home = CreateHomeWindow();
    ASSERT_NE(home, nullptr);
    const pid_t pid = SpawnPeer("serve");
    ASSERT_NE(pid, 0);

    // Found by class, whatever the case of its letters, and by title.
    const HWND peer = WaitForWindowOfClass(u"coralinkipcpeer");
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(FindWindowW(kPeerClass, kPeerTitle), peer);
    EXPECT_EQ(FindWindowW(kPeerClass, u"another title"), nullptr);
    EXPECT_TRUE(IsWindow(peer));
    DWORD processId = 0;
    EXPECT_NE(GetWindowThreadProcessId(peer, &processId), 0u);
    EXPECT_EQ(processId, static_cast<DWORD>(pid));
    char16_t className[64] = {};
    EXPECT_EQ(GetClassNameW(peer, className, 64), 15);
    EXPECT_EQ(std::u16string(className), kPeerClass);
    // Handles come from blocks of their own in each process.
    EXPECT_NE(reinterpret_cast<ULONG_PTR>(peer) >> 16, reinterpret_cast<ULONG_PTR>(home) >> 16);

    // The bytes go over by value and come back (reversed, sent by the peer's
    // procedure while this thread waits for its answer); the answer is the
    // procedure's. The large payload takes many packets.
    for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{300000}}) {
        SCOPED_TRACE(size);
        g_received = {};
        std::vector<BYTE> bytes = Pattern(size);
        COPYDATASTRUCT data{0x51, static_cast<DWORD>(size), bytes.empty() ? nullptr : bytes.data()};
        DWORD_PTR result = 0;
        ASSERT_TRUE(SendMessageTimeoutW(peer, WM_COPYDATA, reinterpret_cast<WPARAM>(home),
                                        reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000, &result))
            << GetLastError();
        EXPECT_EQ(static_cast<std::uint64_t>(result), Fnv(bytes.data(), data.cbData) ^ 0x51);
        std::reverse(bytes.begin(), bytes.end());
        EXPECT_EQ(g_received.kinds, std::vector<ULONG_PTR>{0x52});
        ASSERT_EQ(g_received.payloads.size(), 1u);
        EXPECT_TRUE(g_received.payloads[0] == bytes);
    }
    const std::vector<BYTE> hello = {'h', 'e', 'l', 'l', 'o'};
    COPYDATASTRUCT data{7, 5, const_cast<BYTE*>(hello.data())};
    EXPECT_EQ(static_cast<std::uint64_t>(SendMessageW(peer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data))),
              Fnv(hello.data(), 5) ^ 7);

    // What the peer's class did not declare, or what carries a pointer, is
    // refused; WM_COPYDATA cannot be posted.
    DWORD_PTR result = 0;
    EXPECT_FALSE(SendMessageTimeoutW(peer, WM_PASTE, 0, 0, SMTO_NORMAL, 5000, &result));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(PostMessageW(peer, WM_PASTE, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SendMessageTimeoutW(peer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x"), SMTO_NORMAL, 5000, &result));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(PostMessageW(peer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);

    // A posted registered message reaches the peer's thread, whose answer is
    // posted back.
    g_received = {};
    ASSERT_TRUE(PostMessageW(peer, PingMessage(), reinterpret_cast<WPARAM>(home), 41));
    EXPECT_TRUE(PumpUntil([] { return !g_received.pongs.empty(); }));
    EXPECT_EQ(g_received.pongs, std::vector<LPARAM>{42});

    // Closed from here, the peer ends; its window is gone for this process.
    ASSERT_TRUE(PostMessageW(peer, WM_CLOSE, 0, 0));
    EXPECT_EQ(coralink::testing::WaitForChild(pid, kBound), 0);
    EXPECT_EQ(FindWindowW(kPeerClass, nullptr), nullptr);
    EXPECT_FALSE(IsWindow(peer));
    EXPECT_FALSE(SendMessageTimeoutW(peer, WM_CLOSE, 0, 0, SMTO_NORMAL, 1000, &result));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    DestroyWindow(home);
}

// Also the peer process of itself.
TEST(WindowIpcTest, TheWindowsOfAProcessThatDiedAreDroppedNotTrusted)
{
    if (IsPeer()) {
        RunPeer(std::getenv(kPeerModeVariable));
        return;
    }
    const pid_t pid = SpawnPeer("abandon");
    ASSERT_NE(pid, 0);
    const HWND peer = WaitForWindowOfClass(kPeerClass);
    ASSERT_NE(peer, nullptr);
    const std::string endpoint = winx::CWindowDirectory::EndpointPath(static_cast<DWORD>(pid));
    struct stat st {};
    ASSERT_EQ(::lstat(endpoint.c_str(), &st), 0);

    // Killed, it leaves its record, its socket and its marker behind.
    ::kill(pid, SIGKILL);
    EXPECT_EQ(coralink::testing::WaitForChild(pid, kBound), -1);
    EXPECT_EQ(FindWindowW(kPeerClass, nullptr), nullptr);
    EXPECT_FALSE(IsWindow(peer));
    DWORD_PTR result = 0;
    EXPECT_FALSE(SendMessageTimeoutW(peer, WM_CLOSE, 0, 0, SMTO_NORMAL, 1000, &result));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(winx::CWindowDirectory::Instance()->Find(static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(peer))));
    EXPECT_NE(::lstat(endpoint.c_str(), &st), 0);
}

namespace {

int g_selfCalls = 0;

LRESULT SelfProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        ++g_selfCalls;
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        return static_cast<LRESULT>(data->cbData * 100 + static_cast<const BYTE*>(data->lpData)[0]);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A raw connection to this process's endpoint.
int ConnectToOwnEndpoint()
{
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = winx::CWindowDirectory::EndpointPath(GetCurrentProcessId());
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<BYTE> Packet(const winx::wire::RequestHeader& header, std::vector<BYTE> bytes, std::size_t headerSize)
{
    std::vector<BYTE> packet(headerSize);
    std::memcpy(packet.data(), &header, std::min(headerSize, sizeof header));
    packet.insert(packet.end(), bytes.begin(), bytes.end());
    return packet;
}

}  // namespace

TEST(WindowIpcTest, TheReceiverChecksEveryLengthBeforeUse)
{
    ASSERT_TRUE(winx::AcceptMessagesFromOtherProcesses(u"CoralinkIpcSelf", {WM_COPYDATA, WM_USER + 1}));
    RegisterClass(u"CoralinkIpcSelf", &SelfProcedure);
    const HWND window =
        CreateWindowExW(0, u"CoralinkIpcSelf", u"self", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    using winx::wire::RequestHeader;
    const RequestHeader good{winx::wire::kRequestMagic, winx::wire::kSendRequest,
                             static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(window)), WM_COPYDATA, 0, 3, 0, 9};
    struct Case {
        const char* what;
        std::vector<std::vector<BYTE>> packets;
    };
    RequestHeader badMagic = good;
    badMagic.magic ^= 1;
    RequestHeader huge = good;
    huge.byteCount = winx::kMaxCrossProcessCopyDataBytes + 1;
    RequestHeader bytesWithoutCopyData = good;
    bytesWithoutCopyData.message = WM_USER + 1;
    RequestHeader postedBytes = good;
    postedBytes.kind = winx::wire::kPostRequest;
    const std::vector<Case> cases = {
        {"a header cut short", {Packet(good, {}, sizeof(RequestHeader) - 1)}},
        {"more bytes than announced", {Packet(good, {1, 2, 3, 4}, sizeof(RequestHeader))}},
        {"more bytes than announced, in a later packet", {Packet(good, {1}, sizeof(RequestHeader)), {2, 3, 4}}},
        {"a count above the limit", {Packet(huge, {1, 2, 3}, sizeof(RequestHeader))}},
        {"bytes with a message that carries none", {Packet(bytesWithoutCopyData, {1, 2, 3}, sizeof(RequestHeader))}},
        {"posted bytes", {Packet(postedBytes, {1, 2, 3}, sizeof(RequestHeader))}},
        {"not a request", {Packet(badMagic, {1, 2, 3}, sizeof(RequestHeader))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = ConnectToOwnEndpoint();
        ASSERT_GE(fd, 0);
        for (const auto& packet : c.packets)
            ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
        // The endpoint drops the connection without an answer.
        winx::wire::ReplyPacket reply{};
        bool closed = false;
        EXPECT_TRUE(PumpUntil([&] {
            const ssize_t length = ::recv(fd, &reply, sizeof reply, MSG_DONTWAIT);
            closed = length == 0;
            return length >= 0;
        }));
        EXPECT_TRUE(closed);
        ::close(fd);
    }
    EXPECT_EQ(g_selfCalls, 0);

    // The same request with its bytes whole, split over two packets, is
    // answered by the procedure on this thread.
    const int fd = ConnectToOwnEndpoint();
    ASSERT_GE(fd, 0);
    const std::vector<BYTE> first = Packet(good, {5}, sizeof(RequestHeader));
    const std::vector<BYTE> rest = {6, 7};
    ASSERT_EQ(::send(fd, first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));
    ASSERT_EQ(::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL), 2);
    winx::wire::ReplyPacket reply{};
    EXPECT_TRUE(
        PumpUntil([&] { return ::recv(fd, &reply, sizeof reply, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof reply); }));
    ::close(fd);
    EXPECT_EQ(reply.magic, winx::wire::kReplyMagic);
    EXPECT_EQ(reply.status, 0u);
    EXPECT_EQ(reply.result, 305u);
    EXPECT_EQ(g_selfCalls, 1);
    DestroyWindow(window);
}
