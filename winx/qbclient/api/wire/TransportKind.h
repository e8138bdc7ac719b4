#pragma once
// The kinds of transport failures, as this system numbers them wherever a
// kind is shown or mapped. The Thrift runtime numbers its own kinds without
// ALREADY_OPEN, so a transport of ours throws COrbisTransportException,
// which carries our kind, and TransportKindOf maps the runtime's kinds of
// any other transport exception.

#include <thrift/transport/TTransportException.h>

#include <string>

enum class TransportKind : int {
    Unknown = 0,
    NotOpen = 1,
    AlreadyOpen = 2,
    TimedOut = 3,
    EndOfFile = 4,
    Interrupted = 5,
    BadArgs = 6,
    CorruptedData = 7,
    InternalError = 8,
};

class COrbisTransportException : public apache::thrift::transport::TTransportException {
public:
    COrbisTransportException(TransportKind kind, const std::string& message);

    TransportKind Kind() const { return m_kind; }

private:
    TransportKind m_kind;
};

// Our kind of any transport exception: the one a COrbisTransportException
// carries, else the runtime's kind renumbered (a client that went away counts
// as the end of the data).
TransportKind TransportKindOf(const apache::thrift::transport::TTransportException& failure);

// "UNKNOWN", "NOT_OPEN", "ALREADY_OPEN", "TIMED_OUT", "END_OF_FILE",
// "INTERRUPTED", "BAD_ARGS", "CORRUPTED_DATA", "INTERNAL_ERROR" for 0 to 8;
// "type: " and the number for any other kind.
std::string TransportExceptionKindName(int kind);

// "UNKNOWN", "INVALID_DATA", "NEGATIVE_SIZE", "SIZE_LIMIT", "BAD_VERSION",
// "NOT_IMPLEMENTED" for the protocol exception kinds 0 to 5; "type: " and the
// number for any other kind.
std::string ProtocolExceptionKindName(int kind);
