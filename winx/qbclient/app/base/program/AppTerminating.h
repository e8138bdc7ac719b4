#pragma once
// CAppTerminating: the process-wide signal to shut down. Worker loops and
// idle handlers test it with a zero time-out and stop or skip work once it
// is set.

#include "platform/Handle.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <atomic>

class CAppTerminating {
public:
    // A manual-reset, unnamed event, not set.
    CAppTerminating();
    ~CAppTerminating();
    CAppTerminating(const CAppTerminating&) = delete;
    CAppTerminating& operator=(const CAppTerminating&) = delete;

    // The application starts to shut down.
    void Set();
    // The session of the user ends: the flag and the event are set.
    void SetSessionEnding();

    bool IsSet() const { return WaitForSingleObject(m_event.Get(), 0) == WAIT_OBJECT_0; }
    bool IsSessionEnding() const { return m_sessionEnding.load() != 0; }
    // For waits that also end when the application terminates.
    HANDLE GetEvent() const { return m_event.Get(); }

private:
    winx::CHandle m_event;
    std::atomic<BYTE> m_sessionEnding{0};
};
