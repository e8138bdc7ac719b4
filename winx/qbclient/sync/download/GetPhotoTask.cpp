#include "qbclient/sync/download/GetPhotoTask.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/net/Url.h"
#include "qbclient/core/net/UrlLoader.h"
#include "qbclient/core/net/WinInetErrorName.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/AuthTokenProvider.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/Http.h"

namespace qbsync {

namespace {

// INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE: no cached copy is
// used or kept.
constexpr DWORD kPhotoRequestFlags = 0x84000000;

bool IsOnDomain(const std::string& host, const std::string& domain)
{
    if (domain.empty() || host.size() < domain.size())
        return false;
    if (host.size() == domain.size())
        return host == domain;
    return host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

CString PhotoRequestUrl(const CString& url)
{
    // A photo address that holds a query already gets the size as one more
    // parameter, not a second "?".
    CString request;
    request.Format(url.Find(u'?') >= 0 ? u"%s&size=%u" : u"%s?size=%u", url.GetString(), CSyncGetPhotoTask::kPhotoSize);
    return request;
}

}  // namespace

bool IsServiceCookieUrl(const CString& url)
{
    CUrlComponents parts;
    if (!CrackUrl(url, parts) || !parts.user.IsEmpty() || !parts.password.IsEmpty())
        return false;
    CString lower = parts.host;
    const std::string host = lower.MakeLower().ToUtf8();
    std::string serviceHost;
    int port = 0;
    CSyncContext::SplitHostAndPort(SyncContext().GetHost(), serviceHost, port);
    for (char& c : serviceHost)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!IsOnDomain(host, serviceHost))
        return false;
    if (parts.scheme.CompareNoCase(u"https") == 0)
        return true;
    return parts.scheme.CompareNoCase(u"http") == 0 && winx::IsLoopbackHost(host);
}

CSyncGetPhotoTask::CSyncGetPhotoTask(CQBBase* base, void* context, const CString& url)
    : CSyncTask(base, context, u"syncGetPhotoTask"), m_url(url)
{
}

bool CSyncGetPhotoTask::DownloadPhoto(CBuffer& photo)
{
    CUrlLoader loader;
    loader.SetUserAgent(Utf8ToCString(SyncContext().GetUserAgent().c_str()));
    const CString url = PhotoRequestUrl(m_url);
    if (IsServiceCookieUrl(url)) {
        const std::shared_ptr<IAuthTokenProvider> provider = GetAuthTokenProvider();
        const CString token = provider ? Utf8ToCString(provider->GetAuthToken().c_str()) : CString();
        const bool secure = url.Left(6).CompareNoCase(u"https:") == 0;
        if (!loader.SetCookie(url, u"auth", token, secure)) {
            SyncLogError(u"Failed to set cookie for url=%s, error=%s", url.GetString(),
                         GetWinInetErrorName(loader.GetLastError()).GetString());
            return false;
        }
    }
    if (!loader.Load(photo, url, nullptr, kPhotoRequestFlags, 0)) {
        SyncLogError(u"Image download failed, error=%s, statusCode=%u,  statusText=%s, url=%s",
                     GetWinInetErrorName(loader.GetLastError()).GetString(),
                     static_cast<UINT>(loader.GetStatusCode()), loader.GetStatusText().GetString(), url.GetString());
        return false;
    }
    m_bytesReceived += photo.GetSize();
    return true;
}

DWORD CSyncGetPhotoTask::Run()
{
    CSyncTaskRun run(*this, u"CSyncGetPhotoTask");
    CBuffer photo;
    if (DownloadPhoto(photo)) {
        if (m_pBase->SetBlob(m_pBase->GetBaseItemUid(), m_pBase->Aid(AttrDict::USER_PHOTOIMAGEDATA), photo.GetData(),
                             photo.GetSize()))
            (void)m_pBase->ModifyBaseLocalFlags(0, kPhotoStoredFlag);
        else
            SyncLogError(u"Could not save user's photo, error: %s", CBaseLastError::GetErrorText().GetString());
    }
    // A photo that did not arrive is fetched by a later run; the run goes on.
    run.Finish(true);
    return 0;
}

}  // namespace qbsync
