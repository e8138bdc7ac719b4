#include "qbclient/telemetry/update/UpdateHosts.h"

#include "qbclient/core/net/Url.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/telemetry/update/AutoUpdateCache.h"

#include "platform/Http.h"

namespace {

CString ReadHost(CRegistryStore& registry, const char16_t* name)
{
    CString host;
    if (!registry.ReadString(host, name, kAutoUpdateSubKey))
        return CString();
    return host.Trim();
}

// The host without a port: "[::1]:8080" gives "[::1]", "h:443" gives "h".
CString HostName(const CString& host)
{
    if (host.GetLength() > 0 && host[0] == u'[') {
        const int end = host.Find(u']');
        return end < 0 ? host : host.Left(end + 1);
    }
    const int colon = host.Find(u':');
    return colon < 0 ? host : host.Left(colon);
}

bool IsLoopback(const CString& host)
{
    return winx::IsLoopbackHost(HostName(host).ToUtf8());
}

}  // namespace

CString GetUpdateServiceHost(CRegistryStore& registry)
{
    return ReadHost(registry, u"UpdateServiceHost");
}

CString GetContentHost(CRegistryStore& registry)
{
    return ReadHost(registry, u"ContentHost");
}

CString MakeHostUrl(const CString& host, const CString& path)
{
    if (host.IsEmpty())
        return CString();
    return CString(IsLoopback(host) ? u"http://" : u"https://") + host + path;
}

bool IsUrlOnHost(const CString& url, const CString& host)
{
    if (host.IsEmpty())
        return false;
    const int schemeEnd = url.Find(u"://");
    if (schemeEnd < 0)
        return false;
    const CString scheme = url.Left(schemeEnd);
    const bool https = scheme.CompareNoCase(u"https") == 0;
    if (!https && !(scheme.CompareNoCase(u"http") == 0 && IsLoopback(host)))
        return false;
    const int start = schemeEnd + 3;
    int end = start;
    while (end < url.GetLength() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    const CString authority = url.Mid(start, end - start);
    return authority.Find(u'@') < 0 && authority.CompareNoCase(host) == 0;
}
