#include "qbclient/telemetry/update/ThreadWait.h"

#include "qbclient/core/threads/QBThread.h"

#include "platform/Sync.h"

bool WaitForThreadEnd(CQBThread& thread, int rounds, DWORD interval)
{
    if (thread.IsCurrentThread())
        return true;
    for (int round = 0; round < rounds && thread.IsRunning(); ++round)
        if (HANDLE handle = thread.GetHandle())
            (void)WaitForSingleObject(handle, interval);
    return !thread.IsRunning();
}
