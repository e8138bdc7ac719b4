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

#include "qbclient/api/ReplyCheckProtocol.h"
#include "qbclient/api/orbis/Errors_types.h"

#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/SyncAnalyticsLog.h"

#include "qbclient/core/Singleton.h"

#include "platform/String.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <memory>

namespace qbsync {

struct TimedCallNames {
    const char16_t* connectionClass;  // "CNoteStoreClient"
    const char16_t* serviceName;      // "NoteStore"
};

inline void EndExchange(const std::shared_ptr<apache::thrift::protocol::TProtocol>& protocol)
{
    if (auto* checked = dynamic_cast<CReplyCheckProtocol*>(protocol.get()))
        checked->ResetExchange();
}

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

    const auto report = [&](auto log) {
        EndExchange(protocol);
        if (CSyncAnalyticsLog* analytics = CSingletonT<CSyncAnalyticsLog>::Instance())
            log(*analytics, CString(names.serviceName), CString(method));
    };
    try {
        return call();
    } catch (const quillbox::orbis::OrbisNotFoundException& failure) {
        report([&](CSyncAnalyticsLog& log, const CString& s, const CString& m) {
            log.LogOrbisNotFoundException(s, m, failure);
        });
        throw;
    } catch (const quillbox::orbis::OrbisSystemException& failure) {
        report([&](CSyncAnalyticsLog& log, const CString& s, const CString& m) {
            log.LogOrbisSystemException(s, m, failure);
        });
        throw;
    } catch (const quillbox::orbis::OrbisUserException& failure) {
        report([&](CSyncAnalyticsLog& log, const CString& s, const CString& m) {
            log.LogOrbisUserException(s, m, failure);
        });
        throw;
    } catch (const apache::thrift::TApplicationException& failure) {
        report([&](CSyncAnalyticsLog& log, const CString& s, const CString& m) {
            log.LogTApplicationException(s, m, failure);
        });
        throw;
    } catch (const apache::thrift::protocol::TProtocolException& failure) {
        report([&](CSyncAnalyticsLog& log, const CString& s, const CString& m) {
            log.LogTProtocolException(s, m, failure);
        });
        throw;
    } catch (const apache::thrift::transport::TTransportException& failure) {
        report([&](CSyncAnalyticsLog& log, const CString& s, const CString& m) {
            log.LogTTransportException(s, m, failure);
        });
        throw;
    } catch (const apache::thrift::TException& failure) {
        report([&](CSyncAnalyticsLog& log, const CString& s, const CString& m) {
            log.LogTException(s, m, failure);
        });
        throw;
    } catch (...) {
        EndExchange(protocol);
        throw;
    }
}

}  // namespace qbsync
