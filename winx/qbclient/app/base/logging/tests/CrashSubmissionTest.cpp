#include "qbclient/app/base/logging/CrashSubmission.h"

#include "platform/Clock.h"
#include "platform/File.h"
#include "qbclient/app/base/logging/AnalyticsRecorder.h"
#include "qbclient/app/base/logging/CrashReportName.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/app/base/program/ProgramTexts.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/system/RegistryStore.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

struct AnalyticsCall {
    std::string text;  // "category/action/label" or "exception:name"
    bool operator==(const AnalyticsCall&) const = default;
};

class CRecordingAnalytics : public IAnalyticsRecorder {
public:
    void SendGeneralEvent(const CString& category, const CString& action, const CString& label, LONGLONG value,
                          LONG kind, LONG sampling, DWORD mask) override
    {
        EXPECT_EQ(value, -1);
        EXPECT_EQ(kind, 8);
        EXPECT_EQ(sampling, 100);
        EXPECT_EQ(mask, 0xFFFFu);
        calls.push_back(category.ToUtf8() + "/" + action.ToUtf8() + "/" + label.ToUtf8());
    }
    void QueueExceptionEvent(const AnalyticsExceptionRecord& event, LONG sampling) override
    {
        EXPECT_TRUE(event.fatal);
        EXPECT_EQ(event.flags, 8);
        EXPECT_EQ(event.mask, 0xFFFFu);
        EXPECT_EQ(sampling, 100);
        calls.push_back("exception:" + event.description.ToUtf8());
    }
    std::vector<std::string> calls;
};

class CRecordingReporter : public ICrashReporter {
public:
    void SetSourceRevision(const CString& revision) override { this->revision = revision; }
    void SubmitReport(const CString& dumpPath, const CString& textPath) override
    {
        std::string text;
        if (!winx::ReadWholeFile(textPath, text, 1 << 20))  // the report exists while it is submitted
            text.clear();
        submissions.push_back({dumpPath, textPath, text});
    }
    struct Submission {
        CString dump;
        CString text;
        std::string content;
    };
    CString revision;
    std::vector<Submission> submissions;
};

class CFakeSystemHistory : public ISystemHistory {
public:
    double FindUnexpectedShutdownTime(double since) override
    {
        return shutdownTime != 0 && shutdownTime >= since ? shutdownTime : 0;
    }
    double GetLogonTime() override { return logonTime; }
    double shutdownTime = 0;
    double logonTime = 0;
};

std::int64_t RealUnixTimeMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

constexpr double kMinute = 1.0 / 1440;

class CrashSubmissionTest : public ::testing::Test {
protected:
    // The program's clock is stopped at the real time (the marker files carry
    // real times), ten minutes after boot.
    CrashSubmissionTest()
        : m_clock(10 * 60 * 1000, RealUnixTimeMs()), m_clockOverride(m_clock),
          m_crashes(winx::FromNativePath(coralink::testing::TestHome()) + u"/crashes"),
          m_log(winx::FromNativePath(coralink::testing::TestHome()) + u"/AppLog_today.txt")
    {
        CreateDirectoryTree(m_crashes);
        WriteFile(m_log, "log of the previous run");
        SetAnalyticsRecorder(&m_analytics);
        m_now = GetCurrentLocalDate();
    }
    ~CrashSubmissionTest() override { SetAnalyticsRecorder(nullptr); }

    CCrashSubmission Submission()
    {
        return CCrashSubmission(OptionsRegistryStore(), m_crashes, m_log, {u"Coralink.exe", u"10.2.3.4", u"4321"},
                                m_reporter, m_history);
    }

    static void WriteFile(const CString& path, const std::string& content)
    {
        ASSERT_TRUE(winx::WriteWholeFileAtomically(path, content.data(), content.size()));
    }

    // A report of Coralink.exe 10.2.3.4 at a local day number; its text path.
    CString MakeReport(double time, bool withDump)
    {
        CDateTime fields;
        fields.FromDate(time);
        SYSTEMTIME local{};
        fields.ToSystemTime(local);
        const CString base = m_crashes + u"/" + CCrashReportName::MakeBaseName(u"Coralink.exe", u"10.2.3.4", local);
        WriteFile(base + u".txt", "report");
        if (withDump)
            WriteFile(base + u".dmp", "dump");
        return base + u".txt";
    }

