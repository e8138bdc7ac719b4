#include "qbclient/sync/messaging/MessagingLock.h"

#include "platform/Clock.h"
#include "platform/Handle.h"
#include "platform/Sync.h"

namespace qbsync {

namespace {

constexpr DWORD kSliceMs = 50;

HANDLE MessagingMutex()
{
    static const winx::CHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    return mutex.Get();
}

}  // namespace

CMessagingLockHold::CMessagingLockHold(DWORD timeoutMs)
{
    const HANDLE mutex = MessagingMutex();
    if (!mutex)
        return;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const DWORD result = WaitForSingleObject(mutex, 0);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
            m_held = true;
            return;
        }
        if (GetTickCount64() - start >= timeoutMs)
            return;
        Sleep(kSliceMs);
    }
}

CMessagingLockHold::~CMessagingLockHold()
{
    if (m_held)
        ReleaseMutex(MessagingMutex());
}

}  // namespace qbsync
