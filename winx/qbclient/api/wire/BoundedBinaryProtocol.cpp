#include "qbclient/api/wire/BoundedBinaryProtocol.h"

#include "qbclient/api/wire/RemainingInput.h"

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

// A message kind as read. The kind type only holds 0 to 7; any other number
// becomes 0, which is no kind at all and is refused like one.
TMessageType MessageKind(int value)
{
    return static_cast<TMessageType>(value >= 0 && value <= 7 ? value : 0);
}

// A type code as read. The type holds 0 to 31 only; a byte outside becomes
// T_VOID, which no field, element or skip accepts.
TType TypeCode(int8_t value)
{
    return static_cast<TType>(value >= 0 && value <= 31 ? int{value} : int{apache::thrift::protocol::T_VOID});
}

// A header's count; negative ones are refused before this.
uint64_t Count(int size)
{
    return static_cast<uint32_t>(size);
}

}  // namespace

CBoundedBinaryProtocol::CBoundedBinaryProtocol(std::shared_ptr<TTransport> transport)
    : TVirtualProtocol(transport),
      m_transport(transport.get()),
      m_counted(dynamic_cast<const IRemainingInput*>(m_transport)),
      m_memory(dynamic_cast<const TMemoryBuffer*>(m_transport))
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
    if (m_counted) {
        if (bytes > m_counted->RemainingInputBytes()) {
            throw TProtocolException(TProtocolException::SIZE_LIMIT, "length exceeds the rest of the reply");
        }
        return;
    }
    if (m_memory) {
        if (bytes > m_memory->available_read()) {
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

uint32_t CBoundedBinaryProtocol::readFieldBegin(std::string& /*name*/, TType& fieldType, int16_t& fieldId)
{
    int8_t type = 0;
    uint32_t result = readByte(type);
    fieldType = TypeCode(type);
    if (fieldType == apache::thrift::protocol::T_STOP) {
        fieldId = 0;
        return result;
    }
    result += readI16(fieldId);
    return result;
}

int32_t CBoundedBinaryProtocol::ReadCount(uint32_t& result)
{
    int32_t count = 0;
    result += readI32(count);
    if (count < 0) {
        throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
    }
    return count;
}

uint32_t CBoundedBinaryProtocol::readMapBegin(TType& keyType, TType& valType, uint32_t& size)
{
    int8_t key = 0, value = 0;
    uint32_t result = readByte(key);
    result += readByte(value);
    keyType = TypeCode(key);
    valType = TypeCode(value);
    TMap map(keyType, valType, ReadCount(result));
    checkReadBytesAvailable(map);
    size = static_cast<uint32_t>(map.size_);
    return result;
}

uint32_t CBoundedBinaryProtocol::readListBegin(TType& elemType, uint32_t& size)
{
    int8_t element = 0;
    uint32_t result = readByte(element);
    elemType = TypeCode(element);
    TList list(elemType, ReadCount(result));
    checkReadBytesAvailable(list);
    size = static_cast<uint32_t>(list.size_);
    return result;
}

uint32_t CBoundedBinaryProtocol::readSetBegin(TType& elemType, uint32_t& size)
{
    int8_t element = 0;
    uint32_t result = readByte(element);
    elemType = TypeCode(element);
    TSet set(elemType, ReadCount(result));
    checkReadBytesAvailable(set);
    size = static_cast<uint32_t>(set.size_);
    return result;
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
        messageType = MessageKind(static_cast<int>(static_cast<uint32_t>(word) & 0xff));
        result += readString(name);
        result += readI32(seqid);
    } else {
        // The old header form: the word is the length of the name.
        int8_t type = 0;
        result += ReadStringBody(name, word);
        result += readByte(type);
        messageType = MessageKind(type);
        result += readI32(seqid);
    }
    return result;
}
