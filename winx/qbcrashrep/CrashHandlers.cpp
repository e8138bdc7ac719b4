#include "qbcrashrep/CrashHandlers.h"

#include "qbcrashrep/CrashCapture.h"
#include "qbcrashrep/CrashLauncher.h"
#include "qbcrashrep/ExceptionCodes.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <exception>
#include <mutex>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace qbcrashrep {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr size_t kAlternateStackSize = 64 * 1024;

struct sigaction g_previousActions[NSIG];
std::terminate_handler g_previousTerminate = nullptr;
std::atomic<pid_t> g_crashingThread{0};
std::once_flag g_installed;

void ResetToDefault(int signal)
{
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// The writer could not be started: whoever handled the signal before us
// takes it, else the system's default action.
void ChainToPrevious(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& previous = g_previousActions[signal];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    ResetToDefault(signal);
    ::raise(signal);
}

void OnCrashSignal(int signal, siginfo_t* info, void* context)
{
    if (!EnterCrash(signal))
        return;
    const auto& machine = static_cast<ucontext_t*>(context)->uc_mcontext;
    const SignalException exception =
        ExceptionFromSignal(signal, *info, static_cast<ULONG_PTR>(machine.gregs[REG_RSP]),
                            static_cast<ULONG_PTR>(machine.gregs[REG_ERR]));
    CrashCaptureHeader header{};
    qbcrashrep::FillCaptureFromContext(header, *static_cast<ucontext_t*>(context));
    header.signal = static_cast<uint32_t>(signal);
    header.signalCode = info->si_code;
    header.exceptionCode = exception.code;
    header.exceptionAddress = static_cast<uint64_t>(machine.gregs[REG_RIP]);
    header.parameterCount = exception.parameterCount;
    header.parameters[0] = exception.parameters[0];
    header.parameters[1] = exception.parameters[1];
    if (qbcrashrep::LaunchCrashWriter(header))
        ::_exit(255);
    LeaveCrash();
    ChainToPrevious(signal, info, context);
}

[[noreturn]] void OnTerminate()
{
    if (EnterCrash(SIGABRT)) {
        ucontext_t context{};
        ::getcontext(&context);
        CrashCaptureHeader header{};
        qbcrashrep::FillCaptureFromContext(header, context);
        header.exceptionCode = std::current_exception() ? kExceptionCpp : kExceptionFatalAppExit;
        header.exceptionAddress = static_cast<uint64_t>(context.uc_mcontext.gregs[REG_RIP]);
        if (qbcrashrep::LaunchCrashWriter(header))
            ::_exit(255);
        LeaveCrash();
    }
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

void SetAlternateStackForThisThread()
{
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    void* memory = ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAlternateStackSize;
    if (::sigaltstack(&stack, nullptr) != 0)
        ::munmap(memory, kAlternateStackSize);
}

void InstallHandlers()
{
    for (int signal : kCrashSignals) {
        struct sigaction action{};
        action.sa_sigaction = &OnCrashSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &g_previousActions[signal]);
    }
    g_previousTerminate = std::set_terminate(&OnTerminate);
}


}  // namespace

// A thread that crashes while another thread's report is being written
// waits its turn (the first crash usually ends the process meanwhile).
bool EnterCrash(int signal)
{
    const pid_t self = ::gettid();
    for (;;) {
        pid_t expected = 0;
        if (g_crashingThread.compare_exchange_strong(expected, self))
            return true;
        if (expected == self) {
            ResetToDefault(signal);
            return false;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void LeaveCrash()
{
    g_crashingThread = 0;
}

void InstallCrashHandlers()
{
    SetAlternateStackForThisThread();
    std::call_once(g_installed, &InstallHandlers);
}

}  // namespace qbcrashrep
