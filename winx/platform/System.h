#pragma once
// Facts about the operating system, and output to a debugger.
//
// What has no counterpart here answers as a system without it would:
// - The version record describes the running kernel: uname's release
//   "major.minor.patch" gives the major and minor version and the build
//   number; there are no service packs (0), the platform id is
//   VER_PLATFORM_WIN32_NT and the product type VER_NT_WORKSTATION.
// - No process runs under 32-bit emulation: IsWow64Process answers FALSE.
// - No process has a package identity: GetCurrentPackageFamilyName fails
//   with APPMODEL_ERROR_NO_PACKAGE.
// - Debugger output goes to standard error while a debugger is attached
//   (a tracer in /proc/self/status), and nowhere otherwise. A test or tool
//   may send it elsewhere with winx::SetDebugOutputSink.

#include "platform/String.h"
#include "platform/Sync.h"  // HANDLE
#include "platform/Types.h"

#include <functional>
#include <string_view>

inline constexpr DWORD APPMODEL_ERROR_NO_PACKAGE = 15700;
inline constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;

// VerifyVersionInfoW type bits.
inline constexpr DWORD VER_MINORVERSION = 0x0000001;
inline constexpr DWORD VER_MAJORVERSION = 0x0000002;
inline constexpr DWORD VER_BUILDNUMBER = 0x0000004;
inline constexpr DWORD VER_PLATFORMID = 0x0000008;
inline constexpr DWORD VER_SERVICEPACKMINOR = 0x0000010;
inline constexpr DWORD VER_SERVICEPACKMAJOR = 0x0000020;
inline constexpr DWORD VER_SUITENAME = 0x0000040;
inline constexpr DWORD VER_PRODUCT_TYPE = 0x0000080;

// VerSetConditionMask conditions.
inline constexpr BYTE VER_EQUAL = 1;
inline constexpr BYTE VER_GREATER = 2;
inline constexpr BYTE VER_GREATER_EQUAL = 3;
inline constexpr BYTE VER_LESS = 4;
inline constexpr BYTE VER_LESS_EQUAL = 5;

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

// Fills the version record; `dwOSVersionInfoSize` must be its size
// (ERROR_INSUFFICIENT_BUFFER otherwise).
BOOL GetVersionExW(OSVERSIONINFOEXW* info);

// Adds a condition for one type bit to a condition mask.
ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition);

// Compares the running system with `info` on the fields `typeMask` names,
// each under its condition. Major version, minor version and service pack
// (major, then minor) are compared as one ordered whole, in that order and
// under the condition of the first of them given, as Windows does; the
// build number and the platform id on their own. FALSE with
// ERROR_OLD_WIN_VERSION when a condition fails.
BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask, ULONGLONG conditionMask);

// The pseudo handle of the running process.
HANDLE GetCurrentProcess();

// The memory use of a process (psapi's counters). Only the running process
// is answered; the sizes come from /proc/self/status: the working set is the
// resident size, the private usage (and page-file usage) the resident
// anonymous memory plus what of it is swapped out. Fields without a
// counterpart here are 0.
struct PROCESS_MEMORY_COUNTERS {
    DWORD cb;
    DWORD PageFaultCount;
    SIZE_T PeakWorkingSetSize;
    SIZE_T WorkingSetSize;
    SIZE_T QuotaPeakPagedPoolUsage;
    SIZE_T QuotaPagedPoolUsage;
    SIZE_T QuotaPeakNonPagedPoolUsage;
    SIZE_T QuotaNonPagedPoolUsage;
    SIZE_T PagefileUsage;
    SIZE_T PeakPagefileUsage;
};
struct PROCESS_MEMORY_COUNTERS_EX : PROCESS_MEMORY_COUNTERS {
    SIZE_T PrivateUsage;
};
// `size` is sizeof either struct (PrivateUsage is filled for the larger).
// FALSE with ERROR_INVALID_PARAMETER for another process or a smaller size,
// ERROR_NOT_SUPPORTED when the counters cannot be read.
BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size);

// Always succeeds with FALSE in `wow64`.
BOOL IsWow64Process(HANDLE process, BOOL* wow64);

// Always APPMODEL_ERROR_NO_PACKAGE (and *length 0).
LONG GetCurrentPackageFamilyName(UINT* length, WCHAR* packageFamilyName);

BOOL IsDebuggerPresent();
// Sends the text to the debugger (see above); null does nothing.
void OutputDebugStringW(LPCWSTR text);

namespace winx {

// Replaces where debugger output goes; an empty function restores the
// default. Returns the previous sink (empty for the default).
using DebugOutputSink = std::function<void(std::u16string_view text)>;
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

}  // namespace winx
