#pragma once
// Running this test program again as a second process. A test that needs a
// peer (a sender, a second writer, another instance) starts the program
// anew with only one of its tests selected and a few environment variables
// that tell that test its part, then waits, within the bound, for it to end.
//
// Threads: the calling thread; the child is a separate process.

#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace coralink::testing {

// "Suite.Name" of the test that is running.
inline std::string CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Starts this program in a new process that runs only the test `testName`
// ("Suite.Name"), with `variables` ("NAME=value") ahead of this process's
// environment. The new process's id; 0 when it could not start.
inline pid_t SpawnThisProgram(const std::string& testName, const std::vector<std::string>& variables)
{
    std::vector<std::string> environment = variables;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + testName;
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t pid = 0;
    return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : 0;
}

// Waits for the process to end, calling `meanwhile` between looks (to answer
// what is sent to this thread, say; a short sleep without one). Its exit
// status; -1 when it did not exit normally or did not end within `limit`,
// in which case it is killed.
inline int WaitForExit(pid_t pid, const std::function<void()>& meanwhile = {},
                       std::chrono::milliseconds limit = kBound)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        if (meanwhile)
            meanwhile();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace coralink::testing
