#pragma once
// Where the timed service calls report the exceptions of their calls: the
// one process-wide CSyncAnalyticsLog forwards each report to the callback
// that the telemetry side registers, and does nothing while none is.
//
// Reports carry the exception object itself; the receiver takes only what
// it may send (an Orbis exception's fields such as contacts or permits are
// not texts to forward, ExceptionText in OrbisExceptions.h).

#include "platform/String.h"

#include <atomic>

namespace apache::thrift {
class TException;
class TApplicationException;
namespace protocol {
class TProtocolException;
}
namespace transport {
class TTransportException;
}
}  // namespace apache::thrift

namespace quillbox::orbis {
class OrbisUserException;
class OrbisSystemException;
class OrbisNotFoundException;
}  // namespace quillbox::orbis

namespace qbsync {

class ISyncAnalyticsLogCallback {
public:
    virtual void OnTTransportException(const CString& service, const CString& method,
                                       const apache::thrift::transport::TTransportException& failure) = 0;
    virtual void OnTProtocolException(const CString& service, const CString& method,
                                      const apache::thrift::protocol::TProtocolException& failure) = 0;
    virtual void OnTApplicationException(const CString& service, const CString& method,
                                         const apache::thrift::TApplicationException& failure) = 0;
    virtual void OnOrbisUserException(const CString& service, const CString& method,
                                      const quillbox::orbis::OrbisUserException& failure) = 0;
    virtual void OnOrbisSystemException(const CString& service, const CString& method,
                                        const quillbox::orbis::OrbisSystemException& failure) = 0;
    virtual void OnOrbisNotFoundException(const CString& service, const CString& method,
                                          const quillbox::orbis::OrbisNotFoundException& failure) = 0;
    virtual void OnTException(const CString& service, const CString& method,
                              const apache::thrift::TException& failure) = 0;

protected:
    ~ISyncAnalyticsLogCallback() = default;
};

class CSyncAnalyticsLog {
public:
    // Created through CSingletonT<CSyncAnalyticsLog>::Instance(), with no
    // callback.
    CSyncAnalyticsLog() = default;

    // Registers the receiver (null removes it). Not owned.
    void SetCallback(ISyncAnalyticsLogCallback* callback) { m_callback.store(callback); }

    void LogOrbisNotFoundException(const CString& service, const CString& method,
                                   const quillbox::orbis::OrbisNotFoundException& failure);
    void LogOrbisSystemException(const CString& service, const CString& method,
                                 const quillbox::orbis::OrbisSystemException& failure);
    void LogOrbisUserException(const CString& service, const CString& method,
                               const quillbox::orbis::OrbisUserException& failure);
    void LogTApplicationException(const CString& service, const CString& method,
                                  const apache::thrift::TApplicationException& failure);
    void LogTProtocolException(const CString& service, const CString& method,
                               const apache::thrift::protocol::TProtocolException& failure);
    void LogTTransportException(const CString& service, const CString& method,
                                const apache::thrift::transport::TTransportException& failure);
    void LogTException(const CString& service, const CString& method, const apache::thrift::TException& failure);

private:
    std::atomic<ISyncAnalyticsLogCallback*> m_callback{nullptr};
};

}  // namespace qbsync
