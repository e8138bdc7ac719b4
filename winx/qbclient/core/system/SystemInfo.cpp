#include "qbclient/core/system/SystemInfo.h"

#include "platform/Error.h"
#include "platform/Folders.h"
#include "platform/System.h"

#include <new>

namespace {

constexpr int kMaxPathLength = 260;

bool CheckVersion(DWORD typeMask, BYTE condition, DWORD major, DWORD minor, WORD servicePackMajor, DWORD build)
{
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = major;
    wanted.dwMinorVersion = minor;
    wanted.wServicePackMajor = servicePackMajor;
    wanted.dwBuildNumber = build;
    ULONGLONG conditions = 0;
    for (DWORD bit : {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR, VER_BUILDNUMBER}) {
        if (typeMask & bit)
            conditions = VerSetConditionMask(conditions, bit, condition);
    }
    return VerifyVersionInfoW(&wanted, typeMask, conditions) != FALSE;
}

}  // namespace

bool IsWow64(HANDLE process)
{
    BOOL wow64 = FALSE;
    return IsWow64Process(process, &wow64) && wow64;
}

CFileVersionInfo::CFileVersionInfo(const char16_t* path, WORD language, WORD codePage)
    : m_language(language), m_codePage(codePage)
{
    CString file = path && *path ? CString(path) : winx::GetModuleFilePath();
    if (file.IsEmpty() || file.GetLength() > kMaxPathLength)
        return;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &handle);
    if (size == 0)
        return;
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[size]);
    if (!data || !GetFileVersionInfoW(file, handle, size, data.get()))
        return;
    m_data = std::move(data);
    LPVOID fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(m_data.get(), u"\\", &fixed, &length) && length >= sizeof(VS_FIXEDFILEINFO))
        m_fixed = static_cast<const VS_FIXEDFILEINFO*>(fixed);
}

bool CFileVersionInfo::GetString(const char16_t* key, CString& value) const
{
    if (!m_data || !key)
        return false;
    CString path;
    path.Format(u"\\StringFileInfo\\%04x%04x\\%s", m_language, m_codePage, key);
    LPVOID text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(m_data.get(), path, &text, &length) || !text)
        return false;
    value = static_cast<const char16_t*>(text);
    return true;
}

CString GetNtdllVersionText()
{
    const CFileVersionInfo ntdll(u"NTDLL.DLL");
    const VS_FIXEDFILEINFO* fixed = ntdll.GetFixedFileInfo();
    if (!fixed)
        return CString();
    CString text;
    text.Format(u"%i.%i", static_cast<int>(HIWORD(fixed->dwFileVersionMS)), static_cast<int>(LOWORD(fixed->dwFileVersionMS)));
    return text;
}

CString GetOSVersionText(bool servicePack)
{
    CString text;
    const CFileVersionInfo ntdll(u"NTDLL.DLL", 1033, 1200);
    if (const VS_FIXEDFILEINFO* fixed = ntdll.GetFixedFileInfo(); fixed && HIWORD(fixed->dwFileVersionMS) > 10) {
        text.Format(u"%i.%i.%u", static_cast<int>(HIWORD(fixed->dwFileVersionMS)),
                    static_cast<int>(LOWORD(fixed->dwFileVersionMS)),
                    servicePack ? 0u : static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)));
        return text;
    }
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExW(&version))
        return text;
    text.Format(u"%i.%i.%u", static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion),
                servicePack ? static_cast<unsigned>(version.wServicePackMajor) : static_cast<unsigned>(version.dwBuildNumber));
    return text;
}

bool IsWindowsMajorVersion(DWORD major)
{
    return CheckVersion(VER_MAJORVERSION, VER_EQUAL, major, 0, 0, 0);
}

bool IsWindowsMinorVersion(DWORD minor)
{
    return CheckVersion(VER_MINORVERSION, VER_EQUAL, 0, minor, 0, 0);
}

bool IsOSVersionAtLeast(DWORD major, DWORD minor, WORD servicePackMajor, DWORD build)
{
    return CheckVersion(VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_BUILDNUMBER,
                        VER_GREATER_EQUAL, major, minor, servicePackMajor, build);
}

bool IsOSVersionAtMost(DWORD major, DWORD minor, WORD servicePackMajor, DWORD build)
{
    return CheckVersion(VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_BUILDNUMBER,
                        VER_LESS_EQUAL, major, minor, servicePackMajor, build);
}

bool IsPackagedApp()
{
    static const bool packaged = [] {
        if (!IsOSVersionAtLeast(10, 0, 0, 0))
            return false;
        UINT length = 0;
        return GetCurrentPackageFamilyName(&length, nullptr) == static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);
    }();
    return packaged;
}
