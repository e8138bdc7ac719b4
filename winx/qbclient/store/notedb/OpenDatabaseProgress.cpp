#include "qbclient/store/notedb/OpenDatabaseProgress.h"

#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/core/diagnostics/Logger.h"

#include <cstdint>

namespace {

IBaseAppHooks& Hooks()
{
    return CBaseController::Instance()->AppHooks();
}

}  // namespace

CString GetOpenProgressText(const CString& key)
{
    static const struct {
        const char16_t* key;
        const char16_t* text;
    } kTexts[] = {
        {u"OpenDatabaseProgress_OpeningDatabase", u"Opening database"},
        {u"OpenDatabaseProgress_InitializingIndexTables", u"Initializing attribute index tables"},
        {u"OpenDatabaseProgress_ApplyingFixups", u"Applying database fix ups"},
        {u"OpenDatabaseProgress_InitializingIndex", u"Initializing index"},
    };
    for (const auto& entry : kTexts) {
        if (key == entry.key)
            return entry.text;
    }
    return key;
}

COpenDatabaseProgress::COpenDatabaseProgress()
{
    QB_LOG_DEBUG(u"COpenDatabaseProgress::ctor: %08x", qb::AddressText(this));
}

COpenDatabaseProgress::~COpenDatabaseProgress()
{
    QB_LOG_DEBUG(u"COpenDatabaseProgress::dtor: %08x", qb::AddressText(this));
    if (m_shown && CBaseController::Peek())
        Stop();
}

void COpenDatabaseProgress::Start(HWND owner, const CString& text, DWORD delayMs)
{
    if (m_shown)
        Stop();
    Hooks().StartProgress(owner, text, delayMs);
    m_shown = true;
}

void COpenDatabaseProgress::SetText(const CString& text)
{
    if (m_shown)
        Hooks().SetProgressText(text);
}

void COpenDatabaseProgress::Stop()
{
    if (!m_shown)
        return;
    m_shown = false;
    Hooks().StopProgress();
}
