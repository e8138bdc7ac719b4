#pragma once
// One mail address: display name, user name and domain, shared by pointer
// between the parsers, the recipient lists and the sharing dialogs.

#include "platform/String.h"

#include <memory>

class MailAddress {
public:
    MailAddress(const CString& displayName, const CString& userName, const CString& domain)
        : m_displayName(displayName), m_userName(userName), m_domain(domain)
    {
    }

    const CString& GetDisplayName() const { return m_displayName; }
    const CString& GetUserName() const { return m_userName; }
    const CString& GetDomain() const { return m_domain; }

    // "user@domain" when both the user name and the domain are not empty;
    // else the empty string.
    CString GetAddress() const;

private:
    CString m_displayName;
    CString m_userName;
    CString m_domain;
};

using MailAddressPtr = std::shared_ptr<const MailAddress>;

// A new record holding copies of the three texts.
MailAddressPtr MakeMailAddress(const CString& displayName, const CString& userName, const CString& domain);
