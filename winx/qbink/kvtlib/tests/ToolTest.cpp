// qbtool kvt: the library loaded from an engine folder by another process,
// and watched by strace for changes of the current directory.

#include "KvtTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#ifdef CORALINK_QBTOOL

namespace kvt::testing {
namespace {


std::string RunCommand(const std::string& command, int& status)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    char chunk[4096];
    size_t got;
    while (pipe && (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, got);
    status = pipe ? pclose(pipe) : -1;
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string Read(const std::filesystem::path& path)
{
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

TEST(KvtToolTest, RecognisesWithoutChangingDirectory)
{
    const auto kvt = MakeFolder(Engine::Full);
    const auto strokes = kvt->Path() / "strokes.txt";
    std::ofstream(strokes) << "# a closed square\n0,0 50,0 100,0 100,50 100,100 50,100 0,100 0,50 0,0\n";
    const auto log = kvt->Path() / "strace.log";
    int status = 0;
    const std::string out = RunCommand("strace -f -e trace=chdir,fchdir -o " + log.string() + " " + CORALINK_QBTOOL +
                                    " kvt " + kvt->Path().string() + " 4 " + strokes.string(),
                                status);
    ASSERT_EQ(status, 0) << out;
    // The alignment that follows the square's drawing freezes it: its align value comes back as -1.
    EXPECT_EQ(out.rfind("<KVT_RESULT  ver=\"1.28\"><Shape id='0' align='-1'><Name>PARA_s</Name>", 0), 0u) << out;
    const std::string trace = Read(log);
    ASSERT_NE(trace.find("+++ exited with 0 +++"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("chdir("), std::string::npos) << trace;

    // Full-page recognition needs the text engine: none in the folder.
    const auto shapesOnly = MakeFolder(Engine::None);
    const std::string refused =
        RunCommand(std::string(CORALINK_QBTOOL) + " kvt " + shapesOnly->Path().string() + " 0 " + strokes.string(), status);
    EXPECT_EQ(status, 4);
    EXPECT_NE(refused.find("error 4: KVT_OpenSession"), std::string::npos) << refused;
}

}  // namespace
}  // namespace kvt::testing

#endif
