#pragma once
// CCrashReportName: the name of a crash report, parsed from its path.
//
// A report is a text file ("<base>.txt") with an optional minidump beside it
// ("<base>.dmp"). The base name is the program file's name and its file
// version joined by "_", with every "." of the two replaced by "_", followed
// by the report's local time as "_%04d%02d%02d_%02d%02d%02d": for
// Coralink.exe 10.2.3.4 on 1 March 2024 at 09:05:07,
// "Coralink_exe_10_2_3_4_20240301_090507".

#include "platform/Clock.h"
#include "platform/String.h"
#include "platform/Types.h"

class CCrashReportName {
public:
    CCrashReportName() = default;
    // Parses `path` (see Parse).
    explicit CCrashReportName(const CString& path) { Parse(path); }

    // The name is split into the non-empty parts between "_" characters; it
    // needs at least eight. The last seven are the program file's extension,
    // the four version numbers, the date and the time; the ones before them
    // are the program's name. A name that does not parse leaves the base name
    // empty. A date or time whose fields cannot all be read leaves the time 0.
    bool Parse(const CString& path);

    bool IsValid() const { return !m_baseName.IsEmpty(); }
    const CString& GetBaseName() const { return m_baseName; }
    const CString& GetFolder() const { return m_folder; }
    // "Coralink.exe".
    const CString& GetProgramName() const { return m_programName; }
    // "10.2.3.4".
    const CString& GetVersion() const { return m_version; }
    // The report's local time as a day number; 0 when it has none.
    double GetTime() const { return m_time; }

    // Newer: the same program name (exact comparison) and a later time.
    bool IsNewerThan(const CCrashReportName& other) const;

    // The folder, the base name and ".txt" or ".dmp".
    CString GetTextPath() const;
    CString GetDumpPath() const;

    // The base name for a program file, its version text and a local time.
    static CString MakeBaseName(const CString& programFileName, const CString& version, const SYSTEMTIME& localTime);

private:
    CString m_baseName;
    CString m_folder;
    CString m_programName;
    CString m_version;
    double m_time = 0;
};
