#include "qbclient/app/base/logging/AppLog.h"

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Handle.h"
#include "platform/Thread.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/resources/ResString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string TodaysLogPath()
{
    SYSTEMTIME today{};
    GetLocalTime(&today);
    char name[32];
    std::snprintf(name, sizeof(name), "AppLog_%04u-%02u-%02u.txt", static_cast<unsigned>(today.wYear),
                  static_cast<unsigned>(today.wMonth), static_cast<unsigned>(today.wDay));
    return std::string(std::getenv("CORALINK_HOME")) + "/data/Logs/" + name;
}

std::string ReadLog()
{
    std::string bytes;
    EXPECT_TRUE(winx::ReadWholeFile(CString(TodaysLogPath()), bytes, 1 << 24)) << TodaysLogPath();
    return bytes;
}

CAppLog& Log()
{
    return Global::Instance().GetLog();
}

// Collects the entries the log hands to its listeners.
class CEntries : public IAppLogNotificationListener {
public:
    CEntries() { Log().AddListener(this); }
    ~CEntries() { Log().RemoveListener(this); }
    void OnLogText(const char16_t* text) override { texts.push_back(CString(text).ToUtf8()); }
    std::vector<std::string> texts;
};

void SetFileAge(const std::string& path, int days)
{
    ASSERT_TRUE(CFile::WriteAll(CString(path), "old entries\r\n", 13));
    const std::int64_t seconds = winx::Clock().UnixTimeMs() / 1000 - std::int64_t(days) * 86400;
    const FILETIME time = winx::FileTimeFromUnix(seconds, 0);
    const winx::CHandle file(
        CreateFileW(CString(path), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &time));
}

int g_evaluations = 0;
int Evaluated()
{
    return ++g_evaluations;
}

}  // namespace

TEST(AppLogTest, NewDailyFileStartsWithTheBannerAndWindowsLineEnds)
{
    const std::string log = ReadLog();
    const std::regex layout(
        "\\*{8}\r\n"
        "\\* The Activity Log contains [^\r\n]*\r\n"
        "(\\* [^\r\n]*\r\n)+"
        "\\*\r\n"
        "\\* You may remove anything you do not want to send us\\.\r\n"
        "\\*{8}\r\n\r\n"
        "\r\n\\[\\d+\\] Log opened on \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d \\(UTC[+-]\\d+:\\d\\d\\), "
        "logging level: \\[INFO   \\]\r\n\r\n");
    EXPECT_TRUE(std::regex_match(log, layout)) << log;
    for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1))
        ASSERT_EQ(log[at - 1], '\r') << "a bare line feed at " << at;

    // A re-open appends below the entries, without a second banner.
    ASSERT_TRUE(Log().Open());
    const std::string reopened = ReadLog();
    EXPECT_EQ(reopened.rfind("********\r\n* The Activity Log"), 0u);
    EXPECT_NE(reopened.find("Log closed on "), std::string::npos);
    EXPECT_EQ(reopened.find("* The Activity Log", 20), std::string::npos);
}

TEST(AppLogTest, BannerWrapsAtTheFirstSpaceAfterEightyCharacters)
{
    const std::string a79(79, 'A');
    RegisterResString(31950, CString(a79 + " B"));
    RegisterResString(31951, u"C");
    RegisterResString(31952, u"D");
    RegisterResString(31953, u"E");
    EXPECT_EQ(GetLogNoticeBanner().ToUtf8(), "********\n* " + a79 + " B\n* C D\n*\n* E\n********\n");
    for (UINT id = 31950; id <= 31953; ++id)
        RegisterResString(id, nullptr);
}

