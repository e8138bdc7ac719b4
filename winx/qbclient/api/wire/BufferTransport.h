#pragma once
// Orbis::TBufferTransport: a Thrift transport over a CBuffer, by which
// service structures are kept in blob attributes of the database and in
// memory: writes append to the buffer, reads take bytes from a read
// position that starts at 0. The buffer is not owned; a transport made on a
// const buffer only reads.
//
// It tells the bounded protocol how many bytes remain (IRemainingInput), so
// that stored bytes decode with every length and count checked against
// them.

#include "qbclient/api/wire/RemainingInput.h"

#include <thrift/transport/TVirtualTransport.h>

#include <cstdint>

class CBuffer;

namespace Orbis {

class TBufferTransport
    : public apache::thrift::transport::TVirtualTransport<TBufferTransport>,
      public IRemainingInput {
public:
    explicit TBufferTransport(CBuffer& buffer) : m_source(buffer), m_target(&buffer) {}
    explicit TBufferTransport(const CBuffer& buffer) : m_source(buffer), m_target(nullptr) {}

    bool isOpen() const override { return true; }
    // Up to `length` bytes from the read position; 0 at the end.
    uint32_t read(uint8_t* data, uint32_t length);
    // Appends; "Out of memory." (TTransportException) when the buffer
    // cannot grow, NOT_OPEN on a read-only transport.
    void write(const uint8_t* data, uint32_t length);
    // Completes a write: nothing is held back.
    void flush() override {}

    std::uint64_t RemainingInputBytes() const override;

private:
    const CBuffer& m_source;
    CBuffer* m_target;
    std::uint32_t m_readPosition = 0;
};

}  // namespace Orbis
