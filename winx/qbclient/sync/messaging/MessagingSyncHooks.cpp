#include "qbclient/sync/messaging/MessagingSyncHooks.h"

#include <atomic>

namespace qbsync {

namespace {

class CNoMessagingSync final : public IMessagingSyncHooks {
public:
    bool SendMessages(CQBBase&, void*, CMessageStoreClient&, DWORD, CUidVector&) override { return true; }
    bool RecvMessages(CQBBase&, void*, CMessageStoreClient&, DWORD, CUidVector&) override { return true; }
};

CNoMessagingSync g_noMessagingSync;
std::atomic<IMessagingSyncHooks*> g_hooks{nullptr};

}  // namespace

void SetMessagingSyncHooks(IMessagingSyncHooks* hooks)
{
    g_hooks.store(hooks);
}

IMessagingSyncHooks& GetMessagingSyncHooks()
{
    IMessagingSyncHooks* hooks = g_hooks.load();
    return hooks ? *hooks : g_noMessagingSync;
}

}  // namespace qbsync
