#include "qbclient/sync/ondemand/DownloadProgress.h"

#include <mutex>
#include <utility>

namespace qbsync {

namespace {

class CHeadlessProgress : public IDownloadProgress {
public:
    void Start(const DownloadProgressRequest&) override {}
    void SetPosition(UINT, UINT) override {}
    void Stop() override {}
};

std::mutex g_factoryLock;
DownloadProgressFactory g_factory;

}  // namespace

DownloadProgressFactory SetDownloadProgressFactory(DownloadProgressFactory factory)
{
    std::lock_guard<std::mutex> guard(g_factoryLock);
    return std::exchange(g_factory, std::move(factory));
}

std::unique_ptr<IDownloadProgress> CreateDownloadProgress()
{
    DownloadProgressFactory factory;
    {
        std::lock_guard<std::mutex> guard(g_factoryLock);
        factory = g_factory;
    }
    std::unique_ptr<IDownloadProgress> progress = factory ? factory() : nullptr;
    if (!progress)
        progress = std::make_unique<CHeadlessProgress>();
    return progress;
}

}  // namespace qbsync
