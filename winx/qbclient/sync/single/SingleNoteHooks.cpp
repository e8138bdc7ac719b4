#include "qbclient/sync/single/SingleNoteHooks.h"

#include <atomic>

namespace qbsync {

namespace {

ISingleNoteHooks g_defaultHooks;
std::atomic<ISingleNoteHooks*> g_hooks{nullptr};

}  // namespace

ISingleNoteHooks& SingleNoteHooks()
{
    ISingleNoteHooks* hooks = g_hooks.load();
    return hooks ? *hooks : g_defaultHooks;
}

void SetSingleNoteHooks(ISingleNoteHooks* hooks)
{
    g_hooks.store(hooks);
}

}  // namespace qbsync
