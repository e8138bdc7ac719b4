#include "platform/threads/WaitPump.h"

namespace winx {
namespace {

thread_local std::shared_ptr<IWaitPump> t_pump;

}  // namespace

std::shared_ptr<IWaitPump> ThreadWaitPump()
{
    return t_pump;
}

void SetThreadWaitPump(std::shared_ptr<IWaitPump> pump)
{
    t_pump = std::move(pump);
}

}  // namespace winx
