#pragma once
// The calling thread's stack as module-relative addresses, for diagnostics
// written to the log (no symbol names are needed to read them back: the
// module's file and an offset in one of its loaded segments are enough to
// look an address up in the build's symbols later).

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

namespace winx {

struct StackFrame {
    CString module;  // file name of the module, without its folder
    UINT section;    // 1-based number of the module's loaded segment that holds the address
    DWORD offset;    // offset of the address in that segment
};

// Walks the calling thread's stack from the caller of this function, passing
// over `skipFrames` more frames first, at most `maxFrames` frames; stops at
// the first address outside a loaded module.
std::vector<StackFrame> CaptureStackFrames(UINT maxFrames, UINT skipFrames = 0);

}  // namespace winx
