#include "qbclient/app/base/identity/BootstrapProfile.h"

#include <mutex>

namespace qb {
namespace {

std::mutex& SourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const IBootstrapProfileSource>& Source()
{
    static std::shared_ptr<const IBootstrapProfileSource> source;
    return source;
}

}  // namespace

void SetBootstrapProfileSource(std::shared_ptr<const IBootstrapProfileSource> source)
{
    std::lock_guard<std::mutex> lock(SourceMutex());
    Source() = std::move(source);
}

std::shared_ptr<const IBootstrapProfileSource> GetBootstrapProfileSource()
{
    std::lock_guard<std::mutex> lock(SourceMutex());
    return Source();
}

}  // namespace qb

CString GetActiveBootstrapProfileName()
{
    const auto source = qb::GetBootstrapProfileSource();
    return source ? source->GetActiveProfileName() : CString();
}

CString GetActiveBootstrapServiceHost()
{
    const auto source = qb::GetBootstrapProfileSource();
    return source ? source->GetActiveServiceHost() : CString();
}

bool IsChinaProfile()
{
    return GetActiveBootstrapProfileName() == CString(kLocalEditionProfileName);
}
