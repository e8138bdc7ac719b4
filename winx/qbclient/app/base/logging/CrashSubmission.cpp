#include "qbclient/app/base/logging/CrashSubmission.h"

#include "platform/File.h"
#include "platform/Handle.h"
#include "qbclient/app/base/logging/AnalyticsRecorder.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/logging/CrashReportName.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/app/base/program/ProgramTexts.h"
#include "qbclient/app/base/identity/VersionInfo.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/files/FileFinder.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/core/system/SystemEventLog.h"
#include "qbcrashrep/QbCrashRep.h"

#include <utility>

namespace {

// Every event of the start-up submission goes out with these.
constexpr LONG kAnalyticsKind = 8;
constexpr LONG kAnalyticsSampling = 100;
constexpr DWORD kAnalyticsMask = 0xFFFF;

// Reports older than this many days are deleted when a newer one exists.
constexpr double kReportRetentionDays = 7;

// A hidden start (at logon) reports nothing while the system or the logon
// session is younger than three minutes: the user cannot have run the
// program long enough for its marker to mean a crash.
constexpr DWORD kMinimumUptimeMs = 180000;
constexpr LONGLONG kMinimumLogonAgeSeconds = 180;

void SendCrashEvent(const char16_t* action, const char16_t* label)
{
    SendGeneralAnalyticsEvent(u"crash", action, label, -1, kAnalyticsKind, kAnalyticsSampling, kAnalyticsMask);
}

// A file time (UTC) as a local day number; 0 when it has none.
double LocalDayNumber(const FILETIME& utc)
{
    if (utc.dwLowDateTime == 0 && utc.dwHighDateTime == 0)
        return 0;
    CDateTime fields;
    fields.FromFileTime(utc);
    double date = 0;
    return fields.ToDate(date) ? UtcDateToLocal(date) : 0;
}

// Deleting a report deletes its text, then its dump.
void DeleteReport(const CString& textPath)
{
    DeleteFilePath(textPath);
    CString dumpPath = textPath;
    ReplaceExtension(dumpPath, u".dmp");
    DeleteFilePath(dumpPath);
}

CString AppStateMarkerPath(const CString& crashesFolder, int number)
{
    CString path;
    path.Format(u"%s/%s.%d", crashesFolder.GetString(), kAppStateMarkerName, number);
    return path;
}

}  // namespace

