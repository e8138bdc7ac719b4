#include "qbclient/core/text/MailAddress.h"

CString MailAddress::GetAddress() const
{
    if (m_userName.IsEmpty() || m_domain.IsEmpty())
        return CString();
    return m_userName + u'@' + m_domain;
}

MailAddressPtr MakeMailAddress(const CString& displayName, const CString& userName, const CString& domain)
{
    return std::make_shared<const MailAddress>(displayName, userName, domain);
}
