#include "qbclient/app/base/links/UrlSecurityController.h"

#include "qbclient/core/net/ServiceEndpoint.h"
#include "qbclient/core/net/Url.h"

namespace DeepLink {

namespace {

bool IsAsciiAlphanumeric(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9');
}

// A host name as a browser resolves it: letters, digits, hyphens and dots
// only, lower-cased, one trailing dot dropped. Empty for anything else.
CString NormalizedHost(CString host)
{
    if (!host.IsEmpty() && host[host.GetLength() - 1] == u'.')
        host.Truncate(host.GetLength() - 1);
    if (host.IsEmpty())
        return CString();
    for (const char16_t ch : host.View()) {
        if (!IsAsciiAlphanumeric(ch) && ch != u'-' && ch != u'.')
            return CString();
    }
    return host.MakeLower();
}

// The host of an https URL that every reader splits the same way; empty
// when the URL is not https or could be read in more than one way.
CString TrustableHost(const char16_t* url)
{
    if (!url || !*url)
        return CString();
    const CString text(url);
    for (const char16_t ch : text.View()) {
        if (ch <= 0x20 || ch == 0x7F || ch == u'\\')
            return CString();
    }
    CString scheme;
    if (!GetUrlScheme(text, scheme) || scheme.CompareNoCase(u"https") != 0 ||
        text.Mid(scheme.GetLength(), 3).Compare(u"://") != 0)
        return CString();
    CUrlComponents components;
    if (!CrackUrl(text, components) || !components.user.IsEmpty() || !components.password.IsEmpty())
        return CString();
    // No user information at all, not even an empty one.
    const int authorityEnd = text.Mid(scheme.GetLength() + 3).FindOneOf(u"/?#");
    const CString authority = authorityEnd < 0 ? text.Mid(scheme.GetLength() + 3)
                                               : text.Mid(scheme.GetLength() + 3, authorityEnd);
    if (authority.Find(u'@') >= 0)
        return CString();
    return NormalizedHost(components.host);
}

bool IsOnDomain(const CString& host, const CString& domain)
{
    if (host.IsEmpty() || domain.IsEmpty())
        return false;
    if (host == domain)
        return true;
    const int offset = host.GetLength() - domain.GetLength();
    return offset > 1 && host[offset - 1] == u'.' && host.Mid(offset) == domain;
}

bool IsOnAnyDomain(const CString& host, const std::vector<CString>& domains)
{
    for (const CString& domain : domains) {
        if (IsOnDomain(host, domain))
            return true;
    }
    return false;
}

}  // namespace

void CUrlSecurityControllerImpl::SetOutsideDomains(std::vector<CString> domains)
{
    std::vector<CString> normalized;
    for (const CString& domain : domains) {
        const CString host = NormalizedHost(domain);
        if (!host.IsEmpty())
            normalized.push_back(host);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outsideDomains = std::move(normalized);
}

CString CUrlSecurityControllerImpl::GetServiceDomain()
{
    const auto endpoint = qb::GetServiceEndpoint();
    if (!endpoint)
        return CString();
    CString host(std::string_view(endpoint->GetServiceHost()));
    const int colon = host.Find(u':');
    if (colon >= 0)
        host.Truncate(colon);
    host = NormalizedHost(host);
    if (host.Left(4) == CString(u"www.") && host.Find(u'.', 4) > 4)
        host = host.Mid(4);
    return host;
}

std::vector<CString> CUrlSecurityControllerImpl::GetTrustedDomains() const
{
    std::vector<CString> domains;
    const CString service = GetServiceDomain();
    if (!service.IsEmpty())
        domains.push_back(service);
    std::lock_guard<std::mutex> lock(m_mutex);
    domains.insert(domains.end(), m_outsideDomains.begin(), m_outsideDomains.end());
    return domains;
}

bool CUrlSecurityControllerImpl::IsUrlTrusted(const char16_t* url) const
{
    return IsOnAnyDomain(TrustableHost(url), GetTrustedDomains());
}

bool CUrlSecurityControllerImpl::IsServiceUrl(const char16_t* url) const
{
    return IsOnDomain(TrustableHost(url), GetServiceDomain());
}

CUrlSecurityController::CUrlSecurityController() : m_impl(std::make_shared<CUrlSecurityControllerImpl>()) {}

CUrlSecurityController::~CUrlSecurityController() = default;

bool CUrlSecurityController::IsUrlTrusted(const char16_t* url) const
{
    return m_impl && m_impl->IsUrlTrusted(url);
}

bool CUrlSecurityController::IsServiceUrl(const char16_t* url) const
{
    return m_impl && m_impl->IsServiceUrl(url);
}

void CUrlSecurityController::SetOutsideDomains(std::vector<CString> domains)
{
    if (m_impl)
        m_impl->SetOutsideDomains(std::move(domains));
}

}  // namespace DeepLink
