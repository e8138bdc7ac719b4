#include "qbclient/core/buffers/BufferCallbacks.h"

#include <mutex>
#include <utility>

namespace {

// Both are constant-initialised, so no buffer can grow before they exist.
// The lock is cheap next to the reallocation it accompanies, and it keeps a
// late re-installation from racing with a growth on another thread.
std::mutex g_callbacksMutex;
std::weak_ptr<IBufferCallbacks> g_callbacks;

}  // namespace

void SetBufferCallbacks(std::weak_ptr<IBufferCallbacks> callbacks)
{
    std::lock_guard<std::mutex> lock(g_callbacksMutex);
    g_callbacks = std::move(callbacks);
}

std::shared_ptr<IBufferCallbacks> GetBufferCallbacks()
{
    std::lock_guard<std::mutex> lock(g_callbacksMutex);
    return g_callbacks.lock();
}
