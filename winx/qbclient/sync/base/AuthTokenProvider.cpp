#include "qbclient/sync/base/AuthTokenProvider.h"

#include <mutex>

namespace qbsync {

namespace {

std::mutex g_providerLock;
std::shared_ptr<IAuthTokenProvider> g_provider;

}  // namespace

void SetAuthTokenProvider(std::shared_ptr<IAuthTokenProvider> provider)
{
    {
        std::lock_guard<std::mutex> lock(g_providerLock);
        g_provider = provider;
    }
    qb::SetAuthTokenSource(std::move(provider));
}

std::shared_ptr<IAuthTokenProvider> GetAuthTokenProvider()
{
    std::lock_guard<std::mutex> lock(g_providerLock);
    return g_provider;
}

}  // namespace qbsync
