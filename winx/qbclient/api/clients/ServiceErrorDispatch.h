#pragma once
// Hands the exception being handled to the connection's logger of its
// type, for callers that log a failed call and go on. Call it only inside
// a catch block.

#include "qbclient/api/clients/StoreClientBase.h"

namespace qbsync {

enum class ServiceErrorKind { User, NotFound, System, Protocol, Transport, Thrift, Other };

// The kind of the exception being handled; every Thrift kind is logged by
// `client`'s handler of that type, any other exception is left to the
// caller (Other).
ServiceErrorKind LogCurrentServiceError(CStoreClientBase& client);

}  // namespace qbsync
