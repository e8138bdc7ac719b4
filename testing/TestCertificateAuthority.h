#pragma once
// A certificate authority made in memory for the TLS tests: its key and
// self-signed certificate exist only in the test process, and it issues
// server certificates for any host name. Together with the HTTP trust
// setting (HttpTestTrust.h), a test serves TLS on loopback under a real
// host name with peer and host verification left on:
//
//     CTestCertificateAuthority authority;
//     const TestCertificate server = authority.IssueServerCertificate("service.coralink.test");
//     service.StartTls(server);                       // or any TLS server
//     CHttpTestTrustScope trust(authority.CertificatePem(),
//                               {{"service.coralink.test", 443, service.Port()}});
//
// The WebSocket and stream tests use it the same way (libwebsockets and
// OpenSSL servers both take the PEM texts). Keys are EC P-256, made fresh
// for every authority; certificates are valid from an hour ago for a day.

#include <string>

namespace coralink::testing {

struct TestCertificate {
    std::string certificatePem;
    std::string privateKeyPem;
};

class CTestCertificateAuthority {
public:
    // Throws std::runtime_error when OpenSSL fails.
    explicit CTestCertificateAuthority(const std::string& commonName = "Coralink Test CA");
    ~CTestCertificateAuthority();
    CTestCertificateAuthority(const CTestCertificateAuthority&) = delete;
    CTestCertificateAuthority& operator=(const CTestCertificateAuthority&) = delete;

    // The authority's own certificate: the trust anchor to give a client.
    const std::string& CertificatePem() const { return m_self.certificatePem; }

    // A server certificate for `hostName` (its subject's common name and
    // its only DNS subject alternative name), signed by this authority.
    TestCertificate IssueServerCertificate(const std::string& hostName) const;

private:
    TestCertificate m_self;
};

}  // namespace coralink::testing
