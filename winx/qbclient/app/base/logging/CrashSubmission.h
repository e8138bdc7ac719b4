#pragma once
// Crash and log submission at start-up.
//
// When the main program starts (and "LastClientVersion" equals the current
// version, so that the first start after an update sends nothing), it looks
// back at the previous run: a crash report that the crash reporter wrote but
// did not send yet is submitted; a previous run that left its instance marker
// behind without a crash report is counted as a crash, reported to analytics
// and submitted with a copy of the log. Reports older than seven days are
// cleaned up on the way. When the result is true the program starts without
// restoring its last state.
//
// Nothing here is an error: missing files, unparsable names, failed
// deletions and a failed log copy let the work go on with what it has.

#include "platform/String.h"
#include "platform/Types.h"

class CRegistryStore;

// The crash reporter's report flow, as the submission calls it.
class ICrashReporter {
public:
    virtual ~ICrashReporter() = default;
    // The build revision written into reports.
    virtual void SetSourceRevision(const CString& revision) = 0;
    // Runs the report flow (dialog and upload) on existing files; the dump
    // path may be empty.
    virtual void SubmitReport(const CString& dumpPath, const CString& textPath) = 0;
};

// What the submission asks the system about the previous run.
class ISystemHistory {
public:
    virtual ~ISystemHistory() = default;
    // The newest unexpected shutdown of the computer that is not older than
    // `since` (a local day number); 0 when there is none.
    virtual double FindUnexpectedShutdownTime(double since) = 0;
    // The start of the user's logon session (local day number); 0 when
    // unknown.
    virtual double GetLogonTime() = 0;
};

// The running program's facts that name its reports.
struct CrashReportProgram {
    CString fileName;        // "Coralink.exe"
    CString version;         // "10.2.3.4"; empty without a version block
    CString sourceRevision;  // the version block's "SvnRevision"; may be empty

    static CrashReportProgram Running();
};

class CCrashSubmission {
public:
    // Reads and writes its values in `registry` (the options key), finds
    // reports in `crashesFolder`, and copies the log at `logPath`.
    CCrashSubmission(CRegistryStore& registry, CString crashesFolder, CString logPath, CrashReportProgram program,
                     ICrashReporter& reporter, ISystemHistory& history);

    // True when a pending crash report was submitted or the previous
    // instance counts as crashed. `hiddenStart` is the "/Hide" switch;
    // `lockTime` the creation time of the newest instance marker a previous
    // run left behind (local day number), 0 when none.
    bool SubmitPreviousCrashReports(bool hiddenStart, double lockTime);
    bool PreviousInstanceCrashed(bool hiddenStart, double lockTime);
    bool FindNewCrashReport(CString& dumpPath, CString& textPath);
    bool CopyLogToCrashReport(CString& textPath, double lockTime);

    // Writes the session-end marker "AppState.<number>" (one space) in the
    // crashes folder, replacing an earlier one.
    static bool WriteAppStateMarker(const CString& crashesFolder, int number);

private:
    void DeleteReportIfOlderThanAWeek(const CString& textPath, double reportTime, double now);

    CRegistryStore& m_registry;
    CString m_crashesFolder;
    CString m_logPath;
    CrashReportProgram m_program;
    ICrashReporter& m_reporter;
    ISystemHistory& m_history;
};

// The system's own answers: the login accounting records and the logon
// session of the process.
class CSystemHistory : public ISystemHistory {
public:
    double FindUnexpectedShutdownTime(double since) override;
    double GetLogonTime() override;
};

// The crash reporter library.
class CQbCrashRepReporter : public ICrashReporter {
public:
    void SetSourceRevision(const CString& revision) override;
    void SubmitReport(const CString& dumpPath, const CString& textPath) override;
};

// The start-up step with the program's own parts: the options registry, the
// crashes folder, the day's log, the crash reporter and the system's records.
bool SubmitPreviousCrashReports(bool hiddenStart, double lockTime);
// The session-end marker in the program's crashes folder.
void WriteAppStateMarker(int number);
