#include "qbclient/core/diagnostics/StackWalker.h"

#include "platform/StackTrace.h"

CString CStackWalker::GetStackTrace(UINT maxFrames)
{
    CCriticalSectionScope scope(m_section);
    CString trace;
    for (const winx::StackFrame& frame : winx::CaptureStackFrames(maxFrames)) {
        CString line;
        line.Format(u"%ls!%04u:%08x\n", frame.module.GetString(), frame.section, frame.offset);
        trace += line;
    }
    return trace;
}
