#include "qbclient/api/values/SyncErrorRecording.h"

#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/api/wire/TransportKind.h"

#include "qbclient/sync/base/SyncErrorList.h"

#include "qbclient/core/lifetime/Singleton.h"

#include <stdexcept>

namespace qbsync {

CSyncErrorList& SyncErrorList()
{
    CSyncErrorList* list = CSingletonT<CSyncErrorList>::Instance();
    if (!list)
        throw std::runtime_error("the sync error list is gone: the program is shutting down");
    return *list;
}

void RecordSyncError(const quillbox::orbis::OrbisInvalidContactsException& failure)
{
    SyncErrorList().Add("OrbisInvalidContactsException: ", failure.parameter);
}

void RecordSyncError(const quillbox::orbis::OrbisNotFoundException& failure)
{
    SyncErrorList().Add("OrbisNotFoundException: " + failure.identifier, failure.key);
}

void RecordSyncError(const quillbox::orbis::OrbisSystemException& failure)
{
    SyncErrorList().Add("OrbisSystemException: " + OrbisErrorCodeName(failure.errorCode), failure.message);
}

void RecordSyncError(const quillbox::orbis::OrbisUserException& failure)
{
    SyncErrorList().Add("OrbisUserException: " + OrbisErrorCodeName(failure.errorCode), failure.parameter);
}

void RecordSyncError(const apache::thrift::TException& failure)
{
    SyncErrorList().Add("TException: ", ExceptionText(failure));
}

void RecordSyncError(const apache::thrift::protocol::TProtocolException& failure)
{
    SyncErrorList().Add("TProtocolException: " + ProtocolExceptionKindName(failure.getType()), failure.what());
}

void RecordSyncError(const apache::thrift::transport::TTransportException& failure)
{
    SyncErrorList().Add("TTransportException: " + TransportExceptionKindName(static_cast<int>(TransportKindOf(failure))),
                        failure.what());
}

}  // namespace qbsync
