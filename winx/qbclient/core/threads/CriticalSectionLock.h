#pragma once
// Holds a critical section from construction to the end of the scope, on
// every way out of it.

#include "platform/Sync.h"

class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(LPCRITICAL_SECTION section) : m_section(section) { EnterCriticalSection(m_section); }
    explicit CCriticalSectionLock(CCriticalSection& section) : CCriticalSectionLock(section.Get()) {}
    ~CCriticalSectionLock() { LeaveCriticalSection(m_section); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    LPCRITICAL_SECTION m_section;
};
