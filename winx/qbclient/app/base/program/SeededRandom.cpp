#include "qbclient/app/base/program/SeededRandom.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <utility>

CSeededRandom::CSeededRandom() : CSeededRandom(GetTickCount() / 1000, GetCurrentThreadId()) {}

CSeededRandom::CSeededRandom(DWORD uptimeSeconds, DWORD threadId)
{
    std::array<BYTE, 256> key{};
    for (int k = 0; k < 4; ++k) {
        key[k] = static_cast<BYTE>(uptimeSeconds >> (8 * k));
        key[4 + k] = static_cast<BYTE>(threadId >> (8 * k));
    }
    for (unsigned k = 0; k < 256; ++k)
        m_table[k] = k;
    for (unsigned k = 0; k < 256; ++k) {
        m_j = (m_j + m_table[k] + key[k]) % 256;
        std::swap(m_table[k], m_table[m_j]);
    }
}

BYTE CSeededRandom::NextByte()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_i = (m_i + 1) % 256;
    m_j = (m_j + m_table[m_i]) % 256;
    std::swap(m_table[m_i], m_table[m_j]);
    return static_cast<BYTE>(m_table[(m_table[m_i] + m_table[m_j]) % 256]);
}
