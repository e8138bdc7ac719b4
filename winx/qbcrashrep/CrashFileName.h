#pragma once
// CCrashFileName: the base name of a pair of crash files, built and parsed.
//
// The base name is the program file's name and its version joined by "_",
// with every "." of the two turned into "_", followed by the local time as
// "_%04d%02d%02d_%02d%02d%02d": Coralink.exe 2.8.10.731 on 20 February 2024
// at 11:48:01 gives "Coralink_exe_2_8_10_731_20240220_114801". The minidump
// adds ".dmp" and the text report ".txt".
//
// Parsing takes the last seven "_"-separated parts from the end (extension,
// four version numbers, date, time), so a program name that itself holds "_"
// survives. A name of fewer than eight parts parses to nothing.
//
// A plain value; any thread.

#include "platform/Clock.h"
#include "platform/String.h"

class CCrashFileName {
public:
    CCrashFileName() = default;

    // The base name for the current local time (read now).
    static CCrashFileName Build(const CString& folder, const CString& programFileName, const CString& programVersion);
    // The base name for a given local time.
    static CString FormatBaseName(const CString& programFileName, const CString& programVersion,
                                  const SYSTEMTIME& localTime);

    // Fills the fields from a path that Build made; false (and an empty base
    // name) when the name does not have that form. Date and time fields that
    // are not digits stay 0.
    bool Parse(const CString& path);

    const CString& BaseName() const { return m_baseName; }
    const CString& Folder() const { return m_folder; }
    const CString& ProgramFileName() const { return m_programFileName; }
    const CString& ProgramVersion() const { return m_programVersion; }
    // Year, month, day, hour, minute, second.
    const int (&DateTime() const)[6] { return m_dateTime; }

    // The folder joined with the base name and `extension` (".dmp", ".txt").
    CString PathWith(const char16_t* extension) const;

private:
    CString m_baseName;
    CString m_folder;
    CString m_programFileName;
    CString m_programVersion;
    int m_dateTime[6] = {};
};

// Joins a folder and a name with one separator ("/" unless the folder ends in
// "/" or "\"); an empty folder gives the name alone.
CString AppendPathComponent(const CString& folder, const CString& name);
