#pragma once
// Tests that need a second process start their own test program again: the
// child runs the same test (--gtest_filter names it) with an environment
// variable that names the part it plays, and shares the parent's folder for
// the files both use. The child's exit status is its verdict: 0 when every
// check it made held.
//
// A test reads ChildRole(): empty in the parent, the role in a child. A test
// whose peer is another test of the program, with variables of its own,
// starts it with SpawnThisProgram.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace coralink::testing {

inline constexpr const char* kChildRoleVariable = "CORALINK_TEST_CHILD_ROLE";
inline constexpr const char* kChildFolderVariable = "CORALINK_TEST_CHILD_FOLDER";

// The part this process plays; empty in the parent.
inline std::string ChildRole()
{
    const char* role = std::getenv(kChildRoleVariable);
    return role ? role : "";
}

// The folder the parent shares with its children (given by the parent).
inline std::string ChildFolder()
{
    const char* folder = std::getenv(kChildFolderVariable);
    return folder ? folder : "";
}

// "Suite.Name" of the test that is running.
inline std::string CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Starts this program in a new process that runs only the test `testName`
// ("Suite.Name"), with `variables` ("NAME=value") in place of the same
// variables of this process's environment. 0 when it could not be started.
// `program` names a copy of this program to run instead (a test of what
// the program finds beside its own file).
inline pid_t SpawnThisProgram(const std::string& testName, const std::vector<std::string>& variables,
                              const std::string& program = "/proc/self/exe")
{
    std::vector<std::string> environment = variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const bool replaced = std::any_of(variables.begin(), variables.end(), [&](const std::string& given) {
            return variable.compare(0, given.find('=') + 1, given, 0, given.find('=') + 1) == 0;
        });
        if (!replaced)
            environment.push_back(variable);
    }
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string programPath = program;
    std::string filter = "--gtest_filter=" + testName;
    char* argv[] = {programPath.data(), filter.data(), nullptr};
    pid_t pid = 0;
    return ::posix_spawn(&pid, programPath.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : 0;
}

// Starts the running test again in a new process that plays `role` and
// shares `folder`; 0 when it could not be started.
inline pid_t StartChild(const std::string& role, const std::string& folder)
{
    return SpawnThisProgram(CurrentTestName(), {std::string(kChildRoleVariable) + "=" + role,
                                                std::string(kChildFolderVariable) + "=" + folder});
}

// Waits for a child, calling `meanwhile` between looks (to answer what is
// sent to this thread, say); its exit status, -1 when it did not end within
// `bound` (it is killed then) or ended by a signal.
inline int WaitForChild(pid_t pid, const std::function<void()>& meanwhile, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        meanwhile();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for a child; its exit status, -1 when it did not end within `bound`
// (it is killed then) or ended by a signal.
inline int WaitForChild(pid_t pid, std::chrono::seconds bound = std::chrono::seconds(120))
{
    return WaitForChild(
        pid, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }, bound);
}

// Starts a child and waits for it: its exit status.
inline int RunChild(const std::string& role, const std::string& folder)
{
    const pid_t pid = StartChild(role, folder);
    return pid != 0 ? WaitForChild(pid) : -1;
}

}  // namespace coralink::testing
