// The calling thread's stack as "module!section:offset" lines.

#include "qbclient/core/diagnostics/StackWalker.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const CString& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text.ToUtf8());
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

TEST(StackWalkerTest, EachFrameNamesItsModuleSegmentAndOffset)
{
    CStackWalker walker;
    const std::vector<std::string> frames = Lines(walker.GetStackTrace(4));
    ASSERT_GE(frames.size(), 2u);
    EXPECT_LE(frames.size(), 4u);
    const std::regex form(R"(^[^!/]+![0-9]{4}:[0-9a-f]{8}$)");
    for (const std::string& frame : frames)
        EXPECT_TRUE(std::regex_match(frame, form)) << frame;
    // The first frame is the caller: this test program.
    EXPECT_EQ(frames[0].rfind("qb_core_tests!", 0), 0u) << frames[0];
    EXPECT_TRUE(walker.GetStackTrace(0).IsEmpty());
}

}  // namespace
