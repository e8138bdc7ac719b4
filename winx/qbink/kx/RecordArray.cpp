#include "qbink/kx/RecordArray.h"

#include "qbink/kx/Error.h"

#include <cstdlib>
#include <limits>

namespace kx {

RecordArray& RecordArray::operator=(RecordArray&& other) noexcept
{
    if (this != &other) {
        free();
        m_block = std::exchange(other.m_block, nullptr);
    }
    return *this;
}

bool RecordArray::create(int32_t elementSize, int32_t growthStep)
{
    free();
    if (elementSize <= 0 || growthStep < 0)
        return false;
    const int32_t step = growthStep == 0 ? 1 : growthStep;
    const int64_t bytes = int64_t(sizeof(Header)) + int64_t(step) * elementSize;
    if (bytes > std::numeric_limits<int32_t>::max()) {
        raiseOutOfMemory();
        return false;
    }
    m_block = static_cast<Header*>(std::malloc(static_cast<size_t>(bytes)));
    if (!m_block) {
        raiseOutOfMemory();
        return false;
    }
    *m_block = Header{elementSize, 0, growthStep, static_cast<int32_t>(bytes)};
    return true;
}

void RecordArray::free()
{
    std::free(m_block);
    m_block = nullptr;
}

int32_t RecordArray::capacityElements() const
{
    if (!m_block)
        return 0;
    return static_cast<int32_t>((m_block->capacity - int32_t(sizeof(Header))) / m_block->elementSize);
}

void RecordArray::setCount(int32_t n)
{
    if (m_block && n >= 0 && n < m_block->count)
        m_block->count = n;
}

bool RecordArray::Grow()
{
    const int32_t step = m_block->growthStep == 0 ? 1 : m_block->growthStep;
    const int64_t bytes = int64_t(m_block->capacity) + int64_t(step) * m_block->elementSize;
    if (bytes > std::numeric_limits<int32_t>::max()) {
        raiseOutOfMemory();
        return false;
    }
    auto* grown = static_cast<Header*>(std::realloc(m_block, static_cast<size_t>(bytes)));
    if (!grown) {
        raiseOutOfMemory();
        return false;
    }
    m_block = grown;
    m_block->capacity = static_cast<int32_t>(bytes);
    return true;
}

int32_t RecordArray::append(const void* element)
{
    return m_block ? insert(element, m_block->count) : -1;
}

int32_t RecordArray::insert(const void* element, int32_t index)
{
    if (!m_block || index < 0 || index > m_block->count)
        return -1;
    if (m_block->count >= capacityElements() && !Grow())
        return -1;
    auto* bytes = static_cast<unsigned char*>(data());
    const size_t size = static_cast<size_t>(m_block->elementSize);
    std::memmove(bytes + (index + 1) * size, bytes + index * size, (m_block->count - index) * size);
    std::memcpy(bytes + index * size, element, size);
    ++m_block->count;
    return index;
}

void RecordArray::removeRange(int32_t index, int32_t n)
{
    if (!m_block || index < 0 || n <= 0 || index >= m_block->count || n > m_block->count - index)
        return;
    auto* bytes = static_cast<unsigned char*>(data());
    const size_t size = static_cast<size_t>(m_block->elementSize);
    std::memmove(bytes + index * size, bytes + (index + n) * size, (m_block->count - index - n) * size);
    m_block->count -= n;
}

}  // namespace kx