CrashReportProgram CrashReportProgram::Running()
{
    CrashReportProgram program;
    program.fileName = GetProgramFileName();
    const CVerInfo& versionBlock = CVerInfo::Instance();
    if (const VS_FIXEDFILEINFO* info = versionBlock.GetFixedInfo()) {
        program.version.Format(u"%hu.%hu.%hu.%hu", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                               HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
    }
    versionBlock.GetString(u"SvnRevision", program.sourceRevision);
    return program;
}

CCrashSubmission::CCrashSubmission(CRegistryStore& registry, CString crashesFolder, CString logPath,
                                   CrashReportProgram program, ICrashReporter& reporter, ISystemHistory& history)
    : m_registry(registry),
      m_crashesFolder(std::move(crashesFolder)),
      m_logPath(std::move(logPath)),
      m_program(std::move(program)),
      m_reporter(reporter),
      m_history(history)
{
}

bool CCrashSubmission::SubmitPreviousCrashReports(bool hiddenStart, double lockTime)
{
    SendCrashEvent(u"submit", u"before");
    bool crashed = PreviousInstanceCrashed(hiddenStart, lockTime);
    if (!m_program.sourceRevision.IsEmpty())
        m_reporter.SetSourceRevision(m_program.sourceRevision);

    CString dumpPath;
    CString textPath;
    bool dumpReportSent = false;
    if (FindNewCrashReport(dumpPath, textPath)) {
        SendCrashEvent(u"report_dump", u"");
        m_reporter.SubmitReport(dumpPath, textPath);
        dumpReportSent = true;
        crashed = false;
    } else if (crashed) {
        if (CopyLogToCrashReport(textPath, lockTime)) {
            SendCrashEvent(u"report_logs", u"has_log");
            m_reporter.SubmitReport(CString(), textPath);
        } else {
            SendCrashEvent(u"report_logs", u"no_log");
            // No copy was made: whatever has that name is not ours to delete
            // or to record as submitted.
            textPath.Empty();
        }
    }

    if (!textPath.IsEmpty()) {
        // The log copy has been handed over; it is not kept.
        if (crashed)
            DeleteFilePath(textPath);
        CString fileName = textPath;
        StripPath(fileName);
        m_registry.WriteString(fileName, kLastSubmittedCrashValue);
    }
    return dumpReportSent || crashed;
}

bool CCrashSubmission::PreviousInstanceCrashed(bool hiddenStart, double lockTime)
{
    if (lockTime == 0)
        return false;

    // The first start after an installation never reports.
    DWORD firstLaunch = 1;
    m_registry.ReadDword(firstLaunch, kFirstLaunchAfterInstallationValue);
    if (firstLaunch != 0) {
        m_registry.WriteDword(0, kFirstLaunchAfterInstallationValue);
        return false;
    }

    // The previous run ended with the user's session.
    FILETIME markerWritten{};
    const CString marker = AppStateMarkerPath(m_crashesFolder, 0);
    if (FileExists(marker) && GetFileLastWriteTime(marker, markerWritten)) {
        const double markerTime = LocalDayNumber(markerWritten);
        if (markerTime != 0 && lockTime <= markerTime)
            return false;
    }

    // The computer itself went down.
    const double shutdownTime = m_history.FindUnexpectedShutdownTime(lockTime);
    if (shutdownTime != 0 && shutdownTime >= lockTime)
        return false;

    if (hiddenStart) {
        if (GetTickCount() < kMinimumUptimeMs)
            return false;
        const double logonTime = m_history.GetLogonTime();
        if (logonTime == 0)
            return false;
        const auto secondsSinceLogon = static_cast<LONGLONG>((GetCurrentLocalDate() - logonTime) * 86400.0);
        if (secondsSinceLogon < kMinimumLogonAgeSeconds)
            return false;
    }

    double lastReported = 0;
    m_registry.ReadBinary(&lastReported, sizeof(lastReported), kLastSubmittedFileLockCrashValue);
    if (lockTime <= lastReported)
        return false;

    SendCrashEvent(u"general_crash", u"");
    QueueAnalyticsExceptionEvent({u"previous_instance_crashed", true, kAnalyticsKind, kAnalyticsMask},
                                 kAnalyticsSampling);
    m_registry.WriteBinary(&lockTime, sizeof(lockTime), kLastSubmittedFileLockCrashValue);
    return true;
}

void CCrashSubmission::DeleteReportIfOlderThanAWeek(const CString& textPath, double reportTime, double now)
{
    if (reportTime < now - kReportRetentionDays)
        DeleteReport(textPath);
}

bool CCrashSubmission::FindNewCrashReport(CString& dumpPath, CString& textPath)
{
    dumpPath.Empty();
    textPath.Empty();
    if (m_program.fileName.IsEmpty())
        return false;
    const double now = GetCurrentLocalDate();

    CString namePattern = m_program.fileName;
    namePattern.Replace(u".", u"*_");
    const CString pattern = m_crashesFolder + u"/" + namePattern + u"*.txt";

    CCrashReportName candidate;
    CFileFinder finder;
    for (bool found = finder.FindFile(pattern); found; found = finder.FindNextFile()) {
        if (finder.IsDirectory())
            continue;
        CString path;
        finder.GetFilePath(path);
        const CCrashReportName report(path);
        if (!report.IsValid() || report.GetTime() == 0)
            continue;
        if (!candidate.IsValid()) {
            candidate = report;
        } else if (report.IsNewerThan(candidate)) {
            DeleteReportIfOlderThanAWeek(candidate.GetTextPath(), candidate.GetTime(), now);
            candidate = report;
        } else {
            DeleteReportIfOlderThanAWeek(report.GetTextPath(), report.GetTime(), now);
        }
    }
    if (!candidate.IsValid())
        return false;

    CString lastSubmittedName;
    m_registry.ReadString(lastSubmittedName, kLastSubmittedCrashValue);
    const CCrashReportName lastSubmitted(lastSubmittedName);

    if (FileExists(candidate.GetDumpPath()))
        dumpPath = candidate.GetDumpPath();
    textPath = candidate.GetTextPath();

    if (lastSubmitted.IsValid() && lastSubmitted.GetTime() != 0 && !candidate.IsNewerThan(lastSubmitted)) {
        DeleteReportIfOlderThanAWeek(candidate.GetTextPath(), candidate.GetTime(), now);
        return false;
    }
    return true;
}

bool CCrashSubmission::CopyLogToCrashReport(CString& textPath, double lockTime)
{
    // Nothing else may pass for the log copy (the caller deletes it).
    textPath.Empty();
    if (m_program.fileName.IsEmpty() || m_program.version.IsEmpty())
        return false;

    CDateTime fields;
    fields.FromDate(lockTime != 0 ? lockTime : GetCurrentLocalDate());
    SYSTEMTIME reportTime{};
    fields.ToSystemTime(reportTime);
    textPath = m_crashesFolder + u"/" + CCrashReportName::MakeBaseName(m_program.fileName, m_program.version, reportTime) +
               u".txt";
    return !m_logPath.IsEmpty() && CopyFilePath(m_logPath, textPath, false);
}

bool CCrashSubmission::WriteAppStateMarker(const CString& crashesFolder, int number)
{
    const CString path = AppStateMarkerPath(crashesFolder, number);
    DeleteFilePath(path);
    // A new file: a link planted in its place is not followed.
    const winx::CHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return false;
    DWORD written = 0;
    return WriteFile(file.Get(), " ", 1, &written, nullptr) && written == 1;
}

double CSystemHistory::FindUnexpectedShutdownTime(double since)
{
    return FindEventLogRecordTime(kEventLogSourceName, kUnexpectedShutdownEventId, since);
}

double CSystemHistory::GetLogonTime()
{
    return GetLogonSessionStartTime();
}

void CQbCrashRepReporter::SetSourceRevision(const CString& revision)
{
    QbCrashSvnRevision(revision);
}

void CQbCrashRepReporter::SubmitReport(const CString& dumpPath, const CString& textPath)
{
    QbCrashRepSubmitReport(dumpPath, textPath);
}

bool SubmitPreviousCrashReports(bool hiddenStart, double lockTime)
{
    CQbCrashRepReporter reporter;
    CSystemHistory history;
    CCrashSubmission submission(OptionsRegistryStore(), Context::GetCrashesFolder(),
                                Global::Instance().GetLog().GetFile().GetPath(), CrashReportProgram::Running(),
                                reporter, history);
    return submission.SubmitPreviousCrashReports(hiddenStart, lockTime);
}

void WriteAppStateMarker(int number)
{
    CCrashSubmission::WriteAppStateMarker(Context::GetCrashesFolder(), number);
}
