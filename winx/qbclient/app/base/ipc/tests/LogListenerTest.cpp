#include "qbclient/app/base/ipc/LogListenerController.h"

#include "platform/LocalSocket.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/diagnostics/LogListenerClient.h"
#include "testing/Waits.h"
#include "testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

// The sending process is this test program again, running only the test
// below; these variables hand it the first process's folders (its own main
// makes fresh ones).
constexpr const char* kParentHomeVariable = "CORALINK_LOG_LISTENER_TEST_HOME";
constexpr const char* kParentRuntimeVariable = "CORALINK_LOG_LISTENER_TEST_RUNTIME";
constexpr const char16_t* kChildLine = u"12:00:00 [INFO   ] [4242] [4243] render process: page loaded ✓";

using coralink::testing::WaitUntil;

bool ChannelPublished()
{
    struct stat info {};
    const CString path = winx::LocalChannelPath(kLogListenerChannelName);
    return !path.IsEmpty() && ::stat(path.ToUtf8().c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::string MainLogText()
{
    std::ifstream in(Global::Instance().GetLog().GetFile().GetPath().ToUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the sending test in a new process of this program; true when it
// passed.
bool RunSendingProcess()
{
    const pid_t pid = coralink::testing::SpawnThisProgram(
        "LogListenerTest.SendingProcess",
        {std::string(kParentHomeVariable) + "=" + std::getenv("CORALINK_HOME"),
         std::string(kParentRuntimeVariable) + "=" + std::getenv("XDG_RUNTIME_DIR")});
    return pid != 0 && coralink::testing::WaitForChild(pid, coralink::testing::kBound) == 0;
}

}  // namespace

// Also the second process of the test below. Run on its own, it shows that a
// line is dropped when no main program listens.
TEST(LogListenerTest, SendingProcess)
{
    const char* parentHome = std::getenv(kParentHomeVariable);
    const char* parentRuntime = std::getenv(kParentRuntimeVariable);
    CLogListenerClient client;
    if (!parentHome || !parentRuntime) {
        EXPECT_FALSE(client.SendLine(u"nobody listens"));
        return;
    }
    ::setenv("CORALINK_HOME", parentHome, 1);
    ::setenv("XDG_RUNTIME_DIR", parentRuntime, 1);
    EXPECT_TRUE(client.SendLine(kChildLine));
}

TEST(LogListenerTest, LineFromAnotherProcessReachesTheMainLog)
{
    CLogListenerController* controller = CSingletonT<CLogListenerController>::Instance();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->GetThread().Start());
    ASSERT_TRUE(WaitUntil(ChannelPublished));

    ASSERT_TRUE(RunSendingProcess());
    const std::string expected = CString(kChildLine).ToUtf8();
    EXPECT_TRUE(WaitUntil([&] { return MainLogText().find(expected) != std::string::npos; }));

    // A line of the same process goes the same way, unchanged.
    CLogListenerClient client;
    ASSERT_TRUE(client.SendLine(u"second line, same listener"));
    EXPECT_TRUE(WaitUntil([] { return MainLogText().find("second line, same listener") != std::string::npos; }));

    EXPECT_TRUE(controller->GetThread().Stop());
    EXPECT_FALSE(ChannelPublished());
}

TEST(LogListenerTest, StopsPromptlyWhileNoClientWrites)
{
    CLogListenerThread thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(WaitUntil(ChannelPublished));
    EXPECT_TRUE(thread.Stop());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.Stop());

    // It can be started again after a stop.
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(WaitUntil(ChannelPublished));
    EXPECT_TRUE(thread.Stop());
}
