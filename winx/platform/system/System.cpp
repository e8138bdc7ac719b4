#include "platform/System.h"

#include "platform/Error.h"
#include "platform/Unicode.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

// A version number's field: the digits at `text[pos]`, and `pos` after them.
DWORD ReadNumber(const char* text, std::size_t& pos)
{
    DWORD value = 0;
    while (text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + static_cast<DWORD>(text[pos] - '0');
        if (value > 0xFFFFFF)
            value = 0xFFFFFF;
        ++pos;
    }
    return value;
}

struct KernelVersion {
    DWORD major = 0;
    DWORD minor = 0;
    DWORD patch = 0;
};

KernelVersion RunningKernel()
{
    KernelVersion version;
    struct utsname names {};
    if (::uname(&names) != 0)
        return version;
    std::size_t pos = 0;
    version.major = ReadNumber(names.release, pos);
    if (names.release[pos] == '.') {
        ++pos;
        version.minor = ReadNumber(names.release, pos);
        if (names.release[pos] == '.') {
            ++pos;
            version.patch = ReadNumber(names.release, pos);
        }
    }
    return version;
}

BYTE ConditionOf(ULONGLONG mask, DWORD typeBit)
{
    int index = 0;
    while (typeBit > 1) {
        typeBit >>= 1;
        ++index;
    }
    return static_cast<BYTE>((mask >> (index * 3)) & 0x7);
}

// Whether `comparison` (<0, 0, >0: system against wanted) meets the condition.
bool Meets(int comparison, BYTE condition)
{
    switch (condition) {
    case VER_EQUAL:
        return comparison == 0;
    case VER_GREATER:
        return comparison > 0;
    case VER_GREATER_EQUAL:
        return comparison >= 0;
    case VER_LESS:
        return comparison < 0;
    case VER_LESS_EQUAL:
        return comparison <= 0;
    default:
        return false;
    }
}

int Compare(DWORD a, DWORD b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool TracerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stol(line.substr(10)) != 0;
    }
    return false;
}

struct DebugOutput {
    std::mutex lock;
    winx::DebugOutputSink sink;
};

DebugOutput& TheDebugOutput()
{
    static DebugOutput output;
    return output;
}

}  // namespace

BOOL GetVersionExW(OSVERSIONINFOEXW* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const KernelVersion kernel = RunningKernel();
    *info = OSVERSIONINFOEXW{};
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    info->dwMajorVersion = kernel.major;
    info->dwMinorVersion = kernel.minor;
    info->dwBuildNumber = kernel.patch;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->wProductType = VER_NT_WORKSTATION;
    return TRUE;
}

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition)
{
    for (int index = 0; index < 8; ++index) {
        if (typeMask & (1u << index)) {
            conditionMask &= ~(ULONGLONG{0x7} << (index * 3));
            conditionMask |= ULONGLONG{condition & 0x7u} << (index * 3);
        }
    }
    return conditionMask;
}

BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* wanted, DWORD typeMask, ULONGLONG conditionMask)
{
    if (!wanted || typeMask == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    OSVERSIONINFOEXW system{};
    system.dwOSVersionInfoSize = sizeof system;
    GetVersionExW(&system);

    bool ok = true;
    // The ordered fields, most significant first.
    const struct {
        DWORD bit;
        DWORD systemValue;
        DWORD wantedValue;
    } ordered[] = {
        {VER_MAJORVERSION, system.dwMajorVersion, wanted->dwMajorVersion},
        {VER_MINORVERSION, system.dwMinorVersion, wanted->dwMinorVersion},
        {VER_SERVICEPACKMAJOR, system.wServicePackMajor, wanted->wServicePackMajor},
        {VER_SERVICEPACKMINOR, system.wServicePackMinor, wanted->wServicePackMinor},
    };
    BYTE orderedCondition = 0;
    int comparison = 0;
    for (const auto& field : ordered) {
        if (!(typeMask & field.bit))
            continue;
        if (orderedCondition == 0)
            orderedCondition = ConditionOf(conditionMask, field.bit);
        if (comparison == 0)
            comparison = Compare(field.systemValue, field.wantedValue);
    }
    if (orderedCondition != 0)
        ok = Meets(comparison, orderedCondition);
    if (ok && (typeMask & VER_BUILDNUMBER))
        ok = Meets(Compare(system.dwBuildNumber, wanted->dwBuildNumber), ConditionOf(conditionMask, VER_BUILDNUMBER));
    if (ok && (typeMask & VER_PLATFORMID))
        ok = Meets(Compare(system.dwPlatformId, wanted->dwPlatformId), ConditionOf(conditionMask, VER_PLATFORMID));
    if (ok && (typeMask & VER_PRODUCT_TYPE))
        ok = Meets(Compare(system.wProductType, wanted->wProductType), ConditionOf(conditionMask, VER_PRODUCT_TYPE));
    if (!ok) {
        SetLastError(ERROR_OLD_WIN_VERSION);
        return FALSE;
    }
    return TRUE;
}

HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(~std::uintptr_t(0));
}

BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS* counters, DWORD size)
{
    if (process != GetCurrentProcess() || !counters || size < sizeof(PROCESS_MEMORY_COUNTERS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Sizes in kB, by field name.
    std::ifstream status("/proc/self/status");
    std::map<std::string, SIZE_T> kilobytes;
    for (std::string line; std::getline(status, line);) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && line.ends_with(" kB"))
            kilobytes[line.substr(0, colon)] = std::strtoull(line.c_str() + colon + 1, nullptr, 10);
    }
    if (!kilobytes.contains("VmRSS") || !kilobytes.contains("RssAnon")) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const SIZE_T privateBytes = (kilobytes["RssAnon"] + kilobytes["VmSwap"]) * 1024;
    std::memset(counters, 0, sizeof(PROCESS_MEMORY_COUNTERS));
    counters->cb = sizeof(PROCESS_MEMORY_COUNTERS);
    counters->WorkingSetSize = kilobytes["VmRSS"] * 1024;
    counters->PeakWorkingSetSize = kilobytes["VmHWM"] * 1024;
    counters->PagefileUsage = privateBytes;
    counters->PeakPagefileUsage = privateBytes;
    if (size >= sizeof(PROCESS_MEMORY_COUNTERS_EX)) {
        counters->cb = sizeof(PROCESS_MEMORY_COUNTERS_EX);
        static_cast<PROCESS_MEMORY_COUNTERS_EX*>(counters)->PrivateUsage = privateBytes;
    }
    return TRUE;
}

BOOL IsWow64Process(HANDLE, BOOL* wow64)
{
    if (!wow64) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *wow64 = FALSE;
    return TRUE;
}

LONG GetCurrentPackageFamilyName(UINT* length, WCHAR* packageFamilyName)
{
    if (length)
        *length = 0;
    if (packageFamilyName)
        *packageFamilyName = 0;
    return static_cast<LONG>(APPMODEL_ERROR_NO_PACKAGE);
}

BOOL IsDebuggerPresent()
{
    return TracerAttached() ? TRUE : FALSE;
}

void OutputDebugStringW(LPCWSTR text)
{
    if (!text)
        return;
    winx::DebugOutputSink sink;
    {
        DebugOutput& output = TheDebugOutput();
        std::lock_guard lock(output.lock);
        sink = output.sink;
    }
    if (sink) {
        sink(text);
        return;
    }
    if (TracerAttached()) {
        const std::string utf8 = winx::Utf16ToUtf8(text);
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
}

namespace winx {

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    DebugOutput& output = TheDebugOutput();
    std::lock_guard lock(output.lock);
    return std::exchange(output.sink, std::move(sink));
}

}  // namespace winx
