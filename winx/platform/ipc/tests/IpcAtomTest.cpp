#include "platform/Ipc.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

// The second process is this test program again, running only the test
// below that registers names. These variables hand it the home folder of the
// first process (its own main makes a fresh one) and where to write what it
// got.
constexpr const char* kChildHomeVariable = "CORALINK_ATOM_TEST_HOME";
constexpr const char* kChildOutputVariable = "CORALINK_ATOM_TEST_OUTPUT";

// The names the second process registers, in this order: a misspelling
// first, so that the shared number cannot come from the order alone.
const std::vector<std::u16string> kChildNames = {u"QBCD_PROCESSCMDLIN", u"QBCD_PROCESSCMDLINE"};

// Starts the registering test in a new process of this program and waits
// (bounded) for it. The numbers it got, by name; empty when it failed.
std::map<std::string, UINT> RunRegisteringProcess()
{
    const std::string home = std::getenv("CORALINK_HOME");
    const std::string output = home + "/atoms-of-child.txt";
    const pid_t pid = coralink::testing::SpawnThisProgram(
        "IpcAtomTest.NamesAreStableAndCaseInsensitive",
        {std::string(kChildHomeVariable) + "=" + home, std::string(kChildOutputVariable) + "=" + output});
    if (pid == 0 || coralink::testing::WaitForChild(pid, std::chrono::seconds(60)) != 0)
        return {};

    std::map<std::string, UINT> numbers;
    std::ifstream in(output);
    std::string name;
    UINT number = 0;
    while (in >> name >> number)
        numbers[name] = number;
    return numbers;
}

}  // namespace

// Also the second process of the test below.
TEST(IpcAtomTest, NamesAreStableAndCaseInsensitive)
{
    if (const char* home = std::getenv(kChildHomeVariable))
        ::setenv("CORALINK_HOME", home, 1);

    std::ofstream out;
    if (const char* output = std::getenv(kChildOutputVariable))
        out.open(output);
    for (const auto& name : kChildNames) {
        const UINT number = RegisterClipboardFormatW(name.c_str());
        EXPECT_GE(number, winx::kFirstSessionAtom);
        EXPECT_LE(number, winx::kLastSessionAtom);
        EXPECT_EQ(RegisterClipboardFormatW(name.c_str()), number);
        // One table serves messages and formats, whatever the case.
        std::u16string lower = name;
        for (auto& ch : lower)
            ch = (ch >= u'A' && ch <= u'Z') ? static_cast<char16_t>(ch - u'A' + u'a') : ch;
        EXPECT_EQ(RegisterWindowMessageW(lower.c_str()), number);
        if (out)
            out << CString(name.c_str()).ToUtf8() << ' ' << number << '\n';
    }
    EXPECT_NE(RegisterClipboardFormatW(kChildNames[0].c_str()), RegisterClipboardFormatW(kChildNames[1].c_str()));
}

TEST(IpcAtomTest, SecondProcessGetsTheSameNumberForTheSameName)
{
    const UINT first = RegisterClipboardFormatW(u"QB Notes");
    const UINT commandLine = RegisterClipboardFormatW(u"QBCD_PROCESSCMDLINE");
    ASSERT_EQ(first, winx::kFirstSessionAtom);
    ASSERT_EQ(commandLine, winx::kFirstSessionAtom + 1);

    const auto child = RunRegisteringProcess();
    ASSERT_EQ(child.size(), 2u);
    EXPECT_EQ(child.at("QBCD_PROCESSCMDLINE"), commandLine);
    const UINT misspelt = child.at("QBCD_PROCESSCMDLIN");
    EXPECT_NE(misspelt, commandLine);
    EXPECT_NE(misspelt, first);
    // The number the other process was given is this process's too.
    EXPECT_EQ(RegisterWindowMessageW(u"QBCD_PROCESSCMDLIN"), misspelt);
    EXPECT_EQ(RegisterWindowMessageW(u"Never registered before"), winx::kFirstSessionAtom + 3);
}

TEST(IpcAtomTest, InvalidNamesGetNoNumber)
{
    const std::u16string tooLong(winx::kMaxAtomNameLength + 1, u'x');
    const std::u16string longest(winx::kMaxAtomNameLength, u'x');
    struct Case {
        const char16_t* name;
        DWORD error;
    } cases[] = {{nullptr, ERROR_INVALID_PARAMETER}, {u"", ERROR_INVALID_PARAMETER},
                 {tooLong.c_str(), ERROR_INVALID_PARAMETER}};
    for (const auto& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(RegisterWindowMessageW(c.name), 0u);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_NE(RegisterWindowMessageW(longest.c_str()), 0u);
}

TEST(IpcAtomTest, TheTableIsAPrivateFileInTheRuntimeFolder)
{
    ASSERT_NE(RegisterWindowMessageW(u"QB_COMMAND"), 0u);
    const std::string path = winx::ToNativePath(winx::SessionAtomTablePath().View());
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_NE(path.find("/run/"), std::string::npos);
}
