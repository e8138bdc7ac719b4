#include "qbclient/core/diagnostics/StackWalker.h"

#include "platform/StackTrace.h"

CString CStackWalker::GetStackTrace(UINT maxFrames)
{
    CCriticalSectionScope scope(m_section);
    CString trace;
    // The walk starts at this function's caller.
    for (const winx::StackFrame& frame : winx::CaptureStackFrames(maxFrames, 1)) {
        CString line;
        line.Format(u"%ls!%04u:%08x\n", frame.module.GetString(), frame.section, frame.offset);
        trace += line;
    }
    return trace;
}
