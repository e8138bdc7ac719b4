#include "qbclient/api/wire/ReplyCheckProtocol.h"

#include "qbclient/api/wire/BoundedBinaryProtocol.h"

#include <thrift/TApplicationException.h>

using apache::thrift::TApplicationException;
using apache::thrift::protocol::T_CALL;
using apache::thrift::protocol::T_EXCEPTION;
using apache::thrift::protocol::T_REPLY;
using apache::thrift::protocol::T_STRUCT;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocol;

CReplyCheckProtocol::CReplyCheckProtocol(std::shared_ptr<TProtocol> inner)
    : TProtocolDecorator(std::move(inner))
{
}

void CReplyCheckProtocol::ResetExchange()
{
    m_expected.clear();
    m_readSinceLastCall = false;
}

uint32_t CReplyCheckProtocol::writeMessageBegin_virt(const std::string& name, const TMessageType messageType,
                                                     const int32_t seqid)
{
    if (messageType == T_CALL) {
        if (m_readSinceLastCall) {
            ResetExchange();
        }
        m_expected.push_back(name);
    }
    return TProtocolDecorator::writeMessageBegin_virt(name, messageType, seqid);
}

void CReplyCheckProtocol::DiscardReplyBody()
{
    skip(T_STRUCT);
    readMessageEnd();
    getTransport()->readEnd();
}

uint32_t CReplyCheckProtocol::readMessageBegin_virt(std::string& name, TMessageType& messageType, int32_t& seqid)
{
    m_readSinceLastCall = true;
    if (m_expected.empty()) {
        // Not the reply to a call of ours: nothing to check.
        return TProtocolDecorator::readMessageBegin_virt(name, messageType, seqid);
    }
    // The reply's place is used up even when its header cannot be read.
    const std::string expected = std::move(m_expected.front());
    m_expected.pop_front();
    const uint32_t result = TProtocolDecorator::readMessageBegin_virt(name, messageType, seqid);
    if (messageType == T_EXCEPTION) {
        return result;
    }
    if (messageType != T_REPLY) {
        DiscardReplyBody();
        throw TApplicationException(TApplicationException::INVALID_MESSAGE_TYPE);
    }
    if (name != expected) {
        DiscardReplyBody();
        throw TApplicationException(TApplicationException::WRONG_METHOD_NAME);
    }
    return result;
}

std::shared_ptr<TProtocol> CreateOrbisClientProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport)
{
    return std::make_shared<CReplyCheckProtocol>(std::make_shared<CBoundedBinaryProtocol>(std::move(transport)));
}
