#include "qbclient/sync/offline/OfflineCacheHooks.h"

#include "qbclient/sync/controller/SyncController.h"

#include <sys/statvfs.h>

#include <atomic>

namespace qbsync {

namespace {

class CHeadlessOfflineCacheHooks final : public IOfflineCacheHooks {};

std::atomic<IOfflineCacheHooks*> g_hooks{nullptr};

}  // namespace

bool IOfflineCacheHooks::GetDiskFreeSpace(const CString& folder, ULONGLONG& available, ULONGLONG& total)
{
    struct statvfs info {};
    if (statvfs(folder.ToUtf8().c_str(), &info) != 0)
        return false;
    available = static_cast<ULONGLONG>(info.f_bavail) * info.f_frsize;
    total = static_cast<ULONGLONG>(info.f_blocks) * info.f_frsize;
    return true;
}

bool IOfflineCacheHooks::StartSync(DWORD flags)
{
    CSyncController* controller = CSyncController::Instance();
    return controller && controller->StartSync(flags);
}

void SetOfflineCacheHooks(IOfflineCacheHooks* hooks)
{
    g_hooks.store(hooks);
}

IOfflineCacheHooks& OfflineCacheHooks()
{
    static CHeadlessOfflineCacheHooks headless;
    IOfflineCacheHooks* hooks = g_hooks.load();
    return hooks ? *hooks : headless;
}

}  // namespace qbsync
