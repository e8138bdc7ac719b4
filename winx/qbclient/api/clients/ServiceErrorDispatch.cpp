#include "qbclient/api/clients/ServiceErrorDispatch.h"

#include "qbclient/api/orbis/Errors_types.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

namespace qbsync {

ServiceErrorKind LogCurrentServiceError(CStoreClientBase& client)
{
    try {
        throw;
    } catch (const quillbox::orbis::OrbisUserException& failure) {
        client.HandleOrbisUserException(failure);
        return ServiceErrorKind::User;
    } catch (const quillbox::orbis::OrbisNotFoundException& failure) {
        client.HandleOrbisNotFoundException(failure);
        return ServiceErrorKind::NotFound;
    } catch (const quillbox::orbis::OrbisSystemException& failure) {
        client.HandleOrbisSystemException(failure);
        return ServiceErrorKind::System;
    } catch (const apache::thrift::protocol::TProtocolException& failure) {
        client.HandleTProtocolException(failure);
        return ServiceErrorKind::Protocol;
    } catch (const apache::thrift::transport::TTransportException& failure) {
        client.HandleTTransportException(failure);
        return ServiceErrorKind::Transport;
    } catch (const apache::thrift::TException& failure) {
        client.HandleTException(failure);
        return ServiceErrorKind::Thrift;
    } catch (...) {
        return ServiceErrorKind::Other;
    }
}

}  // namespace qbsync
