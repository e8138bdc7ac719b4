#include "qbcrashrep/CrashLauncher.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <csignal>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qbcrashrep {
namespace {

constexpr const char* kWriterName = "CoralinkCrashReport";
constexpr int kAnswerTimeoutMs = 30000;
// A report that the user is asked about may take a while.
constexpr int kReportTimeoutMs = 10 * 60 * 1000;
constexpr size_t kChildStackSize = 64 * 1024;
constexpr uint64_t kRedZone = 128;
constexpr uint64_t kPageSize = 4096;

// Made once by PrepareCrashLaunch and never freed: a crash may use them at
// any moment until the process ends.
struct CLaunchBuffers {
    char writerPath[PATH_MAX] = {};
    uint8_t* childStack = nullptr;
    uint8_t* stackCopy = nullptr;
    char* mapsCopy = nullptr;
};
CLaunchBuffers g_buffers;
std::mutex g_prepareLock;
std::atomic<bool> g_prepared{false};

// The published settings. A setter replaces the current copy and frees the
// one before it, so a handler that has just loaded the pointer keeps a
// valid copy while a second change is made.
std::mutex g_publishLock;
std::atomic<const std::string*> g_settings{nullptr};
std::unique_ptr<const std::string> g_current;
std::unique_ptr<const std::string> g_previous;

void* MapMemory(size_t size)
{
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

// Async-signal-safe: the decimal text of a small number.
void FormatNumber(char* out, size_t size, unsigned value)
{
    char digits[16];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < sizeof digits);
    size_t i = 0;
    for (; i < count && i + 1 < size; ++i)
        out[i] = digits[count - 1 - i];
    out[i] = '\0';
}

bool SendAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// Copies this process's memory from `start` a page at a time up to the
// first page that cannot be read.
uint32_t CopyOwnMemory(uint64_t start, uint8_t* buffer, uint32_t capacity)
{
    iovec local{buffer, capacity};
    iovec remote[kMaxStackCopy / kPageSize + 1];
    int count = 0;
    uint64_t address = start;
    uint32_t planned = 0;
    while (planned < capacity && count < static_cast<int>(std::size(remote))) {
        const uint64_t pageEnd = (address / kPageSize + 1) * kPageSize;
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(pageEnd - address, capacity - planned));
        remote[count++] = {reinterpret_cast<void*>(address), length};
        address += length;
        planned += length;
    }
    const ssize_t copied = ::process_vm_readv(::getpid(), &local, 1, remote, static_cast<unsigned long>(count), 0);
    return copied > 0 ? static_cast<uint32_t>(copied) : 0;
}

uint32_t CopyMemoryMap(char* buffer, uint32_t capacity)
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    uint32_t size = 0;
    while (size < capacity) {
        const ssize_t got = ::read(fd, buffer + size, capacity - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += static_cast<uint32_t>(got);
    }
    ::close(fd);
    return size;
}

struct CChildArguments {
    int channel;
    char* const* argv;
};

int WriterChild(void* parameter)
{
    const auto* arguments = static_cast<const CChildArguments*>(parameter);
    ::fcntl(arguments->channel, F_SETFD, 0);
    ::execve(g_buffers.writerPath, arguments->argv, environ);
    ::_exit(127);
}

// Starts the writer with its end of a new socket pair; this process's end,
// or -1. Async-signal-safe.
int StartWriter(pid_t& pid)
{
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return -1;
    char channelText[16];
    FormatNumber(channelText, sizeof channelText, static_cast<unsigned>(channel[1]));
    char captureFlag[] = "--capture";
    char* argv[] = {g_buffers.writerPath, captureFlag, channelText, nullptr};
    CChildArguments arguments{channel[1], argv};
    pid = ::clone(&WriterChild, g_buffers.childStack + kChildStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD,
                  &arguments);
    ::close(channel[1]);
    if (pid <= 0) {
        ::close(channel[0]);
        return -1;
    }
    // The writer reads this process's memory; a Yama-restricted system lets
    // only a process named here do that.
    ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(pid), 0, 0, 0);
    return channel[0];
}

bool SendCapture(int channel, const CrashCaptureHeader& header, const void* stack, const void* maps,
                 const std::string* settings)
{
    return SendAll(channel, &header, sizeof header) && SendAll(channel, stack, header.stackSize) &&
           SendAll(channel, maps, header.mapsSize) &&
           (!settings || SendAll(channel, settings->data(), header.settingsSize));
}

void AwaitAnswer(int channel)
{
    pollfd wait{channel, POLLIN, 0};
    while (::poll(&wait, 1, kAnswerTimeoutMs) < 0 && errno == EINTR) {
    }
    char answer = 0;
    if (wait.revents & POLLIN)
        (void)::read(channel, &answer, 1);
}

