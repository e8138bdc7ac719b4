#include "qbclient/core/net/AuthTokenSource.h"

#include <mutex>

namespace qb {
namespace {

std::mutex& SourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const IAuthTokenSource>& Source()
{
    static std::shared_ptr<const IAuthTokenSource> source;
    return source;
}

}  // namespace

void SetAuthTokenSource(std::shared_ptr<const IAuthTokenSource> source)
{
    std::lock_guard<std::mutex> lock(SourceMutex());
    Source() = std::move(source);
}

std::shared_ptr<const IAuthTokenSource> GetAuthTokenSource()
{
    std::lock_guard<std::mutex> lock(SourceMutex());
    return Source();
}

}  // namespace qb
