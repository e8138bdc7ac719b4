#include "qbclient/app/base/ProgramStatics.h"

#include "qbclient/app/base/Global.h"
#include "qbclient/core/RegistryStore.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<CRegistryStore> g_registry;
std::unique_ptr<Global> g_global;

[[noreturn]] void ReportMissingStatics(const char* what)
{
    std::fprintf(stderr, "%s used outside InitProgramStatics/TermProgramStatics\n", what);
    std::abort();
}

}  // namespace

void InitProgramStatics()
{
    if (g_global)
        return;
    g_registry = std::make_unique<CRegistryStore>(HKEY_CURRENT_USER);
    g_registry->SetPath(u"Software", u"Halvora Tamsu", u"Coralink");
    g_global = std::make_unique<Global>(*g_registry);
}

void TermProgramStatics()
{
    g_global.reset();
    g_registry.reset();
}

CRegistryStore& OptionsRegistryStore()
{
    if (!g_registry)
        ReportMissingStatics("the main registry store");
    return *g_registry;
}

Global& Global::Instance()
{
    if (!g_global)
        ReportMissingStatics("the application object");
    return *g_global;
}
