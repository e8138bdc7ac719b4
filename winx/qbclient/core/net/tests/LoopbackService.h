#pragma once
// CLoopbackService: the service endpoint of tests whose requests go to the
// loopback HTTP test server (testing/HttpTestServer.h): plain http to the
// given host and port, user agent "test".

#include "qbclient/core/net/ServiceEndpoint.h"

#include <string>
#include <utility>

namespace coralink::testing {

class CLoopbackService : public IServiceEndpoint {
public:
    // `host` is copied: "127.0.0.1:<port>" of the running server.
    explicit CLoopbackService(std::string host) : m_host(std::move(host)) {}
    std::string GetServiceHost() const override { return m_host; }
    std::string GetUserAgent() const override { return "test"; }
    std::string GetServiceScheme() const override { return "http"; }

private:
    std::string m_host;
};

}  // namespace coralink::testing
