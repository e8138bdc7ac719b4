#pragma once
// The command ids that the note editor host controls (classic, rich,
// Markdown, mind-map and history hosts) handle themselves: the answer their
// command targets give when asked whether a command is theirs.

#include "platform/Types.h"

// True for 32040 to 32068 except 32051 and 32056 to 32059, and for 32500 to
// 32608; false for every other id.
bool IsEditorHostCommand(UINT commandId);
