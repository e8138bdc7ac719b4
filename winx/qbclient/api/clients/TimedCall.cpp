#include "qbclient/api/clients/TimedCall.h"

#include "qbclient/api/wire/ReplyCheckProtocol.h"
#include "qbclient/api/orbis/Errors_types.h"

#include "qbclient/sync/base/SyncAnalyticsLog.h"

#include "qbclient/core/lifetime/Singleton.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

using namespace quillbox::orbis;

namespace qbsync {

void EndExchange(const std::shared_ptr<apache::thrift::protocol::TProtocol>& protocol)
{
    if (auto* checked = dynamic_cast<CReplyCheckProtocol*>(protocol.get()))
        checked->ResetExchange();
}

void ReportCaughtCallFailure(const TimedCallNames& names, const char16_t* method,
                             const std::shared_ptr<apache::thrift::protocol::TProtocol>& protocol)
{
    EndExchange(protocol);
    CSyncAnalyticsLog* analytics = CSingletonT<CSyncAnalyticsLog>::Instance();
    if (!analytics)
        return;
    const CString service(names.serviceName);
    const CString name(method);
    try {
        throw;
    } catch (const OrbisNotFoundException& failure) {
        analytics->LogOrbisNotFoundException(service, name, failure);
    } catch (const OrbisSystemException& failure) {
        analytics->LogOrbisSystemException(service, name, failure);
    } catch (const OrbisUserException& failure) {
        analytics->LogOrbisUserException(service, name, failure);
    } catch (const apache::thrift::TApplicationException& failure) {
        analytics->LogTApplicationException(service, name, failure);
    } catch (const apache::thrift::protocol::TProtocolException& failure) {
        analytics->LogTProtocolException(service, name, failure);
    } catch (const apache::thrift::transport::TTransportException& failure) {
        analytics->LogTTransportException(service, name, failure);
    } catch (const apache::thrift::TException& failure) {
        analytics->LogTException(service, name, failure);
    }
}

}  // namespace qbsync
