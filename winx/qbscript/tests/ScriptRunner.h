#pragma once
// Running the built QBScript program from tests: arguments as a vector (no
// shell), standard input from a text, standard output and error collected.
// The child inherits the test's CORALINK_HOME, so it sees the same
// databases, settings and runtime folder.

#include "testing/Programs.h"

#include "platform/File.h"
#include "platform/Folders.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace scripttest {

struct ScriptResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A file of that name in the test's temporary folder.
inline std::string TempFile(const std::string& name)
{
    return winx::ToNativePath(winx::GetKnownFolder(winx::KnownFolder::Temp).View()) + "/" + name;
}

// The file's MD5 in lower-case hexadecimal, as md5sum prints it (empty
// when md5sum failed).
inline std::string Md5Sum(const std::string& file)
{
    std::string out;
    if (coralink::testing::RunProgram({"md5sum", file}, &out) != 0)
        return {};
    return out.substr(0, 32);
}

inline void WriteWhole(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A started QBScript whose output goes to files of the test's temp folder.
class CScriptProcess {
public:
    CScriptProcess(const std::vector<std::string>& arguments, const std::string& input)
    {
        static int runs = 0;
        const std::string folder = winx::ToNativePath(winx::GetKnownFolder(winx::KnownFolder::Temp).View());
        const std::string stem = folder + "/qbscript-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
        m_in = stem + ".in";
        m_out = stem + ".out";
        m_err = stem + ".err";
        WriteWhole(m_in, input);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, m_in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> argv{CORALINK_QBSCRIPT};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        if (posix_spawn(&m_pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    pid_t Pid() const { return m_pid; }
    // Whether it still runs.
    bool IsRunning()
    {
        int status = 0;
        if (m_pid <= 0 || m_finished)
            return false;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid)
            return true;
        Finish(status);
        return false;
    }
    ScriptResult Wait(const std::function<void()>& meanwhile = {})
    {
        while (IsRunning()) {
            if (meanwhile)
                meanwhile();
            else
                usleep(2000);
        }
        m_result.out = ReadWhole(m_out);
        m_result.err = ReadWhole(m_err);
        return m_result;
    }

private:
    void Finish(int status)
    {
        m_finished = true;
        m_result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t m_pid = -1;
    bool m_finished = false;
    ScriptResult m_result;
    std::string m_in, m_out, m_err;
};

inline ScriptResult RunScript(const std::vector<std::string>& arguments, const std::string& input = {})
{
    return CScriptProcess(arguments, input).Wait();
}

}  // namespace scripttest
