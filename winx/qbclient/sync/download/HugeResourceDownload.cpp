#include "qbclient/sync/download/HugeResourceDownload.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/net/WinInetErrorName.h"
#include "qbclient/core/text/FormatByteSize.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/AuthTokenProvider.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/NoteSaver.h"

#include "platform/Http.h"
#include "platform/Thread.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qbsync {

namespace {

CString ByteSize(ULONGLONG bytes)
{
    CString text;
    FormatByteSize(text, bytes, 0);
    return text;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Scheme and host of an absolute URL (lower case); false when it has none.
bool SplitUrl(const std::string& url, std::string& scheme, std::string& host)
{
    const size_t colon = url.find("://");
    if (colon == std::string::npos)
        return false;
    scheme = Lower(url.substr(0, colon));
    const size_t start = colon + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (authority.find('@') != std::string::npos)
        return false;
    int port = 0;
    CSyncContext::SplitHostAndPort(authority, host, port);
    host = Lower(host);
    return !host.empty();
}

// The failed step of a download, for its failure lines.
struct DownloadFailure {
    const char16_t* step = nullptr;
    DWORD error = 0;
};

}  // namespace

std::string HugeResourceDownloader::ResourceUrl(const GUID& guid) const
{
    return m_urlPrefix + "res/" + Lower(GuidToStdString(guid));
}

bool HugeResourceDownloader::MayCarryToken() const
{
    std::string scheme;
    std::string host;
    if (!SplitUrl(m_urlPrefix, scheme, host))
        return false;
    std::string serviceHost;
    int port = 0;
    CSyncContext::SplitHostAndPort(SyncContext().GetHost(), serviceHost, port);
    serviceHost = Lower(serviceHost);
    const bool serviceOrSubdomain = host == serviceHost || EndsWith(host, "." + serviceHost);
    if (!serviceOrSubdomain)
        return false;
    return scheme == "https" || (scheme == "http" && winx::IsLoopbackHost(host));
}

bool DownloadHugeResourceData(const HugeResourceDownloader& downloader, const GUID& guid, CMemBlock& data)
{
    const std::string url = downloader.ResourceUrl(guid);
    const CString name{std::string_view(url)};
    if (!downloader.MayCarryToken()) {
        SyncLogError(u"Downloading resource: %s skipped: the token goes only to the service over https",
                     name.GetString());
        return false;
    }
    SyncLogInfo(u"Downloading resource: %s", name.GetString());

    winx::CHttpSession session(SyncContext().GetUserAgent());
    winx::CHttpRequest request(session);
    DownloadFailure failure;
    const auto fail = [&](const char16_t* step, DWORD error) {
        failure = {step, error};
        return false;
    };
    bool cancelled = false;
    ULONGLONG total = 0;
    const bool received = [&] {
        if (const DWORD error = request.Open("GET", url))
            return fail(u"opening request", error);
        request.SetBodyCarriesCredentials();
        request.SetHeader("Auth", downloader.GetToken());
        request.SetHeader("User-Agent", SyncContext().GetUserAgent());
        request.SetHeader("Content-Language", SyncContext().GetLocale());
        request.SetHeader("Cache-Control", "no-cache");
        if (const DWORD error = request.Send())
            return fail(u"sending request", error);
        if (request.StatusCode() < 200 || request.StatusCode() > 299)
            return fail(u"checking status code", ERROR_HTTP_INVALID_SERVER_RESPONSE);
        const auto length = request.ContentLength();
        if (!length || *length == 0)
            return fail(u"retrieving content length", ERROR_HTTP_HEADER_NOT_FOUND);
        total = *length;
        if (!data.Create(total, false))
            return fail(u"saving data", ERROR_NOT_ENOUGH_MEMORY);
        std::vector<BYTE> block(HugeResourceDownloader::kReadBytes);
        ULONGLONG offset = 0;
        DWORD lastLine = GetTickCount();
        while (offset < total) {
            std::size_t read = 0;
            const std::size_t want = static_cast<std::size_t>(std::min<ULONGLONG>(block.size(), total - offset));
            if (const DWORD error = request.Read(block.data(), want, read))
                return fail(u"reading data", error);
            if (read == 0)
                return fail(u"reading data", ERROR_INTERNET_CONNECTION_RESET);
            if (SyncContext().IsStopRequested()) {
                SyncLogInfo(u"Downloading resource: %s cancelled", name.GetString());
                cancelled = true;
                return false;
            }
            if (!data.Write(block.data(), read, offset))
                return fail(u"saving data", ERROR_NOT_ENOUGH_MEMORY);
            offset += read;
            if (GetTickCount() - lastLine > HugeResourceDownloader::kProgressIntervalMs) {
                SyncLogInfo(u"Downloading resource: %s, %s of %s received", name.GetString(),
                            ByteSize(offset).GetString(), ByteSize(total).GetString());
                lastLine = GetTickCount();
            }
        }
        return true;
    }();
    if (received) {
        SyncLogInfo(u"Downloading resource: %s, %s received", name.GetString(), ByteSize(total).GetString());
        return true;
    }
    data.Close();
    if (!cancelled) {
        SyncLogError(u"Downloading resource: %s failed", name.GetString());
        SyncLogError(u"* error: (%s) %s", failure.step, GetWinInetErrorName(failure.error).GetString());
    }
    return false;
}

std::optional<HugeResourceDownloader> AccountHugeResourceDownloader(CQBBase& base)
{
    std::string prefix;
    base.GetTextAttrUtf8(base.GetBaseItemUid(), base.Aid(AttrDict::ACCOUNT_WEBAPIURLPREFIX), prefix);
    const std::shared_ptr<IAuthTokenProvider> provider = GetAuthTokenProvider();
    if (prefix.empty() || !provider)
        return std::nullopt;
    return HugeResourceDownloader(prefix, provider->GetAccountAuthToken());
}

bool DownloadAndQueueHugeResources(const std::vector<quillbox::orbis::Resource>& resources, CQBBase& base,
                                   void* context, int scope, CSyncBaseWriterTaskList& writers)
{
    if (resources.empty())
        return false;
    const std::optional<HugeResourceDownloader> downloader = AccountHugeResourceDownloader(base);
    if (!downloader)
        return false;
    CSyncBaseWriterTaskList queued;
    for (const quillbox::orbis::Resource& resource : resources) {
        if (SyncContext().IsStopRequested())
            return false;
        auto data = std::make_unique<CMemBlock>();
        if (!DownloadHugeResourceData(*downloader, ParseGuid(resource.guid), *data))
            continue;
        CRefCountPtr<CSyncBaseWriterTask> task(
            new CSyncHugeResourceWriterTask(&base, context, resource, std::move(data), scope));
        if (GetSyncBaseWriter()->AddTask(task.Get(), CSyncLog::GetThreadSyncLogValue())) {
            queued.Add(task.Get());
            writers.Add(task.Get());
        }
    }
    return queued.WaitForAll();
}

CSyncHugeResourceWriterTask::CSyncHugeResourceWriterTask(CQBBase* base, void* context,
                                                         const quillbox::orbis::Resource& resource,
                                                         std::unique_ptr<CMemBlock> data, int scope)
    : CSyncBaseWriterTask(base, context, u"hugeResourceWriterTask"),
      m_resource(resource),
      m_data(std::move(data)),
      m_scope(scope)
{
}

bool CSyncHugeResourceWriterTask::Execute()
{
    SyncLogDebug(u"CSyncHugeResourceWriterTask::Execute: %s\n", ByteSize(static_cast<ULONGLONG>(std::max(m_resource.data.size, 0))).GetString());
    return WriteResources();
}

bool CSyncHugeResourceWriterTask::WriteResources()
{
    CString label;
    label.Format(u"CSyncHugeResourceWriterTask::WriteResources: %u byte resource written in ",
                 static_cast<UINT>(std::max(m_resource.data.size, 0)));
    CBlockProfile profile(label, u"\n");
    SyncLogInfo(u"Writing %s resource", ByteSize(static_cast<ULONGLONG>(std::max(m_resource.data.size, 0))).GetString());
    CQBBase& base = *GetBase();
    CSharedLockGuard hold(&base.GetLock());
    CTran tran(&base);
    OrbisNoteSaver saver(base, nullptr);
    CItem* item = saver.SaveResource(tran, m_resource, m_scope);
    if (!item) {
        SyncLogError(u"Failed to save resource \"%S\"", m_resource.guid.c_str());
        return false;
    }
    if (!base.WriteResourceDataToFile(*item, *m_data)) {
        SyncLogError(u"Failed to add resource \"%S\" data", m_resource.guid.c_str());
        return false;
    }
    if (!Commit(tran, u"writeHugeResource", 0))
        return false;
    m_writtenUids.InsertAll(saver.GetSavedItems());
    return true;
}

}  // namespace qbsync
