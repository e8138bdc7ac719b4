#pragma once
// Resources whose data is too large for a Thrift answer: their bodies are
// downloaded over plain HTTP, GET "<web API URL prefix>res/<guid>" with the
// account's token in an "Auth:" header, streamed in reads of at most
// 256 KiB into a paging-store block of the announced length, and stored by
// a huge-resource writer task as the resource's data file.
//
// The token goes only to the service: over https to the service host or a
// subdomain of it (plain http only to a loopback host); any other prefix
// skips the download.

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/core/buffers/MemBlock.h"
#include "qbclient/sync/base/SyncBaseWriter.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qbsync {

class HugeResourceDownloader {
public:
    static constexpr std::size_t kReadBytes = 256 * 1024;
    static constexpr DWORD kProgressIntervalMs = 9999;

    HugeResourceDownloader(std::string urlPrefix, std::string token)
        : m_urlPrefix(std::move(urlPrefix)), m_token(std::move(token))
    {
    }

    // "<prefix>res/<guid in lower case, no braces>".
    std::string ResourceUrl(const GUID& guid) const;
    // Whether the prefix names the service in a form the token may go to.
    bool MayCarryToken() const;

    const std::string& GetUrlPrefix() const { return m_urlPrefix; }
    const std::string& GetToken() const { return m_token; }

private:
    std::string m_urlPrefix;
    std::string m_token;
};

// The downloader of the account's web API URL prefix with its current
// token; empty when the database has no prefix or no token provider is set.
std::optional<HugeResourceDownloader> AccountHugeResourceDownloader(CQBBase& base);

// Downloads the resource's data into `data` (created at the announced
// length); true when the whole body arrived. A stop request ends it at the
// next block.
bool DownloadHugeResourceData(const HugeResourceDownloader& downloader, const GUID& guid, CMemBlock& data);

// Downloads each resource's data in turn, with the account's web API URL
// prefix and current token, and queues a huge-resource writer task for
// each that arrived (into `writers`); a stop request ends the loop. False
// when nothing was done (no resources, no prefix, no token provider) or a
// queued writer task failed.
bool DownloadAndQueueHugeResources(const std::vector<quillbox::orbis::Resource>& resources, CQBBase& base,
                                   void* context, int scope, CSyncBaseWriterTaskList& writers);

class CSyncHugeResourceWriterTask : public CSyncBaseWriterTask {
public:
    CSyncHugeResourceWriterTask(CQBBase* base, void* context, const quillbox::orbis::Resource& resource,
                                std::unique_ptr<CMemBlock> data, int scope);
    bool Execute() override;
    // Stores the resource and its data in one transaction.
    bool WriteResources();

private:
    quillbox::orbis::Resource m_resource;
    // Kept until the task goes, so that a retried attempt writes the same
    // bytes again.
    std::unique_ptr<CMemBlock> m_data;
    const int m_scope;
};

}  // namespace qbsync
