#pragma once
// Whether a web address from outside (a deep link, in-app content) may be
// handed to the user's browser.
//
// Only secure ("https") addresses on the trusted web domains pass: the
// domain of the service the client is connected to, and the outside web
// services that the in-app content links to (configuration). A host is
// trusted when it is a trusted domain or a subdomain of one, on a dot
// boundary: "help.docs.example.com" is under "example.com",
// "badexample.com" is not, and no rule about "the last two labels" lets a
// whole public suffix ("co.uk") or a hosting platform's other tenants in.
//
// The check reads the address exactly as the browser will: an address that
// a browser could read differently (control characters, spaces,
// backslashes, a user name or password, escapes or other characters in the
// host, no "//" after the scheme) is refused outright.

#include "platform/String.h"

#include <memory>
#include <mutex>
#include <vector>

namespace DeepLink {

class CUrlSecurityControllerImpl : public std::enable_shared_from_this<CUrlSecurityControllerImpl> {
public:
    // The outside web services' domains (lower case, no trailing dot).
    void SetOutsideDomains(std::vector<CString> domains);

    // The domains trusted now: the service's, then the outside ones.
    std::vector<CString> GetTrustedDomains() const;
    // The domain of the service the client is connected to: its host
    // without port and without a leading "www." label; empty when no
    // service is known.
    static CString GetServiceDomain();

    bool IsUrlTrusted(const char16_t* url) const;
    // Trusted, and on the service's own domain: the only addresses that may
    // carry the user's sign-in.
    bool IsServiceUrl(const char16_t* url) const;

private:
    mutable std::mutex m_mutex;
    std::vector<CString> m_outsideDomains;
};

// The process-wide check (CSingletonT<DeepLink::CUrlSecurityController>).
class CUrlSecurityController {
public:
    CUrlSecurityController();
    ~CUrlSecurityController();
    CUrlSecurityController(const CUrlSecurityController&) = delete;
    CUrlSecurityController& operator=(const CUrlSecurityController&) = delete;

    // False without the implementation object, for a URL that is not
    // https, that cannot be read unambiguously, or whose host is on no
    // trusted domain.
    bool IsUrlTrusted(const char16_t* url) const;
    bool IsServiceUrl(const char16_t* url) const;

    void SetOutsideDomains(std::vector<CString> domains);

private:
    std::shared_ptr<CUrlSecurityControllerImpl> m_impl;
};

}  // namespace DeepLink
