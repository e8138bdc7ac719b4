#pragma once
// How a login signs in (the service's login information), asked before the
// sign-in asks for a password: the one-call delegate, the worker thread of
// the sign-in page, and the public record of another user.

#include "qbclient/api/clients/UserStoreClient.h"

#include "qbclient/core/threads/QBThread.h"

#include "platform/String.h"

#include <memory>
#include <mutex>
#include <string>

namespace qbsync {

// The sign-in page's ear; both are called on the lookup thread.
class ILoginInfoCallback {
public:
    virtual ~ILoginInfoCallback() = default;
    // The call returned, or failed with a service refusal recorded as status
    // 0 in `info`. `host` is the service host the call reached.
    virtual void OnLoginInfo(const CString& userName, const CString& host,
                             const quillbox::orbis::LoginInfo& info) = 0;
    // The lookup failed before an answer.
    virtual void OnLoginInfoFailed(const CString& userName) = 0;
};

class CLoginInfoDelegate : public CUserStoreClientDelegate {
public:
    // `info` is filled in place and must outlive the run.
    CLoginInfoDelegate(const CString& userName, quillbox::orbis::LoginInfo* info,
                       std::weak_ptr<ILoginInfoCallback> callback = {});
    ~CLoginInfoDelegate() override;

    bool Execute(CUserStoreClient& client) override;
    // Complete's report: the done event, then OnLoginInfoFailed on failure.
    void Complete(bool result) override;
    void OnExecuted(bool result);

    // The login status of an answer, 0 when none was set.
    static int LoginStatusOf(const quillbox::orbis::LoginInfo& info);

private:
    const CString m_userName;
    quillbox::orbis::LoginInfo* const m_info;
    const std::weak_ptr<ILoginInfoCallback> m_callback;
};

// One lookup per start, on "GetLoginInfoThread", with the short network
// time-outs.
class CGetLoginInfoThread : public CQBThread {
public:
    CGetLoginInfoThread();
    ~CGetLoginInfoThread() override;

    // Replaces the delegate of the next lookup and starts the thread unless
    // it runs (then only wakes it; the running lookup ends on its own).
    void StartLookup(const CString& host, CRefCountPtr<CLoginInfoDelegate> delegate);

    DWORD Run();

private:
    static DWORD ThreadProc(void* argument);

    std::mutex m_lock;
    CString m_host;
    CRefCountPtr<CLoginInfoDelegate> m_delegate;
};

// The public record of a user, by user name.
class CAuthTokenProviderPublicUserInfoDelegate : public CUserStoreClientDelegate {
public:
    explicit CAuthTokenProviderPublicUserInfoDelegate(std::string userName) : m_userName(std::move(userName)) {}
    bool Execute(CUserStoreClient& client) override;

    quillbox::orbis::PublicUserInfo info;

private:
    const std::string m_userName;
};

}  // namespace qbsync
