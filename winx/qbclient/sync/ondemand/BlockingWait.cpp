#include "qbclient/sync/ondemand/BlockingWait.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/threads/OnIdleHandler.h"

#include "platform/Thread.h"

namespace qbsync {

bool IsUserInterfaceThread() { return GetCurrentThreadId() == Global::Instance().GetMainThreadId(); }

BlockingWaitResult WaitAnsweringIdleCalls(HANDLE event, DWORD sliceMs, const std::atomic<bool>* cancelled)
{
    const bool answerIdleCalls = IsUserInterfaceThread();
    const HANDLE ending = Global::Instance().GetTerminating().GetEvent();
    for (;;) {
        if (answerIdleCalls) {
            if (COnIdleHandler* idle = CSingletonT<COnIdleHandler>::Peek())
                idle->ExecuteAll();
        }
        const HANDLE events[] = {event, ending};
        const DWORD result = WaitForMultipleObjects(ending ? 2 : 1, events, FALSE, sliceMs);
        if (result == WAIT_OBJECT_0)
            return BlockingWaitResult::Signalled;
        if (result == WAIT_OBJECT_0 + 1)
            return BlockingWaitResult::Ended;
        if (result != WAIT_TIMEOUT)
            return BlockingWaitResult::Ended;  // a wait that cannot work cannot go on either
        if (cancelled && cancelled->load())
            return BlockingWaitResult::Cancelled;
    }
}

}  // namespace qbsync
