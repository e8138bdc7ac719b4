#include "qbclient/api/wire/TransportKind.h"

#include <array>

using apache::thrift::transport::TTransportException;

namespace {

// The runtime kind a transport exception of ours reports to code that only
// knows the runtime's numbering.
TTransportException::TTransportExceptionType RuntimeKind(TransportKind kind)
{
    switch (kind) {
    case TransportKind::NotOpen:
        return TTransportException::NOT_OPEN;
    case TransportKind::TimedOut:
        return TTransportException::TIMED_OUT;
    case TransportKind::EndOfFile:
        return TTransportException::END_OF_FILE;
    case TransportKind::Interrupted:
        return TTransportException::INTERRUPTED;
    case TransportKind::BadArgs:
        return TTransportException::BAD_ARGS;
    case TransportKind::CorruptedData:
        return TTransportException::CORRUPTED_DATA;
    case TransportKind::InternalError:
        return TTransportException::INTERNAL_ERROR;
    case TransportKind::Unknown:
    case TransportKind::AlreadyOpen:
        break;
    }
    return TTransportException::UNKNOWN;
}

std::string KindName(int kind, const char* const* names, int count)
{
    if (kind >= 0 && kind < count) {
        return names[kind];
    }
    return "type: " + std::to_string(kind);
}

}  // namespace

COrbisTransportException::COrbisTransportException(TransportKind kind, const std::string& message)
    : TTransportException(RuntimeKind(kind), message), m_kind(kind)
{
}

TransportKind TransportKindOf(const TTransportException& failure)
{
    if (const auto* ours = dynamic_cast<const COrbisTransportException*>(&failure)) {
        return ours->Kind();
    }
    switch (failure.getType()) {
    case TTransportException::NOT_OPEN:
        return TransportKind::NotOpen;
    case TTransportException::TIMED_OUT:
        return TransportKind::TimedOut;
    case TTransportException::END_OF_FILE:
    case TTransportException::CLIENT_DISCONNECT:
        return TransportKind::EndOfFile;
    case TTransportException::INTERRUPTED:
        return TransportKind::Interrupted;
    case TTransportException::BAD_ARGS:
        return TransportKind::BadArgs;
    case TTransportException::CORRUPTED_DATA:
        return TransportKind::CorruptedData;
    case TTransportException::INTERNAL_ERROR:
        return TransportKind::InternalError;
    case TTransportException::UNKNOWN:
        break;
    }
    return TransportKind::Unknown;
}

std::string TransportExceptionKindName(int kind)
{
    static constexpr std::array<const char*, 9> kNames = {
        "UNKNOWN", "NOT_OPEN", "ALREADY_OPEN", "TIMED_OUT", "END_OF_FILE",
        "INTERRUPTED", "BAD_ARGS", "CORRUPTED_DATA", "INTERNAL_ERROR",
    };
    return KindName(kind, kNames.data(), static_cast<int>(kNames.size()));
}

std::string ProtocolExceptionKindName(int kind)
{
    static constexpr std::array<const char*, 6> kNames = {
        "UNKNOWN", "INVALID_DATA", "NEGATIVE_SIZE", "SIZE_LIMIT", "BAD_VERSION", "NOT_IMPLEMENTED",
    };
    return KindName(kind, kNames.data(), static_cast<int>(kNames.size()));
}
