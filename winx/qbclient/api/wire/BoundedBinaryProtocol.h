#pragma once
// The Thrift binary protocol of every Orbis exchange, with the bounds that
// outside input needs: each string length and container count is checked
// against the bytes that remain in the reply before anything is allocated,
// and nesting is limited by the runtime's recursion limit. A value that
// cannot fit fails with TProtocolException SIZE_LIMIT (NEGATIVE_SIZE for a
// negative length); nothing is read past it.
//
// The bytes that remain come from the transport: one that implements
// IRemainingInput, or a TMemoryBuffer; for any other transport the
// runtime's own message-size budget is the bound.
//
// Writing is the plain binary protocol: strict message headers; reading
// accepts both header forms.

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TVirtualProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstdint>
#include <memory>
#include <string>

class IRemainingInput;

class CBoundedBinaryProtocol
    : public apache::thrift::protocol::TVirtualProtocol<
          CBoundedBinaryProtocol, apache::thrift::protocol::TBinaryProtocolT<apache::thrift::transport::TTransport>> {
public:
    explicit CBoundedBinaryProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport);

    // The reads that allocate by a length or count taken from the input, and
    // those that take a type code or message kind from it (a code outside
    // the range of its type becomes one that every reader refuses).
    uint32_t readMessageBegin(std::string& name, apache::thrift::protocol::TMessageType& messageType,
                              int32_t& seqid);
    uint32_t readFieldBegin(std::string& name, apache::thrift::protocol::TType& fieldType, int16_t& fieldId);
    uint32_t readMapBegin(apache::thrift::protocol::TType& keyType, apache::thrift::protocol::TType& valType,
                          uint32_t& size);
    uint32_t readListBegin(apache::thrift::protocol::TType& elemType, uint32_t& size);
    uint32_t readSetBegin(apache::thrift::protocol::TType& elemType, uint32_t& size);
    uint32_t readString(std::string& text);
    uint32_t readBinary(std::string& bytes);

    // The fewest bytes one value of `type` takes on the wire; 1 for a type
    // code that is none of the protocol's, so that no count of them is free.
    static uint64_t MinimumWireSize(apache::thrift::protocol::TType type);

protected:
    // Called by the runtime's list, set and map headers before it returns
    // their counts.
    void checkReadBytesAvailable(apache::thrift::protocol::TSet& set) override;
    void checkReadBytesAvailable(apache::thrift::protocol::TList& list) override;
    void checkReadBytesAvailable(apache::thrift::protocol::TMap& map) override;

private:
    // Throws SIZE_LIMIT unless `bytes` more can still be read.
    void RequireRemaining(uint64_t bytes);
    uint32_t ReadStringBody(std::string& text, int32_t size);
    // A container count; NEGATIVE_SIZE when it is below 0.
    int32_t ReadCount(uint32_t& result);

    apache::thrift::transport::TTransport* m_transport;
    // The transport again, when it can tell the bytes that remain.
    const IRemainingInput* m_counted;
    const apache::thrift::transport::TMemoryBuffer* m_memory;
};
