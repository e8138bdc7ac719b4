#pragma once
// Service structures in the service's own binary encoding (the Thrift binary
// protocol) in a byte buffer. A writer appends the encoding to the buffer; a
// reader decodes it through the bounded protocol, so that stored bytes are
// never trusted for a length or count they do not hold. Neither throws: a
// failure is false (a writer's buffer then holds what was written before
// it; a reader's structure the fields read before it).
//
// Header-only over the transport and protocol that go with the generated
// types, so that the note database below the service API can use it.

#include "qbclient/api/wire/BoundedBinaryProtocol.h"
#include "qbclient/api/wire/BufferTransport.h"

#include "qbclient/core/buffers/Buffer.h"

#include <memory>

namespace qbsync {

template <class Struct>
bool WriteStructToBuffer(const Struct& value, CBuffer& buffer)
{
    try {
        auto transport = std::make_shared<Orbis::TBufferTransport>(buffer);
        CBoundedBinaryProtocol protocol(transport);
        value.write(&protocol);
        transport->flush();
        return true;
    } catch (...) {
        return false;
    }
}

template <class Struct>
bool ReadStructFromBuffer(Struct& value, const CBuffer& buffer)
{
    try {
        auto transport = std::make_shared<Orbis::TBufferTransport>(buffer);
        CBoundedBinaryProtocol protocol(transport);
        value.read(&protocol);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace qbsync
