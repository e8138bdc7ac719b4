#include "testing/HttpTestTrust.h"

#include <mutex>

namespace {

// Kept until the next change; the platform copies what it reads while it
// holds the lock (CoralinkHttpTestTrustCopy).
std::mutex g_lock;
std::string g_caPem;
std::string g_connectTo;  // "host:port:127.0.0.1:loopbackPort" lines

}  // namespace

namespace coralink::testing {

void SetHttpTestTrust(const std::string& caPem, const std::vector<HttpTestRoute>& routes)
{
    std::string connectTo;
    for (const HttpTestRoute& route : routes)
        connectTo += route.host + ":" + std::to_string(route.port) + ":127.0.0.1:" +
                     std::to_string(route.loopbackPort) + "\n";
    std::lock_guard<std::mutex> guard(g_lock);
    g_caPem = caPem;
    g_connectTo = std::move(connectTo);
}

void ClearHttpTestTrust()
{
    SetHttpTestTrust(std::string(), {});
}

}  // namespace coralink::testing

// Looked up by the platform's HTTP layer (a weak reference): calls `take`
// with the CA's PEM text and the connect-to lines, under the setting's lock.
extern "C" void CoralinkHttpTestTrust(void (*take)(const char* caPem, const char* connectTo, void* context),
                                      void* context)
{
    std::lock_guard<std::mutex> guard(g_lock);
    take(g_caPem.c_str(), g_connectTo.c_str(), context);
}
