#pragma once
// Business items made here wait as placeholders (no GUID of their own)
// until the service has created them. The creators of workspaces and
// notebooks walk them the same way.

#include "platform/Types.h"

#include <functional>
#include <vector>

class CQBBase;

namespace qbsync {

// Calls `create` for each of `candidates` whose own GUID cannot be read or
// is all zero, in order, counting them into the calling thread's progress.
void ForEachPlaceholder(CQBBase& base, const std::vector<UINT>& candidates, const std::function<void(UINT)>& create);

}  // namespace qbsync
