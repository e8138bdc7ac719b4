#pragma once
// The local message as the service's Message before it is sent, and a
// local attachment as a MessageAttachment: only fields the caller left
// unset are filled, and only from local values that exist and are not
// empty or 0, so that preset fields take precedence.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/Types.h"

class CQBBase;

namespace qbsync {

bool FillMessageAttachment(CQBBase& base, UINT attachment, quillbox::orbis::MessageAttachment& result);
// False when the message's attachment list cannot be read.
bool AddMessageAttachments(CQBBase& base, UINT message, quillbox::orbis::Message& result);
// False when the local message record cannot be read.
bool FillMessageFromLocal(CQBBase& base, UINT message, quillbox::orbis::Message& result);

}  // namespace qbsync
