#include "qbclient/core/threads/ThreadName.h"

#include "platform/String.h"
#include "platform/Thread.h"

namespace {

bool NamesCallingThread(DWORD threadId)
{
    return threadId == kCurrentThreadId || threadId == GetCurrentThreadId();
}

}  // namespace

void SetThreadName(const char* name, DWORD threadId)
{
    if (name && NamesCallingThread(threadId))
        winx::SetCurrentThreadName(CString(name));
}

void SetThreadNameW(const char16_t* name, DWORD threadId)
{
    if (name && NamesCallingThread(threadId))
        winx::SetCurrentThreadName(CString(name));
}
