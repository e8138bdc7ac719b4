#pragma once
// The account's token and user as the account layer would hold them, for
// the push channels' tests (the channels only read them).

#include "qbclient/sync/base/AuthTokenProvider.h"

#include "qbclient/api/orbis/Types_types.h"

#include <string>

namespace realtimetest {

inline constexpr const char* kToken = "S=s5:U=1:token";
inline constexpr int kUserId = 42;

class CFixedTokenProvider : public qbsync::IAuthTokenProvider {
public:
    std::string GetAuthToken() const override { return kToken; }
    std::string GetAccountAuthToken() const override { return kToken; }
    std::string GetBusinessAuthToken() const override { return {}; }
    void GetAccountUser(quillbox::orbis::User& user) const override { user.__set_id(kUserId); }
    void GetBusinessUser(quillbox::orbis::User&) const override {}
    int GetLastAuthErrorKind() const override { return 0; }
    CString GetAccountDescription() const override { return CString(u"test"); }
    bool EnsureAuthenticated(qbsync::INoteDatabase*) override { return true; }
    bool EnsureBusinessAuthenticated(qbsync::INoteDatabase*) override { return true; }
    bool AuthenticateToSharedNotebook(qbsync::INoteDatabase*, UINT, quillbox::orbis::AuthenticationResult&,
                                      qbsync::CNoteStoreClient*) override
    {
        return false;
    }
};

}  // namespace realtimetest
