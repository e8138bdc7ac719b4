#include "qbclient/store/notedb/BaseChangeReporter.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"

#include "qbclient/core/diagnostics/Logger.h"

bool CBaseChangeReporter::SendBaseChangeReport(const BYTE* payload, UINT size)
{
    if (!payload || size == 0)
        return false;
    const HWND listener = FindWindowW(kListenerWindowClass, nullptr);
    if (!listener)
        return false;
    COPYDATASTRUCT data{QBCD_REPORTBASECHANGES, size, const_cast<BYTE*>(payload)};
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(listener, WM_COPYDATA, reinterpret_cast<WPARAM>(m_senderWindow),
                             reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer)) {
        const DWORD error = GetLastError();
        QB_LOG_DEBUG(u"CBaseChangeReporter::SendBaseChangeReport: hwnd=%08x error=%u",
                     static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(listener)), error);
        return false;
    }
    return true;
}
