#include "qbclient/core/threads/QBThreadCallback.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_callbackMutex;
std::weak_ptr<IQBThreadCallback> g_callback;

}  // namespace

void SetQBThreadCallback(std::weak_ptr<IQBThreadCallback> callback)
{
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    g_callback = std::move(callback);
}

std::shared_ptr<IQBThreadCallback> GetQBThreadCallback()
{
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    return g_callback.lock();
}
