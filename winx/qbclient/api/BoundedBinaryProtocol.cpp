#include "qbclient/api/BoundedBinaryProtocol.h"

#include "qbclient/api/RemainingInput.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>

#include <limits>

using apache::thrift::protocol::TList;
using apache::thrift::protocol::TMap;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TSet;
using apache::thrift::protocol::TType;
using apache::thrift::transport::TMemoryBuffer;
using apache::thrift::transport::TTransport;

namespace {

// The header word of a strict message: version in the high half, kind in
// the low byte.
constexpr uint32_t kVersionMask = 0xffff0000;
constexpr uint32_t kVersion1 = 0x80010000;

// A header's count; the runtime has already refused negative ones.
uint64_t Count(int size)
{
    return static_cast<uint32_t>(size);
}

}  // namespace

CBoundedBinaryProtocol::CBoundedBinaryProtocol(std::shared_ptr<TTransport> transport)
    : TVirtualProtocol(transport), m_transport(transport.get())
{
}

uint64_t CBoundedBinaryProtocol::MinimumWireSize(TType type)
{
    using namespace apache::thrift::protocol;
    switch (type) {
    case T_BOOL:
    case T_BYTE:
        return 1;
    case T_I16:
        return 2;
    case T_I32:
        return 4;
    case T_I64:
    case T_DOUBLE:
        return 8;
    case T_STRING:
        return 4;       // the length
    case T_STRUCT:
        return 1;       // the stop marker
    case T_MAP:
        return 6;       // key type, value type, count
    case T_SET:
    case T_LIST:
        return 5;       // element type, count
    default:
        return 1;
    }
}

void CBoundedBinaryProtocol::RequireRemaining(uint64_t bytes)
{
    if (bytes == 0) {
        return;
    }
    if (const auto* counted = dynamic_cast<const IRemainingInput*>(m_transport)) {
        if (bytes > counted->RemainingInputBytes()) {
            throw TProtocolException(TProtocolException::SIZE_LIMIT, "length exceeds the rest of the reply");
        }
        return;
    }
    if (const auto* memory = dynamic_cast<const TMemoryBuffer*>(m_transport)) {
        if (bytes > memory->available_read()) {
            throw TProtocolException(TProtocolException::SIZE_LIMIT, "length exceeds the rest of the reply");
        }
        return;
    }
    // No exact count: the runtime's budget for one message is the bound.
    if (bytes > static_cast<uint64_t>(std::numeric_limits<long>::max())) {
        throw TProtocolException(TProtocolException::SIZE_LIMIT, "length exceeds the message size limit");
    }
    try {
        m_transport->checkReadBytesAvailable(static_cast<long>(bytes));
    } catch (const apache::thrift::transport::TTransportException&) {
        throw TProtocolException(TProtocolException::SIZE_LIMIT, "length exceeds the message size limit");
    }
}

void CBoundedBinaryProtocol::checkReadBytesAvailable(TSet& set)
{
    RequireRemaining(Count(set.size_) * MinimumWireSize(set.elemType_));
}

void CBoundedBinaryProtocol::checkReadBytesAvailable(TList& list)
{
    RequireRemaining(Count(list.size_) * MinimumWireSize(list.elemType_));
}

void CBoundedBinaryProtocol::checkReadBytesAvailable(TMap& map)
{
    RequireRemaining(Count(map.size_) * (MinimumWireSize(map.keyType_) + MinimumWireSize(map.valueType_)));
}

uint32_t CBoundedBinaryProtocol::ReadStringBody(std::string& text, int32_t size)
{
    if (size < 0) {
        throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
    }
    RequireRemaining(static_cast<uint64_t>(size));
    if (size == 0) {
        text.clear();
        return 0;
    }
    text.resize(static_cast<size_t>(size));
    m_transport->readAll(reinterpret_cast<uint8_t*>(text.data()), static_cast<uint32_t>(size));
    return static_cast<uint32_t>(size);
}

uint32_t CBoundedBinaryProtocol::readString(std::string& text)
{
    int32_t size = 0;
    const uint32_t header = readI32(size);
    return header + ReadStringBody(text, size);
}

uint32_t CBoundedBinaryProtocol::readBinary(std::string& bytes)
{
    return readString(bytes);
}

uint32_t CBoundedBinaryProtocol::readMessageBegin(std::string& name, TMessageType& messageType, int32_t& seqid)
{
    int32_t word = 0;
    uint32_t result = readI32(word);
    if (word < 0) {
        if ((static_cast<uint32_t>(word) & kVersionMask) != kVersion1) {
            throw TProtocolException(TProtocolException::BAD_VERSION, "Bad version identifier");
        }
        messageType = static_cast<TMessageType>(static_cast<uint32_t>(word) & 0xff);
        result += readString(name);
        result += readI32(seqid);
    } else {
        // The old header form: the word is the length of the name.
        int8_t type = 0;
        result += ReadStringBody(name, word);
        result += readByte(type);
        messageType = static_cast<TMessageType>(type);
        result += readI32(seqid);
    }
    return result;
}
