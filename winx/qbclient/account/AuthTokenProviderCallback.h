#pragma once
// What the token provider asks of the user interface and tells it. The sync
// controller implements it; the provider calls it on the thread that runs
// the attempt (a worker thread as a rule), so an implementation hands its
// work to the user-interface thread itself. Two operations run while the
// provider's state lock is held (OnAuthTokenProviderUserUpdated and the
// session waiters): they must not wait for a thread that needs the
// provider.

#include "qbclient/api/orbis/Types_types.h"

#include "platform/String.h"

#include <string>

class CQBBase;

namespace qbsync {

class IAuthTokenProviderCallback {
public:
    // The user name to sign in with, and whether second-factor prompts can
    // be shown. False stops the sign-in.
    virtual bool OnAuthTokenProviderAuthenticationUsername(CQBBase* database, std::string& userName,
                                                           bool& supportsTwoFactor) = 0;
    // The password of a user who signs in by password; false when none.
    virtual bool OnAuthTokenProviderAuthenticationPassword(CQBBase* database, const std::string& userName,
                                                           std::string& password) = 0;
    // The single-sign-on token of a user who signs in that way.
    virtual bool OnAuthTokenProviderAuthenticationSSO(CQBBase* database, const std::string& userName,
                                                      std::string& ssoToken) = 0;
    // The one-time code of a pending second factor.
    virtual bool OnAuthTokenProviderAuthenticationOneTimeCode(CQBBase* database, const std::string& pendingToken,
                                                              const std::string& deliveryHint,
                                                              std::string& oneTimeCode) = 0;
    // The business demands a security login; true when it succeeded (the
    // business token may be replaced).
    virtual bool OnAuthTokenProviderBusinessSecurityLogin(CQBBase* database, std::string& businessToken) = 0;
    // The service ended the account's business membership.
    virtual void OnAuthTokenProviderBusinessRemoved(CQBBase* database) = 0;
    // The provider's user record was replaced (state lock held).
    virtual void OnAuthTokenProviderUserUpdated(CQBBase* database, const quillbox::orbis::User& user) = 0;
    // Credentials of the account an OpenID identity is to be associated
    // with; `userName` comes pre-filled with the account the service named.
    virtual bool OnAuthTokenProviderOpenIdCredentials(CQBBase* database, CString& userName, CString& password) = 0;
    // Whether to create a new account for an OpenID identity.
    virtual bool OnAuthTokenProviderConfirmOpenIdUserCreation(CQBBase* database, const CString& accountName) = 0;
    virtual void OnAuthTokenProviderOpenIdAssociated(CQBBase* database, bool succeeded) = 0;

protected:
    ~IAuthTokenProviderCallback() = default;
};

}  // namespace qbsync
