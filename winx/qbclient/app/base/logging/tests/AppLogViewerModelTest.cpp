// The log viewer's model: the cut of a long log behind its notice, the
// filter file, live lines from another thread, the line count, the report
// header, the copy range and the save name and bytes.

#include "qbclient/app/base/logging/AppLogViewerModel.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

// `units` UTF-16 units, a line feed every 100.
CString LogText(int units)
{
    std::u16string text(static_cast<size_t>(units), u'x');
    for (int i = 99; i < units; i += 100)
        text[static_cast<size_t>(i)] = u'\n';
    return CString(text.c_str());
}

TEST(AppLogViewerModelTest, LongLogIsCutAfterTheFirstLineFeedBehindTheCutPoint)
{
    const CString text = LogText(1000000);  // 2,000,000 bytes
    const CString notice = BuildAppLogCutNotice(u"BANNER\n", u"/home/u/log.txt");
    const CString shown = CutAppLogText(text, notice);
    // 475,712 lies on a line of units 475,700..475,799: that line's feed is 475,799.
    EXPECT_EQ(shown, notice + text.Mid(475800));
    EXPECT_EQ(notice, CString(u"BANNER\n* The log file has been truncated. The full log is available at "
                              u"\"/home/u/log.txt\"\n********\n\n"));
    // A text that fits is shown whole.
    const CString small = LogText(524288);
    EXPECT_EQ(CutAppLogText(small, notice), small);
}

TEST(AppLogViewerModelTest, NoticeLongerThanWhatItReplacesShowsTheWholeText)
{
    std::u16string text(524300, u'y');
    text[13] = u'\n';  // the cut point is unit 12: the tail would begin at 14
    const CString whole(text.c_str());
    EXPECT_EQ(CutAppLogText(whole, BuildAppLogCutNotice(u"", u"/p")), whole);
    // No line feed behind the cut point: the notice alone.
    std::u16string noFeed(524300, u'z');
    const CString notice(u"N");
    EXPECT_EQ(CutAppLogText(CString(noFeed.c_str()), notice), notice);
}

class AppLogFilterTest : public ::testing::Test {
protected:
    void WriteFilters(const std::string& content)
    {
        std::ofstream(coralink::testing::TestHome() + "/.applogfilter", std::ios::binary) << content;
    }
    CString Folder() const { return CString(coralink::testing::TestHome().c_str()); }
};

TEST_F(AppLogFilterTest, OnlyValidPatternsFilterAndLinesReachTheWindowThread)
{
    WriteFilters("Sync\n[\n\n");
    std::atomic<int> requests{0};
    CAppLogViewerModel model([&] { ++requests; });
    ASSERT_TRUE(model.LoadFilters(Folder()));
    EXPECT_TRUE(model.AcceptsLine(u"12:00 [SyncLog] done"));
    EXPECT_FALSE(model.AcceptsLine(u"12:00 [Base] opened"));
    std::thread writer([&] {
        model.OnAppLogLine(u"[Base] opened");
        model.OnAppLogLine(u"Sync started");
    });
    writer.join();
    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(model.TakePendingText(), CString(u"Sync started\r\n"));
    EXPECT_TRUE(model.TakePendingText().IsEmpty());
}

TEST_F(AppLogFilterTest, EmptyOrMissingFilterFileShowsEveryLine)
{
    std::remove((coralink::testing::TestHome() + "/.applogfilter").c_str());
    CAppLogViewerModel model({});
    EXPECT_FALSE(model.LoadFilters(Folder()));
    WriteFilters("");
    EXPECT_FALSE(model.LoadFilters(Folder()));
    EXPECT_TRUE(model.AcceptsLine(u"anything"));
    model.OnAppLogLine(u"a");
    model.OnAppLogLine(u"b");
    EXPECT_EQ(model.TakePendingText(), CString(u"a\r\nb\r\n"));
}

TEST(AppLogViewerModelTest, LineCountCopyRangeAndSaveName)
{
    EXPECT_EQ(FormatAppLogLineCount(u"{0} log entries", 1234), CString(u"1234 log entries"));
    EXPECT_EQ(GetAppLogCopyStartLine(100), 60);
    EXPECT_EQ(GetAppLogCopyStartLine(40), 0);
    EXPECT_EQ(GetAppLogCopyStartLine(3), 0);
    const WORD version[4] = {6, 2, 15, 3};
    EXPECT_EQ(GetAppLogSaveName(version, 2024, 3, 16), CString(u"Coralink_6.2.15.3_20240316.log"));
}

TEST(AppLogViewerModelTest, ReportHeaderHasNoUserLineWhileTheDatabaseIsClosed)
{
    AppLogReportFacts facts;
    facts.programVersion = u"6.2.15.3";
    facts.osVersion = u"Linux";
    facts.videoCards = u"Video card 1:\r\n";
    facts.created = u"2024-03-16";
    facts.bootstrapState = u"Loaded";
    facts.profilesXml = u"<profiles/>";
    const CString closed = BuildAppLogReportHeader(facts);
    EXPECT_EQ(closed, CString(u"Quillbox for Windows 6.2.15.3\r\nOS: Windows Linux\r\nVideo card 1:\r\n"
                              u"Created: 2024-03-16\r\n---\r\nBootstrap info: Loaded\r\n<profiles/>\r\n---\r\n"));
    facts.databaseName = u"alice";
    EXPECT_NE(BuildAppLogReportHeader(facts).Find(u"User: alice\r\n"), -1);
    // The save: the header, then the text at once, in UTF-8.
    const std::string bytes = BuildAppLogSaveBytes(closed, u"é line\r\n");
    EXPECT_EQ(bytes.rfind("Quillbox for Windows", 0), 0u);
    EXPECT_EQ(bytes.substr(bytes.size() - 14), "---\r\n\xC3\xA9 line\r\n");
    const std::string path = coralink::testing::TestHome() + "/saved.log";
    ASSERT_TRUE(SaveAppLogReport(CString(path.c_str()), closed, u"\u00e9 line\r\n"));
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), {}), bytes);
}

TEST(AppLogViewerModelTest, ProvidersAddTheirFacts)
{
    SetAppLogReportProvider("database", [](AppLogReportFacts& facts) { facts.databaseName = u"bob"; });
    const AppLogReportFacts facts = CollectAppLogReportFacts();
    SetAppLogReportProvider("database", {});
    EXPECT_EQ(facts.databaseName, CString(u"bob"));
    EXPECT_FALSE(facts.osVersion.IsEmpty());
    EXPECT_TRUE(CollectAppLogReportFacts().databaseName.IsEmpty());
    // The program's own facts include its private memory.
    EXPECT_TRUE(facts.memoryKnown);
    EXPECT_GT(facts.privateBytes, 0u);
    EXPECT_NE(BuildAppLogReportHeader(facts).Find(u"\r\nMemory: "), -1);
}

}  // namespace
