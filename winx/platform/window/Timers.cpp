// The window core: window and thread timers.
#include "platform/window/WindowCore.h"

using namespace winx::detail;

// ---------------------------------------------------------------------------
// Timers

UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapse, TIMERPROC timerProc)
{
    elapse = ClampElapse(elapse);
    if (!window)
        return CurrentQueue()->SetTimer(nullptr, timerId, elapse, timerProc);
    const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    record->queue->SetTimer(window, timerId, elapse, timerProc);
    return timerId != 0 ? timerId : 1;
}

BOOL KillTimer(HWND window, UINT_PTR timerId)
{
    std::shared_ptr<CThreadQueue> queue;
    if (!window) {
        queue = CurrentQueue();
    } else if (const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window)) {
        queue = record->queue;
    } else {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return queue->KillTimer(window, timerId) ? TRUE : FALSE;
}

