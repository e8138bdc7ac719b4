#include "qbclient/sync/base/SyncAnalyticsLog.h"

namespace qbsync {

void CSyncAnalyticsLog::LogOrbisNotFoundException(const CString& service, const CString& method,
                                                  const quillbox::orbis::OrbisNotFoundException& failure)
{
    if (ISyncAnalyticsLogCallback* callback = m_callback.load())
        callback->OnOrbisNotFoundException(service, method, failure);
}

void CSyncAnalyticsLog::LogOrbisSystemException(const CString& service, const CString& method,
                                                const quillbox::orbis::OrbisSystemException& failure)
{
    if (ISyncAnalyticsLogCallback* callback = m_callback.load())
        callback->OnOrbisSystemException(service, method, failure);
}

void CSyncAnalyticsLog::LogOrbisUserException(const CString& service, const CString& method,
                                              const quillbox::orbis::OrbisUserException& failure)
{
    if (ISyncAnalyticsLogCallback* callback = m_callback.load())
        callback->OnOrbisUserException(service, method, failure);
}

void CSyncAnalyticsLog::LogTApplicationException(const CString& service, const CString& method,
                                                 const apache::thrift::TApplicationException& failure)
{
    if (ISyncAnalyticsLogCallback* callback = m_callback.load())
        callback->OnTApplicationException(service, method, failure);
}

void CSyncAnalyticsLog::LogTProtocolException(const CString& service, const CString& method,
                                              const apache::thrift::protocol::TProtocolException& failure)
{
    if (ISyncAnalyticsLogCallback* callback = m_callback.load())
        callback->OnTProtocolException(service, method, failure);
}

void CSyncAnalyticsLog::LogTTransportException(const CString& service, const CString& method,
                                               const apache::thrift::transport::TTransportException& failure)
{
    if (ISyncAnalyticsLogCallback* callback = m_callback.load())
        callback->OnTTransportException(service, method, failure);
}

void CSyncAnalyticsLog::LogTException(const CString& service, const CString& method,
                                      const apache::thrift::TException& failure)
{
    if (ISyncAnalyticsLogCallback* callback = m_callback.load())
        callback->OnTException(service, method, failure);
}

}  // namespace qbsync
