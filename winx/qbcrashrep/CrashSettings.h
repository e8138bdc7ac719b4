#pragma once
// CCrashSettings: what a crash report is shaped by, as one value that can
// travel from the crashing program to the report writer.
//
// The library keeps the current settings (QbCrashRep.cpp) and publishes a
// serialised copy after every change, so that a signal handler can hand the
// latest one to the writer without allocating or locking.
//
// A plain value; any thread.

#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <string>
#include <string_view>

struct CCrashSettings {
    CString hostFileName;  // "Coralink.exe"
    CString hostVersion;   // "10.2.0.0"; empty without a version resource
    CString hostTitle;     // "Coralink.exe v.10.2.0.0"
    CString osName;
    CString osDescription;
    CString crashFolder;   // empty: temporary files
    LONG options = 1;      // non-zero: ask and upload after a crash
    CString deviceId = u"0";
    CString revision = u"0";
    CString targetPath;    // the file an on-demand writer writes
    std::map<DWORD, CString> info;

    std::string Serialize() const;
    // False (and the value unchanged) when the bytes are not a whole
    // serialised value.
    bool Deserialize(std::string_view bytes);
};
