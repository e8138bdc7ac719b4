#pragma once
// The trust setting of the HTTPS tests: a program linked with this library
// replaces the platform HTTP layer's trust anchors by one test CA (a PEM
// text, see TestCertificateAuthority.h) and maps host names and ports to
// loopback ports, so that a request for "https://service.coralink.test/"
// reaches a local TLS server and is verified against that CA, name
// included. Peer and host verification stay on. Shipped programs do not
// contain this library, and nothing else (option, variable, registry value)
// reaches the setting.

#include <cstdint>
#include <string>
#include <vector>

namespace coralink::testing {

struct HttpTestRoute {
    std::string host;           // "service.coralink.test"
    std::uint16_t port = 443;   // the port the URL names (or implies)
    std::uint16_t loopbackPort = 0;  // where 127.0.0.1 answers
};

// An empty CA goes back to the system's anchors; routes apply either way.
void SetHttpTestTrust(const std::string& caPem, const std::vector<HttpTestRoute>& routes);
void ClearHttpTestTrust();

// Sets the trust for its scope.
class CHttpTestTrustScope {
public:
    CHttpTestTrustScope(const std::string& caPem, const std::vector<HttpTestRoute>& routes)
    {
        SetHttpTestTrust(caPem, routes);
    }
    ~CHttpTestTrustScope() { ClearHttpTestTrust(); }
    CHttpTestTrustScope(const CHttpTestTrustScope&) = delete;
    CHttpTestTrustScope& operator=(const CHttpTestTrustScope&) = delete;
};

}  // namespace coralink::testing
