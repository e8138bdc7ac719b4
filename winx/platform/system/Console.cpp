#include "platform/Console.h"

#include <atomic>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace {

std::atomic<PHANDLER_ROUTINE> g_handler{nullptr};

struct SignalEvent {
    int signal;
    DWORD event;
};
constexpr SignalEvent kSignals[] = {
    {SIGINT, CTRL_C_EVENT},
    {SIGQUIT, CTRL_BREAK_EVENT},
    {SIGHUP, CTRL_CLOSE_EVENT},
    {SIGTERM, CTRL_SHUTDOWN_EVENT},
};

void OnSignal(int signal)
{
    DWORD event = CTRL_C_EVENT;
    for (const SignalEvent& entry : kSignals) {
        if (entry.signal == signal)
            event = entry.event;
    }
    const PHANDLER_ROUTINE handler = g_handler.load();
    if (handler && handler(event))
        return;
    // Not handled: the system's default ends the process.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add)
{
    g_handler.store(add ? handler : nullptr);
    for (const SignalEvent& entry : kSignals) {
        struct sigaction action {};
        action.sa_handler = add && handler ? OnSignal : SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(entry.signal, &action, nullptr);
    }
    return TRUE;
}

namespace winx {

bool SetConsoleInputEcho(bool on)
{
    termios settings{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &settings) != 0)
        return false;
    if (on)
        settings.c_lflag |= ECHO;
    else
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    return tcsetattr(STDIN_FILENO, TCSAFLUSH, &settings) == 0;
}

}  // namespace winx
