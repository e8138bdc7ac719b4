#pragma once
// The messaging lock: one mutex of the whole process that keeps the
// messaging phase of a sync run, the zodo zaza's own messaging sync and the
// receipt of messaging push notifications from working at the same time.
// It is created on first use and owned by the thread that waited for it.

#include "platform/Types.h"

namespace qbsync {

class CMessagingLockHold {
public:
    static constexpr DWORD kWaitMs = 60000;

    // Waits for the lock up to `timeoutMs`, measured on the program's clock
    // (the wait itself is made of short slices, so that a test clock
    // decides when it ends).
    explicit CMessagingLockHold(DWORD timeoutMs = kWaitMs);
    // Releases the lock when it was obtained.
    ~CMessagingLockHold();
    CMessagingLockHold(const CMessagingLockHold&) = delete;
    CMessagingLockHold& operator=(const CMessagingLockHold&) = delete;

    bool IsHeld() const { return m_held; }

private:
    bool m_held = false;
};

}  // namespace qbsync
