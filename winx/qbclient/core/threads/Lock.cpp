#include "qbclient/core/threads/Lock.h"

#include "qbclient/core/threads/CriticalSectionLock.h"
#include "qbclient/core/diagnostics/Logger.h"

#include "qbcrashrep/QbCrashRep.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <cstdlib>

namespace {

constexpr const char16_t* kWritersMutex = u" writersMutex";
constexpr const char16_t* kReadersMutex = u" readersMutex";
constexpr const char16_t* kNoReadsEvent = u" noReadsEvent";

// Yields before it starts to sleep: an upgrade is usually over quickly.
constexpr int kYieldTries = 1000;
constexpr DWORD kSleepAfterYieldsMs = 10;

CString WaitResultName(DWORD result)
{
    switch (result) {
    case WAIT_ABANDONED:
        return u"WAIT_ABANDONED";
    case WAIT_TIMEOUT:
        return u"WAIT_TIMEOUT";
    case WAIT_FAILED:
        return u"WAIT_FAILED";
    default: {
        CString name;
        name.Format(u"WAIT_%04x", result);
        return name;
    }
    }
}

}  // namespace

CLock::CLock()
    : m_writersMutex(CreateMutexW(nullptr, FALSE, nullptr)),
      m_readersMutex(CreateMutexW(nullptr, FALSE, nullptr)),
      m_noReadsEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr))
{
}

CLock::~CLock() = default;

bool CLock::LockRead()
{
    const DWORD self = GetCurrentThreadId();
    {
        CCriticalSectionLock lock(m_tableSection);
        auto found = m_holds.find(self);
        if (found != m_holds.end()) {
            if (found->second.exclusive > 0)
                return false;
            if (found->second.shared > 0) {
                ++found->second.shared;
                return false;
            }
        }
    }

    if (m_upgradingThread.load() != self)
        WaitForWriters();
    // Readers pass the writers' mutex, so a waiting writer holds them off.
    Block(m_writersMutex.Get(), kWritersMutex);
    Block(m_readersMutex.Get(), kReadersMutex);
    if (m_readerCount++ == 0)
        ResetEvent(m_noReadsEvent.Get());
    ReleaseMutex(m_readersMutex.Get());
    ReleaseMutex(m_writersMutex.Get());

    AddHold(self, false);
    return true;
}

bool CLock::UnlockRead()
{
    const DWORD self = GetCurrentThreadId();
    {
        CCriticalSectionLock lock(m_tableSection);
        auto found = m_holds.find(self);
        if (found == m_holds.end() || found->second.exclusive > 0 || found->second.shared == 0)
            return false;
        if (--found->second.shared > 0)
            return false;
        m_holds.erase(found);
    }

    Block(m_readersMutex.Get(), kReadersMutex);
    if (--m_readerCount == 0)
        SetEvent(m_noReadsEvent.Get());
    ReleaseMutex(m_readersMutex.Get());
    return true;
}

bool CLock::LockWrite()
{
    const DWORD self = GetCurrentThreadId();
    DWORD sharedHolds = 0;
    {
        CCriticalSectionLock lock(m_tableSection);
        auto found = m_holds.find(self);
        if (found != m_holds.end()) {
            if (found->second.exclusive > 0) {
                ++found->second.exclusive;
                return false;
            }
            sharedHolds = found->second.shared;
        }
    }

    if (sharedHolds > 0) {
        // Upgrade: give the shared holds up, so that the wait for the readers
        // to leave does not wait for ourselves.
        ++m_pendingUpgrades;
        {
            CCriticalSectionLock lock(m_tableSection);
            m_holds.erase(self);
        }
        Block(m_readersMutex.Get(), kReadersMutex);
        if (--m_readerCount == 0)
            SetEvent(m_noReadsEvent.Get());
        ReleaseMutex(m_readersMutex.Get());
    } else {
        WaitForWriters();
    }

    Block(m_writersMutex.Get(), kWritersMutex);  // kept until the last UnlockWrite
    Block(m_noReadsEvent.Get(), kNoReadsEvent);
    ++m_writerDepth;
    if (sharedHolds > 0) {
        m_upgradingThread.store(self);
        m_savedSharedCount = static_cast<LONG>(sharedHolds);
    }

    AddHold(self, true);
    return true;
}

bool CLock::UnlockWrite()
{
    const DWORD self = GetCurrentThreadId();
    {
        CCriticalSectionLock lock(m_tableSection);
        auto found = m_holds.find(self);
        if (found != m_holds.end()) {
            if (found->second.exclusive > 0 && --found->second.exclusive > 0)
                return false;
            if (found->second.shared == 0)
                m_holds.erase(found);
        }
    }
    --m_writerDepth;

    if (m_upgradingThread.load() == self) {
        --m_pendingUpgrades;
        // Take the shared holds back while the writers' mutex is still ours
        // (it is re-entrant for its owner), so no writer gets in between.
        while (m_savedSharedCount > 0) {
            --m_savedSharedCount;
            LockRead();
        }
        m_upgradingThread.store(0);
        m_savedSharedCount = -1;
    }

    ReleaseMutex(m_writersMutex.Get());
    return true;
}

bool CLock::IsHeldBy(DWORD threadId, bool exclusive) const
{
    CCriticalSectionLock lock(m_tableSection);
    auto found = m_holds.find(threadId);
    if (found == m_holds.end())
        return false;
    return exclusive ? found->second.exclusive > 0 : found->second.shared > 0;
}

bool CLock::IsHeld(DWORD threadId) const
{
    CCriticalSectionLock lock(m_tableSection);
    return m_holds.count(threadId) != 0;
}

CString CLock::GetHoldersText() const
{
    CCriticalSectionLock lock(m_tableSection);
    CString text;
    for (const auto& [threadId, holds] : m_holds) {
        if (!text.IsEmpty())
            text += u", ";
        if (holds.exclusive > 0)
            text += u'*';
        text.AppendFormat(u"%04x", threadId);
    }
    return text;
}

void CLock::WaitForWriters() const
{
    for (int tries = 0; m_pendingUpgrades.load() > 0; ++tries)
        Sleep(tries < kYieldTries ? 0 : kSleepAfterYieldsMs);
}

void CLock::Block(HANDLE object, const char16_t* objectName) const
{
    const DWORD result = WaitForSingleObject(object, m_waitTimeout);
    if (result != WAIT_OBJECT_0)
        Fail(result, objectName);
}

void CLock::Fail(DWORD waitResult, const char16_t* objectName) const
{
    CString text;
    text.Format(u"CLock::Block: %s tid=%04x locked: %s", (WaitResultName(waitResult) + objectName).GetString(),
                GetCurrentThreadId(), GetHoldersText().GetString());
    qb::ProcessLogger().Error(u"%s\n", text.GetString());
    // The lock's state is unknown from here on: continuing could corrupt
    // what it guards. The report carries the text; the abort is the crash
    // the reporter turns into that report.
    QbCrashRepSetInfo(QBCRASHREP_INFO_FATAL_CONDITION, text);
    std::abort();
}

void CLock::AddHold(DWORD threadId, bool exclusive)
{
    CCriticalSectionLock lock(m_tableSection);
    Holds& holds = m_holds[threadId];
    if (exclusive)
        ++holds.exclusive;
    else
        ++holds.shared;
}
