#pragma once
// What the item store's tests share: files in the test's home, the sqlite3
// command-line tool as an outside witness of what the store wrote, raw
// access to fixture files, and a capture of debugger output.

#include "testing/TempHome.h"

#include "platform/String.h"
#include "platform/System.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace storetest {

// A folder of the running test's own, so that tests sharing a process
// never meet each other's files.
inline std::string TestDir()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = coralink::testing::TestHome();
    if (test != nullptr)
        dir += std::string("/") + test->test_suite_name() + "." + test->name();
    mkdir(dir.c_str(), 0700);
    return dir;
}

inline std::string FilePath(const std::string& name)
{
    return TestDir() + "/" + name;
}

inline CString StorePath(const std::string& name)
{
    return CString(FilePath(name).c_str());
}

inline bool FileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Runs `sqlite3 -batch <file> <sql>` (an argument vector, no shell) and
// gives its standard output.
inline std::string RunSqliteTool(const std::string& file, const std::string& sql)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> args = {"sqlite3", "-batch", file, sql};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string output;
    char chunk[4096];
    for (ssize_t n; rc == 0 && (n = read(pipeFds[0], chunk, sizeof(chunk))) > 0;)
        output.append(chunk, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    if (rc == 0)
        waitpid(pid, &status, 0);
    EXPECT_EQ(rc, 0) << "the sqlite3 tool could not be started";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sql;
    return output;
}

// Runs SQL on a file through a connection of its own (for fixtures).
inline void ExecOnFile(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Collects what goes to the debugger output while it lives.
class CDebugCapture {
public:
    CDebugCapture()
    {
        winx::SetDebugOutputSink([this](std::u16string_view text) {
            std::lock_guard guard(m_lock);
            m_text += text;
        });
    }
    ~CDebugCapture() { winx::SetDebugOutputSink({}); }
    CDebugCapture(const CDebugCapture&) = delete;
    CDebugCapture& operator=(const CDebugCapture&) = delete;

    std::u16string Text()
    {
        std::lock_guard guard(m_lock);
        return m_text;
    }

private:
    std::mutex m_lock;
    std::u16string m_text;
};

}  // namespace storetest
