#pragma once
// The notes shared through chat: the notes attached to chat messages.

#include "platform/Types.h"

#include <vector>

class CQBBase;

// Appends the notes attached to chat messages (attachment type 1): all of
// them with `all`, else only those of messages the account's user did not
// send; notes in the trash outside any business are left out. False when the
// query fails.
bool GetChatAttachedNotes(CQBBase& base, std::vector<UINT>& notes, bool all);
