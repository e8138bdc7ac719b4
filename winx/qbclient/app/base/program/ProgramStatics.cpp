#include "qbclient/app/base/program/ProgramStatics.h"

#include "platform/Registry.h"
#include "qbclient/app/base/program/AppHelper.h"
#include "qbclient/app/base/display/DisplayScale.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/app/base/program/ProgramTexts.h"
#include "qbclient/app/base/program/SeededRandom.h"
#include "qbclient/core/buffers/BufferCallbacks.h"
#include "qbclient/core/threads/QBThreadCallback.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/core/text/TextServices.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<CRegistryStore> g_registry;
std::unique_ptr<Global> g_global;
std::shared_ptr<CAppHelper> g_appHelper;
std::unique_ptr<CProgramTexts> g_texts;
std::unique_ptr<CDisplayDefaults> g_displayDefaults;
std::unique_ptr<CSeededRandom> g_syncPollingRandom;
std::unique_ptr<CSeededRandom> g_analyticsSamplingRandom;
std::unique_ptr<CSeededRandom> g_analyticsEventSamplingRandom;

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
    // The registry first: the options are read from it.
    g_registry = std::make_unique<CRegistryStore>(HKEY_CURRENT_USER);
    g_registry->SetPath(kOptionsKeyPart1, kOptionsKeyPart2, kOptionsKeyPart3);
    // The application object loads the options, then opens the log; from
    // here on everything may log.
    g_global = std::make_unique<Global>(*g_registry);
    // The observers of buffers and worker threads, before any worker starts.
    g_appHelper = std::make_shared<CAppHelper>();
    SetBufferCallbacks(g_appHelper);
    SetQBThreadCallback(g_appHelper);

    // Inter-process vocabulary.
    RegisterIpcVocabulary();
    // Program texts.
    g_texts = std::make_unique<CProgramTexts>();

    // Display: the scale before the defaults that read it.
    DisplayScalePercent = GetScreenDpiPercent();
    g_displayDefaults = std::make_unique<CDisplayDefaults>();

    // Small random generators.
    g_syncPollingRandom = std::make_unique<CSeededRandom>();
    g_analyticsSamplingRandom = std::make_unique<CSeededRandom>();
    g_analyticsEventSamplingRandom = std::make_unique<CSeededRandom>();

    // Text services: the Unicode normaliser and the search stop words.
    InitTextServices();
}

void TermProgramStatics()
{
    TermTextServices();
    g_analyticsEventSamplingRandom.reset();
    g_analyticsSamplingRandom.reset();
    g_syncPollingRandom.reset();
    g_displayDefaults.reset();
    g_texts.reset();
    SetQBThreadCallback({});
    SetBufferCallbacks({});
    g_appHelper.reset();
    g_global.reset();
    g_registry.reset();
    // The next InitProgramStatics opens the registry file of the home it
    // finds then.
    winx::CloseRegistry();
}

CRegistryStore& OptionsRegistryStore()
{
    if (!g_registry)
        ReportMissingStatics("the main registry store");
    return *g_registry;
}

CProgramTexts& ProgramTexts()
{
    if (!g_texts)
        ReportMissingStatics("the program's texts");
    return *g_texts;
}

CDisplayDefaults& DisplayDefaults()
{
    if (!g_displayDefaults)
        ReportMissingStatics("the display defaults");
    return *g_displayDefaults;
}

CSeededRandom& SyncPollingRandom()
{
    if (!g_syncPollingRandom)
        ReportMissingStatics("the sync polling generator");
    return *g_syncPollingRandom;
}

CSeededRandom& AnalyticsSamplingRandom()
{
    if (!g_analyticsSamplingRandom)
        ReportMissingStatics("the analytics sampling generator");
    return *g_analyticsSamplingRandom;
}

CSeededRandom& AnalyticsEventSamplingRandom()
{
    if (!g_analyticsEventSamplingRandom)
        ReportMissingStatics("the analytics event sampling generator");
    return *g_analyticsEventSamplingRandom;
}

Global& Global::Instance()
{
    if (!g_global)
        ReportMissingStatics("the application object");
    return *g_global;
}
