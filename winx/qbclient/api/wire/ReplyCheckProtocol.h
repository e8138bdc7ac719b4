#pragma once
// The protocol that every Orbis service client is built on. It passes every
// call through to the protocol it wraps and adds the checks that keep replies
// in step with calls:
//
// - each call message written (kind call) queues its method name;
// - each reply message read takes the oldest queued name, and before any of
//   the reply's body is read: a reply whose kind is neither reply nor
//   exception is consumed to its end and fails with TApplicationException
//   INVALID_MESSAGE_TYPE; a reply whose name is not exactly the call's is
//   consumed to its end and fails with WRONG_METHOD_NAME (both without a
//   message). A reply of kind exception goes on to the client, which reads
//   and throws the application exception it carries.
//
// Since a failing reply is consumed whole, the replies of a batch (several
// calls sent in one request, then read in the order sent) stay readable
// after one of them failed. The first call written after replies were read
// starts a new exchange: names still queued then belong to replies that will
// never be read, and are dropped.

#include <thrift/protocol/TProtocolDecorator.h>

#include <deque>
#include <memory>
#include <string>

class CReplyCheckProtocol : public apache::thrift::protocol::TProtocolDecorator {
public:
    explicit CReplyCheckProtocol(std::shared_ptr<apache::thrift::protocol::TProtocol> inner);

    // Forgets the queued calls, for a connection that gives up on the
    // replies of an exchange (a request that could not be sent).
    void ResetExchange();

    size_t PendingReplies() const { return m_expected.size(); }

    uint32_t writeMessageBegin_virt(const std::string& name, const apache::thrift::protocol::TMessageType messageType,
                                    const int32_t seqid) override;
    uint32_t readMessageBegin_virt(std::string& name, apache::thrift::protocol::TMessageType& messageType,
                                   int32_t& seqid) override;

private:
    // Reads the rest of a reply that will not be used, then ends it.
    void DiscardReplyBody();

    std::deque<std::string> m_expected;
    bool m_readSinceLastCall = false;
};

// The protocol of an Orbis service client over `transport`: the reply checks
// above on the bounded binary protocol.
std::shared_ptr<apache::thrift::protocol::TProtocol> CreateOrbisClientProtocol(
    std::shared_ptr<apache::thrift::transport::TTransport> transport);
