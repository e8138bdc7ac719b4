#include "qbclient/app/base/links/UrlExecutor.h"

#include "platform/Shell.h"
#include "qbclient/app/base/links/ServicePages.h"
#include "qbclient/app/base/links/UrlSecurityController.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/net/Url.h"

#include <mutex>

namespace DeepLink {

namespace {

std::mutex& BuilderMutex()
{
    static std::mutex mutex;
    return mutex;
}

SignedInUrlBuilder& Builder()
{
    static SignedInUrlBuilder builder;
    return builder;
}

bool BuildSignedInUrl(const CString& url, CString& signedInUrl)
{
    SignedInUrlBuilder builder;
    {
        std::lock_guard<std::mutex> lock(BuilderMutex());
        builder = Builder();
    }
    signedInUrl.Empty();
    return builder && builder(url, signedInUrl);
}

bool AsksForSignIn(const CDeepLink& link)
{
    return link.GetQueryValue(u"SetAuth").CompareNoCase(u"true") == 0 ||
           link.GetQueryValue(u"SetAuthToken").CompareNoCase(u"true") == 0;
}

}  // namespace

void SetSignedInUrlBuilder(SignedInUrlBuilder builder)
{
    std::lock_guard<std::mutex> lock(BuilderMutex());
    Builder() = std::move(builder);
}

int CUrlExecutor::Execute(const CDeepLinkPtr& link)
{
    if (!link || link->GetKind() != CDeepLink::kHttps)
        return kNotMine;
    const CUrlSecurityController* security = CSingletonT<CUrlSecurityController>::Instance();
    if (!security || !security->IsUrlTrusted(link->GetUrl()))
        return kFailed;

    CString url = link->GetUrl();
    bool signedIn = false;
    if (AsksForSignIn(*link)) {
        if (security->IsServiceUrl(url)) {
            CString signedInUrl;
            BuildSignedInUrl(url, signedInUrl);
            url = signedInUrl;
            signedIn = true;
        } else {
            qb::ProcessLogger().Info(u"CUrlExecutor: no sign-in for a page outside the service: %s",
                                     GetUrlForLog(url).GetString());
        }
    }
    if (url.IsEmpty() || !security->IsUrlTrusted(url))
        return kFailed;
    // A signed-in URL carries the token, which must never reach the opener's
    // command line: the browser gets a private redirect page instead.
    const CString target = signedIn ? WriteBrowserRedirectFile(url) : url;
    const bool opened = !target.IsEmpty() &&
                        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, target, nullptr, nullptr,
                                                                SW_SHOWNORMAL)) > 32;
    return opened ? kHandled : kFailed;
}

}  // namespace DeepLink
