#include "qbclient/core/diagnostics/LogFile.h"

#include "platform/File.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/files/Paths.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

CString TestPath(const char16_t* name)
{
    CString path(coralink::testing::TestHome().c_str());
    AppendPathComponent(path, name);
    return path;
}

std::string Contents(const CString& path)
{
    std::string bytes;
    if (!winx::ReadWholeFile(path, bytes, 1 << 24))
        return {};  // a file that cannot be read reads as empty
    return bytes;
}

}  // namespace

TEST(LogFileTest, WritingBeforeOpenGoesToStandardOutput)
{
    CLogFile log;
    EXPECT_FALSE(log.IsOpen());
    ::testing::internal::CaptureStdout();
    log.Write(u"early line");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "early line\n");
}

TEST(LogFileTest, OpenAppendsAtTheEndAndTellsWhetherTheFileWasNew)
{
    const CString existing = TestPath(u"existing.log");
    const std::string thousand(1000, 'x');
    ASSERT_TRUE(CFile::WriteAll(existing, thousand.data(), 1000));
    CLogFile log;
    ASSERT_TRUE(log.Open(existing));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(log.GetLength(), 1000);
    EXPECT_FALSE(log.IsEmpty());
    log.Write(u"appended\nsecond line");
    log.WriteF(u"%s=%d", u"count", 3);
    EXPECT_EQ(Contents(existing), thousand + "appended\r\nsecond line\r\ncount=3\r\n");

    const CString fresh = TestPath(u"fresh.log");
    ASSERT_TRUE(log.Open(fresh));
    EXPECT_EQ(log.GetPath(), fresh);
    EXPECT_EQ(log.GetLength(), 0);
    EXPECT_TRUE(log.IsEmpty());
    log.Write(u"Stra\u00dfe");
    EXPECT_EQ(Contents(fresh), "Stra\xc3\x9f" "e\r\n");

    log.Close();
    log.Close();  // harmless
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Open(TestPath(u"no/folder/x.log")));
    EXPECT_FALSE(log.IsOpen());
}

TEST(LogFileTest, LinesOfSeveralThreadsStayWhole)
{
    const CString path = TestPath(u"threads.log");
    CLogFile log;
    ASSERT_TRUE(log.Open(path));
    constexpr int kLines = 300;
    auto writer = [&log](char16_t mark) {
        const CString line(mark, 500);
        for (int i = 0; i < kLines; ++i)
            log.Write(line);
    };
    std::thread a(writer, u'a');
    std::thread b(writer, u'b');
    a.join();
    b.join();
    log.Close();

    std::istringstream lines(Contents(path));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_EQ(line.size(), 501u);
        EXPECT_EQ(line.back(), '\r');
        EXPECT_TRUE(line.find_first_not_of(line[0]) == 500) << line;
    }
    EXPECT_EQ(count, 2 * kLines);
}

TEST(LogFileTest, DefaultPathIsTheProgramNameWithLogExtension)
{
    CLogFile log;
    log.SetPath(u"");
    EXPECT_EQ(log.GetPath().ToUtf8(), "qb_core_tests.log");
    log.SetPath(u"/var/x.log");
    EXPECT_EQ(log.GetPath().ToUtf8(), "/var/x.log");
}

TEST(LogFileTest, ReadTextLine)
{
    const CString path = TestPath(u"lines.txt");
    const std::string longLine(3000, 'L');
    const std::string text = "first\n" + longLine + "\nlast";
    ASSERT_TRUE(CFile::WriteAll(path, text.data(), static_cast<DWORD>(text.size())));
    std::FILE* stream = std::fopen(path.ToUtf8().c_str(), "r");
    ASSERT_NE(stream, nullptr);
    std::string line;
    EXPECT_TRUE(ReadTextLine(stream, line));
    EXPECT_EQ(line, "first\n");
    EXPECT_TRUE(ReadTextLineTrimmed(stream, line));
    EXPECT_EQ(line, longLine);
    EXPECT_TRUE(ReadTextLine(stream, line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(ReadTextLine(stream, line));
    EXPECT_EQ(line, "");
    std::fclose(stream);
}
