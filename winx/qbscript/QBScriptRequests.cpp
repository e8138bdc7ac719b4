// The requests the tool sends a running main program: finding or starting
// it, the readiness check, bringing it to the front, and a copy-data
// request with its time-out.

#include "qbscript/QBScript.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/app/base/ipc/QuillboxAppFinder.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Window.h"

namespace {

constexpr UINT kSendTimeoutMs = 3000;
constexpr DWORD kReadyRetryMs = 1000;
constexpr int kReadyChecks = 4;

constexpr const char16_t* kNotLocated = u"Could not locate Quillbox application. Please re-install and try again.";
constexpr const char16_t* kNotReady = u"Quillbox is not ready. Please open the database and try again.";
constexpr const char16_t* kNotResponding =
    u"Quillbox is not responding. Please close any open dialogs and try again.";

}  // namespace

HWND CQBScript::CheckQuillboxReady()
{
    HWND window = FindListenerWindow();
    if (!window)
        window = CQuillboxAppFinder::ExecExe(nullptr, nullptr, SW_SHOWNORMAL, 0);
    if (!window) {
        const DWORD error = GetLastError();
        ReportError(error == ERROR_FILE_NOT_FOUND                     ? kNotLocated
                    : error == CQuillboxAppFinder::kErrorNotReady ? kNotReady
                                                                  : kNotResponding);
        return nullptr;
    }
    DWORD_PTR answer = 0;
    LRESULT sent = SendMessageTimeoutW(window, QBM_CHECKLISTENER, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer);
    for (int check = 1; check < kReadyChecks && sent && !answer; ++check) {
        Sleep(kReadyRetryMs);
        sent = SendMessageTimeoutW(window, QBM_CHECKLISTENER, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer);
        qbsync::SyncLogDebug(u"CQBScript::CheckQuillboxReady: lRes=%u dwRet=%u error: %s\n",
                             static_cast<unsigned>(sent), static_cast<unsigned>(answer),
                             winx::GetSystemErrorMessage(GetLastError()).GetString());
    }
    if (sent && answer)
        return window;
    ReportError(kNotReady);
    return nullptr;
}

bool CQBScript::ShowQuillbox(HWND window, WPARAM wParam)
{
    // The window system here lets any program's window come to the front,
    // so there is no foreground right to hand over first.
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(window, QBM_SHOWQUILLBOX, wParam, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer) &&
           answer != 0;
}

bool CQBScript::SendRequest(UINT request, const std::string& payload)
{
    HWND window = CheckQuillboxReady();
    if (!window)
        return false;
    ShowQuillbox(window, 0);
    COPYDATASTRUCT data{};
    data.dwData = request;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<char*>(payload.data());
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                             kSendTimeoutMs, &answer)) {
        ReportError(kNotResponding);
        return false;
    }
    return true;
}
