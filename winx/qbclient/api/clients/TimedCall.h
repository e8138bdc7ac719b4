#pragma once
// The shape every service call wrapper shares: time the call with the
// connection's profile, report a Thrift exception of the call (with the
// service and method names) to the sync analytics log, pass every exception
// on unchanged, and print the profile line when the call ends, however it
// ends (after the report when it failed). No retry, no translation.
//
// A failed call also ends the protocol's exchange: the reply names still
// queued for calls whose replies will never be read are dropped, so the
// next call on the connection reads its own reply.

#include "qbclient/sync/base/BlockProfile.h"

#include "platform/String.h"

#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocol.h>

#include <memory>

namespace qbsync {

struct TimedCallNames {
    const char16_t* connectionClass;  // "CNoteStoreClient"
    const char16_t* serviceName;      // "NoteStore"
};

// Ends the protocol's exchange after a failed call (a no-op on a protocol
// without reply checks).
void EndExchange(const std::shared_ptr<apache::thrift::protocol::TProtocol>& protocol);

// Inside a catch clause of a TException: ends the exchange and reports the
// exception being handled to the sync analytics log under its type, with the
// service and method names.
void ReportCaughtCallFailure(const TimedCallNames& names, const char16_t* method,
                             const std::shared_ptr<apache::thrift::protocol::TProtocol>& protocol);

// Runs `call` as the wrapper `wrapper` of the connection, reporting the
// service method `method`.
template <class Call>
decltype(auto) TimedServiceCall(CBlockProfile& profile, const TimedCallNames& names, const char16_t* wrapper,
                                const char16_t* method,
                                const std::shared_ptr<apache::thrift::protocol::TProtocol>& protocol, Call&& call)
{
    CString label;
    label.Format(u"%s::%s: executed in ", names.connectionClass, wrapper);
    profile.Start(label, u"\n");
    CBlockProfilePrinter printer(profile);

    try {
        return call();
    } catch (const apache::thrift::TException&) {
        ReportCaughtCallFailure(names, method, protocol);
        throw;
    } catch (...) {
        EndExchange(protocol);
        throw;
    }
}

}  // namespace qbsync
