// Orbis service interface: the communication engine, which answers the in-app message requests.
//
// Conventions every structure follows: fields are written in ascending id
// order; "optional" fields only when set; fields without a keyword on every
// write; "required" fields on every write, and their absence fails a read.
// Fields whose values form an enumeration are carried as i32, because the
// service sends numbers outside the lists the client knows. Fields named
// fieldN carry values the client keeps but gives no meaning.

include "Errors.thrift"
include "Types.thrift"
include "CommEngineV2.thrift"

namespace cpp quillbox.orbis

service CommunicationEngine {
  Types.InAppMessageList getMessages(1: string authenticationToken, 2: Types.MessageRequest request)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  CommEngineV2.MessageResponse syncMessages(1: string authenticationToken, 2: CommEngineV2.MessageRequest request)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException)
}
