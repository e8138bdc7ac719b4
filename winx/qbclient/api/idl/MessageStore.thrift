// Orbis service interface: the message store: message threads between members of a team account.
//
// Conventions every structure follows: fields are written in ascending id
// order; "optional" fields only when set; fields without a keyword on every
// write; "required" fields on every write, and their absence fails a read.
// Fields whose values form an enumeration are carried as i32, because the
// service sends numbers outside the lists the client knows. Fields named
// fieldN carry values the client keeps but gives no meaning.

include "Errors.thrift"
include "Types.thrift"

namespace cpp quillbox.orbis

// Methods in interface order.
service MessageStore {
  Types.Message sendMessage(1: string authenticationToken, 2: Types.Message message, 3: Types.Destination destination)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisInvalidContactsException invalidContactsException),

  Types.Message sendMessageWithSenderId(1: string authenticationToken, 2: i32 senderId, 3: Types.Message message, 4: Types.Destination destination)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisInvalidContactsException invalidContactsException),

  Types.Message sendMessageToThread(1: string authenticationToken, 2: Types.Message message)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.Message sendMessageToThreadWithoutEmails(1: string authenticationToken, 2: Types.Message message)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.CreateMessageThreadResult createMessageThread(1: string authenticationToken, 2: Types.CreateMessageThreadSpec spec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisInvalidContactsException invalidContactsException),

  Types.CreateMessageThreadResult createMessageThreadWithoutEmails(1: string authenticationToken, 2: Types.CreateMessageThreadSpec spec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisInvalidContactsException invalidContactsException),

  Types.UpdateParticipantsResult updateParticipants(1: string authenticationToken, 2: Types.UpdateParticipantsSpec spec)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 4: Errors.OrbisInvalidContactsException invalidContactsException),

  Types.ReinviteContactResult reinviteContact(1: string authenticationToken, 2: i64 threadId, 3: Errors.Contact contact)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisInvalidContactsException invalidContactsException),

  void renameMessageThread(1: string authenticationToken, 2: i64 threadId, 3: string threadName)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i64 updateReadStatus(1: string authenticationToken, 2: i64 threadId, 3: i64 messageId)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  i64 updateDeleteStatus(1: string authenticationToken, 2: i64 threadId, 3: i64 messageId)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.GetMessagesResult getMessages(1: string authenticationToken, 2: i64 threadId, 3: Types.MessageFilter filter)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.GetThreadsResult getThreads(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  i64 getThreadIdWithUser(1: string authenticationToken, 2: Types.User user)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.MessageSyncChunk getMessageSyncChunk(1: string authenticationToken, 2: Types.MessageSyncFilter filter)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  void updateBlockStatus(1: string authenticationToken, 2: i32 userId, 3: bool blockStatus)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException),

  Types.FindMessagesResult findMessages(1: string authenticationToken, 2: Types.FindMessagesFilter filter, 3: Types.FindMessagesResultSpec resultSpec, 4: i32 maxMessages, 5: Types.FindMessagesPagination pagination)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException),

  void validateRecipients(1: string authenticationToken, 2: list<Errors.Contact> contacts)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisInvalidContactsException invalidContactsException),

  void validateContacts(1: string authenticationToken, 2: list<Errors.Contact> contacts)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisInvalidContactsException invalidContactsException),

  list<Types.Message> getAttachmentMessagesReceived(1: string authenticationToken)
    throws (1: Errors.OrbisUserException userException, 2: Errors.OrbisSystemException systemException, 3: Errors.OrbisNotFoundException notFoundException)
}
