#include "qbclient/app/base/ipc/QuillboxAppFinder.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/Paths.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Folders.h"
#include "platform/Shell.h"

namespace {

constexpr DWORD kMaxAppPath = 259;

}  // namespace

HWND FindListenerWindow()
{
    return FindWindowW(kListenerWindowClass, nullptr);
}

bool CQuillboxAppFinder::ReadAppPath(HKEY root, const char16_t* exeName, CString& path)
{
    CString keyName(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");
    keyName += exeName;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyName.GetString(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char16_t value[kMaxAppPath + 1] = {};
    DWORD type = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    const DWORD units = size / sizeof(char16_t);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || units == 0 || value[units - 1] != 0)
        return false;
    if (!FileExists(value))
        return false;
    path = value;
    return true;
}

bool CQuillboxAppFinder::FindExe(CString& path, const char16_t* exeName)
{
    CString name(exeName ? exeName : kMainProgramFileName);
    name.TrimLeft(u"\\/");
    CString beside = winx::GetModuleFolder();
    AppendPathComponent(beside, name.GetString());
    bool found = FileExists(beside.GetString());
    if (found)
        path = beside;
    else
        found = ReadAppPath(HKEY_CURRENT_USER, name.GetString(), path) ||
                ReadAppPath(HKEY_LOCAL_MACHINE, name.GetString(), path);
    if (found)
        QB_LOG_DEBUG(u"CQuillboxAppFinder::FindExe: %s", path.GetString());
    return found;
}

HWND CQuillboxAppFinder::ExecExe(const char16_t* path, const char16_t* parameters, int, DWORD timeLimitMs)
{
    CString program(path ? path : u"");
    if (program.IsEmpty() && !FindExe(program)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    QB_LOG_DEBUG(u"CQuillboxAppFinder::ExecExe: %s", program.GetString());
    std::vector<CString> arguments;
    if (parameters && *parameters)
        arguments.emplace_back(parameters);
    DWORD started = 0;
    if (!winx::StartProgram(program, arguments, &started)) {
        const DWORD error = GetLastError();
        QB_LOG_DEBUG(u"CQuillboxAppFinder::ExecExe: ShellExecuteEx() failed, error: %s",
                     winx::GetSystemErrorMessage(error).GetString());
        SetLastError(error);
        return nullptr;
    }
    const DWORD limit = timeLimitMs ? timeLimitMs : kDefaultLaunchWaitMs;
    for (DWORD waited = 0; waited < limit; waited += kLaunchPollMs) {
        if (HWND window = FindListenerWindow()) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            QB_LOG_DEBUG(u"CQuillboxAppFinder::ExecExe: hwnd=%08x pidWnd/New=%04x/%04x",
                         static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(window)), owner, started);
            SetLastError(owner == started ? 0 : kErrorOtherInstance);
            return window;
        }
        Sleep(kLaunchPollMs);
    }
    SetLastError(kErrorNotReady);
    return nullptr;
}
