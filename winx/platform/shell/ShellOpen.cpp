#include "platform/Error.h"
#include "platform/Shell.h"

#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>

extern char** environ;

namespace winx {

namespace {

std::mutex g_hookMutex;
ShellOpenHook g_hook;

bool IsAcceptableTarget(const CString& target)
{
    if (target.IsEmpty() || target[0] == u'-')
        return false;
    for (const char16_t unit : target.View()) {
        if (unit < 0x20 || unit == 0x7F)
            return false;
    }
    return true;
}

// Starts "xdg-open <target>" with its input from /dev/null; a waiter thread
// collects its exit so that no zombie stays behind.
bool StartOpener(const CString& target)
{
    std::string program = "xdg-open";
    std::string argument = target.ToUtf8();
    char* argv[] = {program.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        SetLastErrorFromErrno(error);
        return false;
    }
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace

ShellOpenHook SetShellOpenHook(ShellOpenHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return std::exchange(g_hook, std::move(hook));
}

bool OpenWithDefaultHandler(const CString& target)
{
    if (!IsAcceptableTarget(target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    ShellOpenHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
    }
    return hook ? hook(target) : StartOpener(target);
}

}  // namespace winx

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT)
{
    const auto result = [](INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); };
    if ((verb && *verb && CString(verb).Compare(u"open") != 0) || (parameters && *parameters))
        return result(SE_ERR_NOASSOC);
    const CString target(file);
    if (winx::OpenWithDefaultHandler(target))
        return result(42);
    return result(GetLastError() == ERROR_INVALID_PARAMETER ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
}
