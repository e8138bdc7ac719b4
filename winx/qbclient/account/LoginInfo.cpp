#include "qbclient/account/LoginInfo.h"

#include "qbclient/account/AuthTokenProvider.h"

#include "qbclient/api/values/OrbisExceptions.h"

#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/core/encoding/Utf8ToCString.h"

#include <mutex>

using namespace quillbox::orbis;

namespace qbsync {

CLoginInfoDelegate::CLoginInfoDelegate(const CString& userName, LoginInfo* info,
                                       std::weak_ptr<ILoginInfoCallback> callback)
    : m_userName(userName), m_info(info), m_callback(std::move(callback))
{
    SyncLogDebug(u"CLoginInfoDelegate::ctor: \n");
}

CLoginInfoDelegate::~CLoginInfoDelegate()
{
    SyncLogDebug(u"CLoginInfoDelegate::dtor: \n");
}

int CLoginInfoDelegate::LoginStatusOf(const LoginInfo& info)
{
    return info.__isset.field1 ? info.field1 : 0;
}

bool CLoginInfoDelegate::Execute(CUserStoreClient& client)
{
    SyncLogDebug(u"CLoginInfoDelegate::Execute: \n");
    GetLoginInfoRequest request;
    request.__set_usernameOrEmail(m_userName.ToUtf8());
    const auto failed = [&] {
        SyncLogError(u"Unable to retrieve login info for \"%s\".", m_userName.GetString());
        m_info->__set_field1(0);
    };
    try {
        client.getLoginInfo(*m_info, request);
    } catch (const OrbisUserException& failure) {
        failed();
        SyncLogError(u"OrbisUserException: errorCode=%S parameter=\"%S\"",
                     OrbisErrorCodeName(failure.errorCode).c_str(), failure.parameter.c_str());
    } catch (const OrbisSystemException& failure) {
        failed();
        SyncLogError(u"OrbisSystemException: errorCode=%S message=\"%S\"",
                     OrbisErrorCodeName(failure.errorCode).c_str(), failure.message.c_str());
    }
    if (const auto callback = m_callback.lock())
        callback->OnLoginInfo(m_userName, Utf8ToCString(client.GetServiceHost().c_str()), *m_info);
    return true;
}

void CLoginInfoDelegate::Complete(bool result)
{
    CUserStoreClientDelegate::Complete(result);
    OnExecuted(result);
}

void CLoginInfoDelegate::OnExecuted(bool result)
{
    if (result)
        return;
    if (const auto callback = m_callback.lock())
        callback->OnLoginInfoFailed(m_userName);
}

// ---------------------------------------------------------------------------

CGetLoginInfoThread::CGetLoginInfoThread()
{
    SetName(u"GetLoginInfoThread");
}

CGetLoginInfoThread::~CGetLoginInfoThread()
{
    Stop();
}

void CGetLoginInfoThread::StartLookup(const CString& host, CRefCountPtr<CLoginInfoDelegate> delegate)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_host = host;
        m_delegate = std::move(delegate);
    }
    if (IsRunning())
        Wake();
    else
        Start(&CGetLoginInfoThread::ThreadProc, this);
}

DWORD CGetLoginInfoThread::ThreadProc(void* argument)
{
    return static_cast<CGetLoginInfoThread*>(argument)->Run();
}

DWORD CGetLoginInfoThread::Run()
{
    SyncLogDebug(u"CGetLoginInfoThread::Run: STARTING tid=%04x\n", GetCurrentThreadId());
    CRefCountPtr<CLoginInfoDelegate> delegate;
    CString host;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        delegate = m_delegate;
        host = m_host;
    }
    if (delegate && !IsStopRequested()) {
        CUserStoreClient client;
        client.SetHost(host.ToUtf8());
        client.SetShortTimeouts(true);
        client.Connect(delegate.Get());
    }
    SyncLogDebug(u"CGetLoginInfoThread::Run: FINISHED tid=%04x\n", GetCurrentThreadId());
    return 0;
}

// ---------------------------------------------------------------------------

bool CAuthTokenProviderPublicUserInfoDelegate::Execute(CUserStoreClient& client)
{
    SyncLogDebug(u"CAuthTokenProviderPublicUserInfoDelegate::Execute: \n");
    SyncLogInfo(u"[Auth] Retrieving public info for user \"%S\"", m_userName.c_str());
    client.getPublicUserInfo(info, m_userName);
    return true;
}

// ---------------------------------------------------------------------------
// The provider's lookups

int CAuthTokenProvider::GetLoginStatus(const std::string& userName)
{
    LoginInfo info;
    CRefCountPtr<CLoginInfoDelegate> delegate(new CLoginInfoDelegate(Utf8ToCString(userName.c_str()), &info));
    CUserStoreClient client;
    if (!client.Connect(delegate.Get())) {
        {
            std::lock_guard<CCriticalSection> guard(m_stateLock);
            m_lastErrorKind = client.GetLastErrorKind();
        }
        if (CSyncLog* log = GetSyncLog())
            log->SetThreadValue(CSyncLog::kFailedStatus);
        return 0;
    }
    if (!info.__isset.field1) {
        SyncLogError(u"[Auth] Invalid Login Info response from the service.");
        return 0;
    }
    return info.field1;
}

bool CAuthTokenProvider::GetPublicUserInfo(const std::string& userName, PublicUserInfo& info)
{
    CRefCountPtr<CAuthTokenProviderPublicUserInfoDelegate> delegate(
        new CAuthTokenProviderPublicUserInfoDelegate(userName));
    CUserStoreClient client;
    if (!client.Connect(delegate.Get()))
        return false;
    info = delegate->info;
    return info.userId != 0;
}

}  // namespace qbsync