TEST(AppLogTest, EntryPrefixAndLevelFilter)
{
    CEntries entries;
    Global& global = Global::Instance();
    global.Info(u"opened %s", u"notebook");
    global.Warning(u"low disk");
    global.Error(u"failed\n");
    global.Verbose(u"not at level 2");
    global.Log(LOG_LEVEL_INFO, u"");
    ASSERT_EQ(entries.texts.size(), 3u);

    const std::string ids = "\\[" + std::to_string(GetCurrentProcessId()) + "\\] \\[" +
                            std::to_string(GetCurrentThreadId()) + "\\] ";
    EXPECT_TRUE(std::regex_match(entries.texts[0], std::regex("\\d\\d:\\d\\d:\\d\\d \\[INFO   \\] " + ids +
                                                              "opened notebook")))
        << entries.texts[0];
    EXPECT_TRUE(std::regex_search(entries.texts[1], std::regex("^\\d\\d:\\d\\d:\\d\\d \\[WARNING\\] " + ids)));
    EXPECT_TRUE(std::regex_search(entries.texts[2], std::regex("\\[ERROR  \\] " + ids + "failed\n$")));

    // The file holds each entry with its line end; the error's own line feed
    // leaves an empty line after it.
    const std::string log = ReadLog();
    EXPECT_NE(log.find(" opened notebook\r\n"), std::string::npos);
    EXPECT_NE(log.find(" failed\r\n\r\n"), std::string::npos);
    EXPECT_EQ(log.find("not at level 2"), std::string::npos);

    // Without date and time flags the entry begins with the space.
    Log().SetFormatFlags(LOG_FORMAT_LEVEL);
    global.Info(u"bare");
    Log().SetFormatFlags(LOG_FORMAT_DEFAULT);
    EXPECT_EQ(entries.texts.back(), " [INFO   ] bare");
}

TEST(AppLogTest, DebugEntriesBelowLevelFourCostNothing)
{
    CEntries entries;
    Global& global = Global::Instance();
    ASSERT_EQ(&qb::ProcessLogger(), static_cast<ILogger*>(&global));
    const size_t before = ReadLog().size();

    QB_LOG_DEBUG(u"value %d\n", Evaluated());
    global.LogDebug(u"value %d\n", 1);
    EXPECT_EQ(g_evaluations, 0);
    EXPECT_TRUE(entries.texts.empty());
    EXPECT_EQ(ReadLog().size(), before);

    // The level comes from the option at each open.
    global.LoggingLevel = LOG_LEVEL_DEBUG;
    ASSERT_TRUE(Log().Open());
    EXPECT_EQ(global.GetLevel(), LOG_LEVEL_DEBUG);
    EXPECT_NE(ReadLog().find("logging level: [DEBUG  ]\r\n"), std::string::npos);

    QB_LOG_DEBUG(u"value %d\n", Evaluated());
    EXPECT_EQ(g_evaluations, 1);
    ASSERT_EQ(entries.texts.size(), 1u);
    // Milliseconds at level 4; the debug format's line feed is dropped.
    EXPECT_TRUE(std::regex_match(entries.texts[0],
                                 std::regex("\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[DEBUG  \\] \\[\\d+\\] \\[\\d+\\] value 1")))
        << entries.texts[0];
    EXPECT_NE(ReadLog().find("] value 1\r\n"), std::string::npos);
}

TEST(AppLogTest, OpenDeletesLogsOlderThanTwoWeeks)
{
    const std::string folder = std::string(std::getenv("CORALINK_HOME")) + "/data/Logs/";
    SetFileAge(folder + "AppLog_2000-01-01.txt", 15);
    SetFileAge(folder + "AppLog_2000-01-03.txt", 13);
    SetFileAge(folder + "Other_2000-01-01.txt", 15);

    ASSERT_TRUE(Log().Open());
    EXPECT_FALSE(FileExists(CString(folder + "AppLog_2000-01-01.txt")));
    EXPECT_TRUE(FileExists(CString(folder + "AppLog_2000-01-03.txt")));
    EXPECT_TRUE(FileExists(CString(folder + "Other_2000-01-01.txt")));
    EXPECT_TRUE(FileExists(CString(TodaysLogPath())));
}

TEST(AppLogTest, ListenersReceiveEntriesInOrderUntilRemoved)
{
    CEntries first;
    std::vector<std::string> order;
    struct CRecorder : IAppLogNotificationListener {
        std::vector<std::string>* order;
        void OnLogText(const char16_t* text) override { order->push_back("second:" + CString(text).ToUtf8()); }
    } second;
    second.order = &order;
    Log().AddListener(&second);
    Log().AddListener(&second);  // once only
    Global::Instance().Info(u"one");
    Log().RemoveListener(&second);
    Global::Instance().Info(u"two");

    ASSERT_EQ(first.texts.size(), 2u);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], "second:" + first.texts[0]);
    EXPECT_NE(first.texts[1].find("two"), std::string::npos);
}

TEST(AppLogTest, AClosedLogWritesToStandardOutput)
{
    ASSERT_TRUE(Log().Close());
    ::testing::internal::CaptureStdout();
    Global::Instance().Info(u"after close");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("] after close\n"), std::string::npos) << out;
    EXPECT_TRUE(Log().Open());
}
