#pragma once
// Facts about the system the program runs on, for the user-agent text, the
// application context and analytics, and the version information of files.
//
// Facts without a counterpart here answer as a system without them would
// (see platform/System.h): no process runs under WOW64, the program is never
// a packaged application, there is no NTDLL.DLL whose version could be read,
// and the system's version record is the running kernel's version.

#include "platform/Resources.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <memory>

// Whether the process runs under 32-bit emulation: always false here.
bool IsWow64(HANDLE process);

// The version information of a file: the program's own when the path is
// null or empty. Any failure leaves the data, or the fixed information,
// null.
class CFileVersionInfo {
public:
    explicit CFileVersionInfo(const char16_t* path = nullptr, WORD language = 1033, WORD codePage = 1200);
    CFileVersionInfo(const CFileVersionInfo&) = delete;
    CFileVersionInfo& operator=(const CFileVersionInfo&) = delete;

    WORD GetLanguage() const { return m_language; }
    WORD GetCodePage() const { return m_codePage; }
    const BYTE* GetData() const { return m_data.get(); }
    const VS_FIXEDFILEINFO* GetFixedFileInfo() const { return m_fixed; }

    // A string of the table of this language and code page
    // ("\StringFileInfo\<language><code page>\<key>"); false when absent.
    bool GetString(const char16_t* key, CString& value) const;

private:
    WORD m_language;
    WORD m_codePage;
    std::unique_ptr<BYTE[]> m_data;
    const VS_FIXEDFILEINFO* m_fixed = nullptr;
};

// "%i.%i" of NTDLL.DLL's file version; empty without one (always, here).
CString GetNtdllVersionText();

// "%i.%i.%u": major and minor version and, as the third number, the build
// number, or the service-pack number when `servicePack` is set. NTDLL's own
// version is used when it reports a major version above 10; otherwise, and
// when it cannot be read, the system's version record.
CString GetOSVersionText(bool servicePack);

bool IsWindowsMajorVersion(DWORD major);
bool IsWindowsMinorVersion(DWORD minor);
// The system's version check with greater-or-equal (less-or-equal) on major,
// minor, service-pack major and build number.
bool IsOSVersionAtLeast(DWORD major, DWORD minor, WORD servicePackMajor, DWORD build);
bool IsOSVersionAtMost(DWORD major, DWORD minor, WORD servicePackMajor, DWORD build);

// Whether the process has a package identity; decided on the first call and
// kept (always false here).
bool IsPackagedApp();
