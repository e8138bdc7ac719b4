#include "qbclient/app/base/program/AccountContext.h"

#include <atomic>

namespace {

std::atomic<IAccountContext*>& Registered()
{
    static std::atomic<IAccountContext*> context{nullptr};
    return context;
}

}  // namespace

void SetAccountContext(IAccountContext* context)
{
    Registered().store(context);
}

IAccountContext* GetAccountContext()
{
    return Registered().load();
}