// Waits for the writer to end, at most `timeoutMs`; its exit status, or -1
// when it was stopped or ended by a signal. A writer that takes longer is
// stopped, so that no wait on it is unbounded.
int AwaitWriterEnd(pid_t pid, int timeoutMs)
{
    int status = 0;
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        if (waited >= timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(10 * 1000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool PrepareCrashLaunch()
{
    std::lock_guard lock(g_prepareLock);
    if (g_prepared.load())
        return true;
    Dl_info library{};
    if (::dladdr(reinterpret_cast<void*>(&PrepareCrashLaunch), &library) == 0 || !library.dli_fname)
        return false;
    std::string path = library.dli_fname;
    path = path.substr(0, path.find_last_of('/') + 1) + kWriterName;
    if (path.size() >= sizeof g_buffers.writerPath || ::access(path.c_str(), X_OK) != 0)
        return false;
    std::memcpy(g_buffers.writerPath, path.c_str(), path.size() + 1);
    g_buffers.childStack = static_cast<uint8_t*>(MapMemory(kChildStackSize));
    g_buffers.stackCopy = static_cast<uint8_t*>(MapMemory(kMaxStackCopy));
    g_buffers.mapsCopy = static_cast<char*>(MapMemory(kMaxMapsText));
    g_prepared = g_buffers.childStack && g_buffers.stackCopy && g_buffers.mapsCopy;
    return g_prepared.load();
}

void PublishSettings(std::string serialised)
{
    std::lock_guard lock(g_publishLock);
    auto next = std::make_unique<const std::string>(std::move(serialised));
    g_settings.store(next.get());
    g_previous = std::move(g_current);
    g_current = std::move(next);
}

void FillCaptureFromContext(CrashCaptureHeader& header, const ucontext_t& context)
{
    header.magic = kCaptureMagic;
    header.version = kCaptureVersion;
    header.processId = static_cast<uint32_t>(::getpid());
    header.threadId = static_cast<uint32_t>(::gettid());
    for (int i = 0; i < kGeneralRegisterCount; ++i)
        header.registers[i] = static_cast<uint64_t>(context.uc_mcontext.gregs[i]);
    if (context.uc_mcontext.fpregs) {
        static_assert(sizeof(*context.uc_mcontext.fpregs) >= sizeof header.floatingPoint);
        std::memcpy(header.floatingPoint, context.uc_mcontext.fpregs, sizeof header.floatingPoint);
        header.hasFloatingPoint = 1;
    }
    // The stack from just below the stack pointer (the red zone that leaf
    // functions use) upwards.
    const uint64_t stackPointer = static_cast<uint64_t>(context.uc_mcontext.gregs[REG_RSP]);
    header.stackStart = stackPointer > kRedZone ? stackPointer - kRedZone : stackPointer;
}

bool LaunchCrashWriter(const CrashCaptureHeader& prepared, bool untilReported)
{
    if (!g_prepared.load())
        return false;
    CrashCaptureHeader header = prepared;
    header.mode = static_cast<uint32_t>(CaptureMode::Crash);
    header.stackSize = CopyOwnMemory(header.stackStart, g_buffers.stackCopy, kMaxStackCopy);
    header.mapsSize = CopyMemoryMap(g_buffers.mapsCopy, kMaxMapsText);
    const std::string* settings = g_settings.load();
    header.settingsSize = settings ? static_cast<uint32_t>(settings->size()) : 0;

    pid_t pid = 0;
    const int channel = StartWriter(pid);
    if (channel < 0)
        return false;
    if (SendCapture(channel, header, g_buffers.stackCopy, g_buffers.mapsCopy, settings))
        AwaitAnswer(channel);
    if (!untilReported) {
        // The channel stays open: the writer learns that this process has
        // ended when it closes with the process.
        return true;
    }
    ::close(channel);
    AwaitWriterEnd(pid, kReportTimeoutMs);
    return true;
}

int RunWriterAndWait(CrashCaptureHeader& header, const ucontext_t& context, const std::string& settings)
{
    if (!PrepareCrashLaunch())
        return -1;
    FillCaptureFromContext(header, context);
    std::vector<uint8_t> stack(kMaxStackCopy);
    std::vector<char> maps(kMaxMapsText);
    header.stackSize = CopyOwnMemory(header.stackStart, stack.data(), kMaxStackCopy);
    header.mapsSize = CopyMemoryMap(maps.data(), kMaxMapsText);
    header.settingsSize = static_cast<uint32_t>(settings.size());

    static std::mutex runLock;  // one on-demand writer at a time: they share the child stack
    std::lock_guard lock(runLock);
    pid_t pid = 0;
    const int channel = StartWriter(pid);
    if (channel < 0)
        return -1;
    if (SendCapture(channel, header, stack.data(), maps.data(), &settings))
        AwaitAnswer(channel);
    ::close(channel);
    // The writer has answered (or had its 30 seconds); it ends at once now.
    return AwaitWriterEnd(pid, kAnswerTimeoutMs);
}

}  // namespace qbcrashrep
