#include "qbclient/core/lifetime/Singleton.h"

#include "qbclient/core/diagnostics/Logger.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>

namespace {

// Guards which list is current. Entries are put in under it, so a list is
// never freed while a registration is adding to it.
std::mutex g_atExitMutex;
std::unique_ptr<CDeferredProcCallList> g_atExitList;
std::atomic<bool> g_atExitListRan{false};

CDeferredProcCallList& CurrentListLocked()
{
    if (!g_atExitList)
        g_atExitList = std::make_unique<CDeferredProcCallList>();
    return *g_atExitList;
}

std::string ReadableTypeName(const char* mangled)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace

void CAtExit::Register(CAtExit* entry)
{
    if (!entry)
        return;
    std::lock_guard<std::mutex> lock(g_atExitMutex);
    CurrentListLocked().InsertFront(entry);
}

CDeferredProcCallList* GetAtExitList()
{
    std::lock_guard<std::mutex> lock(g_atExitMutex);
    return &CurrentListLocked();
}

void RunAtExitList()
{
    for (;;) {
        CDeferredProcCallList* list = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_atExitMutex);
            if (!g_atExitList)
                break;
            list = g_atExitList.get();
        }
        list->ExecuteAll();

        // Free the list only when nothing slipped in after its drain;
        // otherwise drain it again.
        std::unique_ptr<CDeferredProcCallList> drained;
        {
            std::lock_guard<std::mutex> lock(g_atExitMutex);
            if (g_atExitList->GetCount() == 0)
                drained = std::move(g_atExitList);
        }
    }
    g_atExitListRan.store(true, std::memory_order_release);
}

bool HasAtExitListRun()
{
    return g_atExitListRan.load(std::memory_order_acquire);
}

namespace qb::detail {

void LogRefusedSingleton(const char* typeName)
{
    const std::string name = ReadableTypeName(typeName);
    ::qb::ProcessLogger().Error(u"CSingletonT::Instance: %hs requested after shutdown, not created\n", name.c_str());
}

}  // namespace qb::detail
