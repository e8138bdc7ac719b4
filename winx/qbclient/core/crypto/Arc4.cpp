#include "qbclient/core/crypto/Arc4.h"

#include <utility>

CArc4::CArc4(const BYTE* key, std::size_t length)
{
    for (std::size_t k = 0; k < m_state.size(); ++k)
        m_state[k] = static_cast<BYTE>(k);
    BYTE j = 0;
    for (std::size_t k = 0; k < m_state.size(); ++k) {
        j = static_cast<BYTE>(j + m_state[k] + (length ? key[k % length] : 0));
        std::swap(m_state[k], m_state[j]);
    }
}

BYTE CArc4::NextByte()
{
    m_i = static_cast<BYTE>(m_i + 1);
    m_j = static_cast<BYTE>(m_j + m_state[m_i]);
    std::swap(m_state[m_i], m_state[m_j]);
    return m_state[static_cast<BYTE>(m_state[m_i] + m_state[m_j])];
}

DWORD CArc4::NextDword()
{
    DWORD value = 0;
    for (int k = 0; k < 4; ++k)
        value = value << 8 | NextByte();
    return value;
}
