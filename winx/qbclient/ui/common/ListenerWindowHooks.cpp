#include "qbclient/ui/common/ListenerWindowHooks.h"

#include <atomic>

namespace {

IListenerWindowHooks g_defaultHooks;
std::atomic<IListenerWindowHooks*> g_hooks{nullptr};

}  // namespace

bool IListenerWindowHooks::StoreListenerWindow(HWND)
{
    return false;
}

bool IListenerWindowHooks::ReloadInstanceData()
{
    return false;
}

std::shared_ptr<const CClipboardSnapshot> IListenerWindowHooks::SaveClipboardSnapshot(HWND)
{
    return nullptr;
}

UINT IListenerWindowHooks::CreateNoteFromClipboard(const CClipboardSnapshot&, bool)
{
    return 0;
}

void IListenerWindowHooks::SetFocusNote(UINT, DWORD, bool) {}

void IListenerWindowHooks::NotifyNewNote(UINT) {}

void IListenerWindowHooks::ShowStickyNote(UINT) {}

IListenerWindowHooks& ListenerWindowHooks()
{
    IListenerWindowHooks* hooks = g_hooks.load(std::memory_order_acquire);
    return hooks ? *hooks : g_defaultHooks;
}

void SetListenerWindowHooks(IListenerWindowHooks* hooks)
{
    g_hooks.store(hooks, std::memory_order_release);
}
