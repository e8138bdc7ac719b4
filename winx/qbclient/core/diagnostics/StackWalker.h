#pragma once
// CStackWalker: the calling thread's stack as text, one line per frame in the
// form "module!section:offset" ("libqb_store.so!0002:0001a2f0"), for the
// diagnostics of faults that should not happen.

#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

class CStackWalker {
public:
    CStackWalker() = default;
    CStackWalker(const CStackWalker&) = delete;
    CStackWalker& operator=(const CStackWalker&) = delete;

    // At most `maxFrames` lines, each ending in a line feed, starting with
    // the caller; the walk stops at the first address outside a module.
    CString GetStackTrace(UINT maxFrames);

private:
    CCriticalSection m_section;
};
