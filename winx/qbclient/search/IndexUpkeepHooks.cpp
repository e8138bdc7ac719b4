#include "qbclient/search/IndexUpkeepHooks.h"

#include "platform/Clock.h"

#include <atomic>

namespace {

class CHeadlessIndexUpkeepHooks final : public IIndexUpkeepHooks {};

CHeadlessIndexUpkeepHooks g_headless;
std::atomic<IIndexUpkeepHooks*> g_hooks{&g_headless};

constexpr DWORD kIdleSeconds = 10;

}  // namespace

IIndexUpkeepHooks& IndexUpkeepHooks()
{
    return *g_hooks.load(std::memory_order_acquire);
}

void SetIndexUpkeepHooks(IIndexUpkeepHooks* hooks)
{
    g_hooks.store(hooks ? hooks : &g_headless, std::memory_order_release);
}

bool IsUserIdle()
{
    DWORD last = 0;
    if (!IndexUpkeepHooks().GetLastInputTick(last))
        return true;
    return (GetTickCount() - last) / 1000 >= kIdleSeconds;
}
