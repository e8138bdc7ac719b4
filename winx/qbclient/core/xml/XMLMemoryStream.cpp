#include "qbclient/core/xml/XMLMemoryStream.h"

#include <cstring>

CXMLMemoryStream::CXMLMemoryStream(const void* data, ULONGLONG size)
    : m_data(static_cast<const BYTE*>(data)), m_size(data ? size : 0)
{
}

CXMLMemoryStream::CXMLMemoryStream(std::unique_ptr<BYTE[]> data, ULONGLONG size)
    : m_owned(std::move(data)), m_data(m_owned.get()), m_size(m_data ? size : 0)
{
}

bool CXMLMemoryStream::Read(void* buffer, ULONGLONG size, ULONGLONG& read)
{
    read = 0;
    if (m_position >= m_size)
        return false;
    read = std::min(m_size - m_position, size);
    std::memcpy(buffer, m_data + m_position, static_cast<size_t>(read));
    m_position += read;
    return true;
}

bool CXMLMemoryStream::Seek(LONGLONG offset, SeekOrigin origin, ULONGLONG& position)
{
    LONGLONG base;
    switch (origin) {
    case kFromStart: base = 0; break;
    case kFromCurrent: base = static_cast<LONGLONG>(m_position); break;
    case kFromEnd: base = static_cast<LONGLONG>(m_size); break;
    default: return false;
    }
    // Positions are below 4 GiB, so the sum cannot overflow.
    if (offset > 0xFFFFFFFFLL || offset < -0xFFFFFFFFLL)
        return false;
    const LONGLONG target = base + offset;
    if (target < 0 || target >= 0xFFFFFFFFLL)
        return false;
    m_position = static_cast<ULONGLONG>(target);
    position = m_position;
    return true;
}
