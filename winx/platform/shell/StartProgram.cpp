#include "platform/Shell.h"

#include "platform/Error.h"
#include "platform/File.h"

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace winx {

bool StartProgram(const CString& path, const std::vector<CString>& arguments, DWORD* processId)
{
    const std::string file = ToNativePath(path.View());
    struct stat status {};
    if (stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || access(file.c_str(), X_OK) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::vector<std::string> argv{file};
    for (const CString& argument : arguments)
        argv.push_back(argument.ToUtf8());
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    // The started program is not our child to wait for: it outlives us, and
    // the system reaps it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, file.c_str(), nullptr, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (processId)
        *processId = static_cast<DWORD>(pid);
    return true;
}

}  // namespace winx
