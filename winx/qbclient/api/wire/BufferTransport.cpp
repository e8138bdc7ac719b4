#include "qbclient/api/wire/BufferTransport.h"

#include "qbclient/core/buffers/Buffer.h"

#include <thrift/transport/TTransportException.h>

#include <algorithm>
#include <cstring>

namespace Orbis {

using apache::thrift::transport::TTransportException;

uint32_t TBufferTransport::read(uint8_t* data, uint32_t length)
{
    const auto count = static_cast<uint32_t>(std::min<std::uint64_t>(length, RemainingInputBytes()));
    if (count != 0) {
        std::memcpy(data, m_source.GetData() + m_readPosition, count);
        m_readPosition += count;
    }
    return count;
}

void TBufferTransport::write(const uint8_t* data, uint32_t length)
{
    if (!m_target)
        throw TTransportException(TTransportException::NOT_OPEN, "The buffer is read only.");
    if (!m_target->Append(data, length))
        throw TTransportException(TTransportException::UNKNOWN, "Out of memory.");
}

std::uint64_t TBufferTransport::RemainingInputBytes() const
{
    return m_source.GetSize() > m_readPosition ? m_source.GetSize() - m_readPosition : 0;
}

}  // namespace Orbis
