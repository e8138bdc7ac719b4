#include "qbclient/core/net/ServiceEndpoint.h"

#include <mutex>

namespace qb {
namespace {

std::mutex& EndpointMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const IServiceEndpoint>& Endpoint()
{
    static std::shared_ptr<const IServiceEndpoint> endpoint;
    return endpoint;
}

}  // namespace

void SetServiceEndpoint(std::shared_ptr<const IServiceEndpoint> endpoint)
{
    std::lock_guard<std::mutex> lock(EndpointMutex());
    Endpoint() = std::move(endpoint);
}

std::shared_ptr<const IServiceEndpoint> GetServiceEndpoint()
{
    std::lock_guard<std::mutex> lock(EndpointMutex());
    return Endpoint();
}

}  // namespace qb
