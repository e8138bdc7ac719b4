#include "qbclient/telemetry/editors/AutoUpdateTaskRunner.h"

void CAutoUpdateTaskRunner::Post(DWORD word)
{
    {
        std::lock_guard<std::mutex> lock(m_requestLock);
        m_apply = (m_apply || ((word >> 16) & 0xFF)) ? 1 : 0;
        m_check = (m_check || ((word >> 8) & 0xFF)) ? 1 : 0;
        // Only a word that asks to apply carries a value: a plain check posted
        // after it must not turn the pending value off.
        if ((word >> 16) & 0xFF)
            m_value = static_cast<BYTE>(word & 0xFF);
    }
    std::lock_guard<std::mutex> lock(m_wakeLock);
    m_wake = true;
    m_wakeCondition.notify_all();
}

CAutoUpdateTaskRunner::Request CAutoUpdateTaskRunner::Take()
{
    std::lock_guard<std::mutex> lock(m_requestLock);
    Request request{m_value, m_check != 0, m_apply != 0};
    m_value = m_check = m_apply = 0;
    return request;
}

void CAutoUpdateTaskRunner::WaitForWake()
{
    std::unique_lock<std::mutex> lock(m_wakeLock);
    m_wakeCondition.wait(lock, [this] { return m_wake; });
    m_wake = false;
}

void CAutoUpdateTaskRunner::Shutdown()
{
    m_running = false;
    std::lock_guard<std::mutex> lock(m_wakeLock);
    m_wake = true;
    m_wakeCondition.notify_all();
}