    void NotFirstLaunch() { OptionsRegistryStore().WriteDword(0, kFirstLaunchAfterInstallationValue); }

    CString LastSubmittedCrash()
    {
        CString name;
        OptionsRegistryStore().ReadString(name, kLastSubmittedCrashValue);
        return name;
    }

    winx::CManualClock m_clock;
    winx::CClockOverride m_clockOverride;
    CString m_crashes;
    CString m_log;
    CRecordingAnalytics m_analytics;
    CRecordingReporter m_reporter;
    CFakeSystemHistory m_history;
    double m_now = 0;
};

TEST_F(CrashSubmissionTest, FirstStartAfterInstallationNeverReports)
{
    EXPECT_FALSE(Submission().SubmitPreviousCrashReports(false, m_now - 60 * kMinute));
    EXPECT_TRUE(m_reporter.submissions.empty());
    DWORD firstLaunch = 1;
    ASSERT_TRUE(OptionsRegistryStore().ReadDword(firstLaunch, kFirstLaunchAfterInstallationValue));
    EXPECT_EQ(firstLaunch, 0u);
    EXPECT_EQ(m_analytics.calls, (std::vector<std::string>{"crash/submit/before"}));
    EXPECT_EQ(m_reporter.revision, CString(u"4321"));
}

TEST_F(CrashSubmissionTest, LeftoverLockIsACrashUnlessTheSessionOrTheComputerEndedIt)
{
    struct Case {
        const char* what;
        bool sessionEndedAfterLock;
        double shutdownAfterLock;  // minutes after the lock; 0 for none
        bool crashed;
    } cases[] = {
        {"killed", false, 0, true},
        {"session ended", true, 0, false},
        {"computer went down", false, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsRegistryStore().DeleteValue(kLastSubmittedFileLockCrashValue);
        CCrashSubmission::WriteAppStateMarker(m_crashes, 0);
        if (!c.sessionEndedAfterLock)
            DeleteFilePath(m_crashes + u"/AppState.0");
        NotFirstLaunch();
        const double lockTime = m_now - 60 * kMinute;
        m_history.shutdownTime = c.shutdownAfterLock != 0 ? lockTime + c.shutdownAfterLock * kMinute : 0;
        EXPECT_EQ(Submission().PreviousInstanceCrashed(false, lockTime), c.crashed);
    }
}

TEST_F(CrashSubmissionTest, CrashOfThePreviousInstanceIsSubmittedWithTheLogOnce)
{
    NotFirstLaunch();
    const double lockTime = m_now - 30 * kMinute;
    EXPECT_TRUE(Submission().SubmitPreviousCrashReports(false, lockTime));

    ASSERT_EQ(m_reporter.submissions.size(), 1u);
    const auto& submitted = m_reporter.submissions[0];
    EXPECT_TRUE(submitted.dump.IsEmpty());
    EXPECT_EQ(submitted.content, "log of the previous run");
    const CCrashReportName name(submitted.text);
    EXPECT_EQ(name.GetProgramName(), CString(u"Coralink.exe"));
    EXPECT_NEAR(name.GetTime(), lockTime, 1.0 / 86400);
    EXPECT_FALSE(FileExists(submitted.text));  // the log copy is not kept
    EXPECT_EQ(LastSubmittedCrash(), CString(FindFileName(submitted.text)));
    EXPECT_EQ(m_analytics.calls,
              (std::vector<std::string>{"crash/submit/before", "crash/general_crash/",
                                        "exception:previous_instance_crashed", "crash/report_logs/has_log"}));

    // The next start with the same leftover lock reports nothing.
    m_reporter.submissions.clear();
    EXPECT_FALSE(Submission().SubmitPreviousCrashReports(false, lockTime));
    EXPECT_TRUE(m_reporter.submissions.empty());
}

TEST_F(CrashSubmissionTest, WithoutALogTheCrashIsCountedButNothingIsSubmitted)
{
    NotFirstLaunch();
    DeleteFilePath(m_log);
    EXPECT_TRUE(Submission().SubmitPreviousCrashReports(false, m_now - 30 * kMinute));
    EXPECT_TRUE(m_reporter.submissions.empty());
    EXPECT_EQ(m_analytics.calls.back(), "crash/report_logs/no_log");
}

TEST_F(CrashSubmissionTest, AFailedLogCopyLeavesAFileOfTheSameNameAlone)
{
    NotFirstLaunch();
    DeleteFilePath(m_log);
    const double lockTime = m_now - 30 * kMinute;
    // An already submitted report text that has the name the copy would take.
    const CString sameName = MakeReport(lockTime, false);
    OptionsRegistryStore().WriteString(FindFileName(sameName), kLastSubmittedCrashValue);
    EXPECT_TRUE(Submission().SubmitPreviousCrashReports(false, lockTime));
    EXPECT_TRUE(m_reporter.submissions.empty());
    EXPECT_TRUE(FileExists(sameName));
}

TEST_F(CrashSubmissionTest, PendingReportIsSubmittedOnceWithItsDump)
{
    const CString older = MakeReport(m_now - 2, false);
    OptionsRegistryStore().WriteString(FindFileName(older), kLastSubmittedCrashValue);
    const CString pending = MakeReport(m_now - 1, true);

    EXPECT_TRUE(Submission().SubmitPreviousCrashReports(false, 0));
    ASSERT_EQ(m_reporter.submissions.size(), 1u);
    EXPECT_EQ(m_reporter.submissions[0].text, pending);
    CString dump = pending;
    ReplaceExtension(dump, u".dmp");
    EXPECT_EQ(m_reporter.submissions[0].dump, dump);
    EXPECT_TRUE(FileExists(pending));  // the crash reporter's own files stay
    EXPECT_EQ(LastSubmittedCrash(), CString(FindFileName(pending)));
    EXPECT_EQ(m_analytics.calls, (std::vector<std::string>{"crash/submit/before", "crash/report_dump/"}));

    m_reporter.submissions.clear();
    EXPECT_FALSE(Submission().SubmitPreviousCrashReports(false, 0));
    EXPECT_TRUE(m_reporter.submissions.empty());
}

TEST_F(CrashSubmissionTest, ReportsOlderThanAWeekThatAreNotTheNewestAreDeletedWithTheirDumps)
{
    const CString nineDaysOld = MakeReport(m_now - 9, true);
    const CString twoDaysOld = MakeReport(m_now - 2, false);
    const CString newest = MakeReport(m_now - 1, false);

    CString dump;
    CString text;
    EXPECT_TRUE(Submission().FindNewCrashReport(dump, text));
    EXPECT_EQ(text, newest);
    EXPECT_TRUE(dump.IsEmpty());
    CString oldDump = nineDaysOld;
    ReplaceExtension(oldDump, u".dmp");
    EXPECT_FALSE(FileExists(nineDaysOld));
    EXPECT_FALSE(FileExists(oldDump));
    EXPECT_TRUE(FileExists(twoDaysOld));
}

TEST_F(CrashSubmissionTest, HiddenStartWaitsForThreeMinutesOfUptimeAndLogon)
{
    struct Case {
        std::uint64_t uptimeMs;
        double logonAgeSeconds;  // negative: unknown
        bool crashed;
    } cases[] = {
        {170000, 3600, false},  // the system just started
        {600000, -1, false},    // the logon time cannot be read
        {600000, 100, false},   // logged on 100 s ago
        {600000, 200, true},    // logged on 200 s ago: three minutes, not fifty hours
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uptimeMs << " ms up, logon " << c.logonAgeSeconds << " s ago");
        OptionsRegistryStore().DeleteValue(kLastSubmittedFileLockCrashValue);
        NotFirstLaunch();
        winx::CManualClock clock(c.uptimeMs, RealUnixTimeMs());
        winx::CClockOverride override(clock);
        m_history.logonTime = c.logonAgeSeconds < 0 ? 0 : GetCurrentLocalDate() - c.logonAgeSeconds / 86400;
        EXPECT_EQ(Submission().PreviousInstanceCrashed(true, m_now - 30 * kMinute), c.crashed);
    }
}

TEST_F(CrashSubmissionTest, SessionEndMarkerIsOneSpaceAndReplacesAnOldOne)
{
    WriteFile(m_crashes + u"/AppState.0", "old content");
    ASSERT_TRUE(CCrashSubmission::WriteAppStateMarker(m_crashes, 0));
    std::string content;
    ASSERT_TRUE(winx::ReadWholeFile(m_crashes + u"/AppState.0", content, 100));
    EXPECT_EQ(content, " ");
}

}  // namespace
