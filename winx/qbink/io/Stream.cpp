#include "qbink/io/Stream.h"

#include "qbink/kx/Error.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace kx::io {

MemReader::MemReader(const void* start, size_t length)
    : m_start(static_cast<const unsigned char*>(start)), m_position(m_start), m_end(m_start ? m_start + length : nullptr)
{
}

bool MemReader::reset()
{
    if (!m_start)
        return false;
    m_start = m_position = m_end = nullptr;
    return true;
}

int32_t MemReader::read(void* buffer, int32_t count)
{
    if (!m_start || count < 0)
        return -1;
    const size_t n = std::min(static_cast<size_t>(count), static_cast<size_t>(m_end - m_position));
    if (n)
        std::memcpy(buffer, m_position, n);
    m_position += n;
    return static_cast<int32_t>(n);
}

int32_t MemReader::write(const void*, int32_t)
{
    raiseIn(kIoFacility, 2, "cannot write to a read-only buffer");
    return -1;
}

bool MemFile::reset()
{
    m_bytes.clear();
    m_position = 0;
    return true;
}

int32_t MemFile::read(void* buffer, int32_t count)
{
    if (count < 0)
        return -1;
    const size_t n = std::min(static_cast<size_t>(count), m_bytes.size() - std::min(m_position, m_bytes.size()));
    if (n)
        std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return static_cast<int32_t>(n);
}

int32_t MemFile::write(const void* buffer, int32_t count)
{
    if (count < 0)
        return -1;
    const size_t n = static_cast<size_t>(count);
    try {
        if (m_bytes.size() < m_position + n)
            m_bytes.resize(m_position + n);
    } catch (const std::bad_alloc&) {
        raiseOutOfMemory();
        return -1;
    } catch (const std::length_error&) {
        raiseOutOfMemory();
        return -1;
    }
    if (n)
        std::memcpy(m_bytes.data() + m_position, buffer, n);
    m_position += n;
    return count;
}

}  // namespace kx::io
