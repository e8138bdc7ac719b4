#include "qbclient/app/base/links/ServicePages.h"

#include "qbclient/core/files/TempFileList.h"
#include "qbclient/core/net/AuthTokenSource.h"
#include "qbclient/core/net/ServiceEndpoint.h"
#include "qbclient/core/net/Url.h"
#include "qbclient/core/xml/XMLWriter.h"

#include "platform/File.h"
#include "platform/Handle.h"
#include "platform/Shell.h"
#include "platform/Unicode.h"
#include "platform/Window.h"

namespace {

struct ServicePage {
    const char16_t* path;
    bool signedIn;
};

constexpr ServicePage kPages[] = {
    {u"/UsageSurvey.action", true},
    {u"/contact/support/kb/#!/article/89416158", false},
    {u"/contact/support/kb/#!/article/23258452", false},
};

CString Escaped(const CString& text)
{
    CString escaped = text;
    UrlEscape(escaped, URL_ESCAPE_MODE_COMPONENT);
    return escaped;
}

// The redirect files of this run, deleted when the program ends.
CTempFileList& RedirectFiles()
{
    static CTempFileList files(u"page");
    return files;
}

}  // namespace

CString BuildServicePageUrl(UINT kind)
{
    if (kind >= std::size(kPages))
        return CString();
    const ServicePage& page = kPages[kind];
    const auto endpoint = qb::GetServiceEndpoint();
    if (!endpoint)
        return CString();
    const CString host(winx::Utf8ToUtf16(endpoint->GetServiceHost()).c_str());
    if (!page.signedIn)
        return CString(u"https://") + host + page.path;
    const auto tokens = qb::GetAuthTokenSource();
    const CString token(winx::Utf8ToUtf16(tokens ? tokens->GetAuthToken() : std::string()).c_str());
    return CString(u"https://") + host + u"/SetAuthToken.action?auth=" + Escaped(token) + u"&targetUrl=" +
           Escaped(page.path);
}

CString WriteBrowserRedirectFile(const CString& url)
{
    CString path;
    winx::CHandle file(winx::CreateUniqueTempFile(u"page", u".html", path));
    if (!file.IsValid())
        return CString();
    RedirectFiles().Register(path, false);
    CString escaped = url;
    EscapeXMLEntities(escaped);
    const std::string target = escaped.ToUtf8();
    const std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                             "<meta name=\"referrer\" content=\"no-referrer\">"
                             "<meta http-equiv=\"refresh\" content=\"0;url=" +
                             target + "\"></head><body><a href=\"" + target + "\">Continue</a></body></html>\n";
    DWORD written = 0;
    if (!WriteFile(file.Get(), page.data(), static_cast<DWORD>(page.size()), &written, nullptr) ||
        written != page.size())
        return CString();
    return path;
}

bool OpenServicePage(UINT kind)
{
    const CString url = BuildServicePageUrl(kind);
    if (url.IsEmpty())
        return false;
    CString target = url;
    if (kind < std::size(kPages) && kPages[kind].signedIn) {
        target = WriteBrowserRedirectFile(url);
        if (target.IsEmpty())
            return false;
    }
    ShellExecuteW(nullptr, nullptr, target.GetString(), nullptr, nullptr, SW_SHOWNORMAL);
    return true;
}
