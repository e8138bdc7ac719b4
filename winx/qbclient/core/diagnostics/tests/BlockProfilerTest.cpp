#include "qbclient/core/diagnostics/BlockProfiler.h"

#include "platform/File.h"
#include "platform/System.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class BlockProfilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = coralink::testing::TestHome() + "/profile.txt";
        ::setenv("BLOCKPROFILE", m_path.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("BLOCKPROFILE"); }

    std::string Output() const
    {
        std::string bytes;
        if (!winx::ReadWholeFile(CString(m_path), bytes, 1 << 20))
            return {};  // a file that cannot be read reads as empty
        return bytes;
    }

    std::string m_path;
};

}  // namespace

TEST_F(BlockProfilerTest, LineFormat)
{
    EXPECT_EQ(FormatBlockProfileLine(u"A: ", 1.5, u"\n").ToUtf8(), "A: 1.500000 sec\n");
    EXPECT_EQ(FormatBlockProfileLine(nullptr, 0.012345, nullptr).ToUtf8(), "0.012345 sec");
}

TEST_F(BlockProfilerTest, EnabledProfilerWritesWhenTheBlockEnds)
{
    {
        CBlockProfiler profiler(u"CNoteView::OnCreate: executed in ", u"\n");
    }
    const std::string output = Output();
    EXPECT_EQ(output.rfind("CNoteView::OnCreate: executed in ", 0), 0u) << output;
    EXPECT_EQ(output.substr(output.size() - 6), " sec\r\n");
}

TEST_F(BlockProfilerTest, DisabledProfilerWritesOnlyWhenAsked)
{
    {
        CBlockProfiler quiet(u"quiet ", u"\n", false);
    }
    EXPECT_EQ(Output(), "");

    {
        CBlockProfiler asked(u"asked ", u"\n", false);
        EXPECT_TRUE(asked.Report());
        const double first = asked.GetElapsedSeconds();
        EXPECT_TRUE(asked.Report(u"again ", u"\n"));
        EXPECT_EQ(asked.GetElapsedSeconds(), first);  // the block was stopped once
    }
    const std::string output = Output();
    ASSERT_EQ(output.find("asked "), 0u) << output;
    const std::string first = output.substr(6, output.find(" sec") - 6);
    EXPECT_NE(output.find("again " + first + " sec\r\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("asked ", 1), std::string::npos);  // nothing more at the end of the block
}

TEST_F(BlockProfilerTest, LinesForAMissingFolderAreDropped)
{
    const std::string missing = coralink::testing::TestHome() + "/no/such/folder/profile.txt";
    ::setenv("BLOCKPROFILE", missing.c_str(), 1);
    BlockProfileOutput(u"dropped\n");
    std::string bytes;
    EXPECT_FALSE(winx::ReadWholeFile(CString(missing), bytes, 100));
}

TEST_F(BlockProfilerTest, WithoutTheVariableLinesGoToTheDebugger)
{
    ::unsetenv("BLOCKPROFILE");
    std::u16string seen;
    winx::SetDebugOutputSink([&seen](std::u16string_view text) { seen += text; });
    {
        CBlockProfiler profiler(u"CSearch::Run: executed in ", u"\n");
    }
    winx::SetDebugOutputSink({});
    EXPECT_EQ(CString(seen).ToUtf8().rfind("CSearch::Run: executed in ", 0), 0u);
    EXPECT_EQ(Output(), "");
}
