#include "qbclient/telemetry/analytics/AnalyticsPerformanceController.h"

#include "platform/Com.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/telemetry/analytics/GeneralAnalyticsController.h"

namespace {

constexpr UINT kRate = 100;

CString WindowLabel(bool singleNoteWindow)
{
    return singleNoteWindow ? u"single_note_view" : u"in_app";
}

}  // namespace

CAnalyticsPerformanceController::CAnalyticsPerformanceController()
    : CAnalyticsPerformanceController(QueueGeneralAnalyticsEvent)
{
}

CAnalyticsPerformanceController::CAnalyticsPerformanceController(Queue queue) : m_queue(std::move(queue)) {}

CString CAnalyticsPerformanceController::NewIdentifier()
{
    GUID guid{};
    return SUCCEEDED(CoCreateGuid(&guid)) ? FormatGuid(guid) : CString();
}

void CAnalyticsPerformanceController::Send(const CString& category, const CString& action, const CString& label,
                                           LONGLONG value, int flags)
{
    (void)m_queue(std::make_shared<CGeneralAnalyticsBasicEvent>(category, action, label, value, flags,
                                                                kAnalyticsAllContexts),
                  kRate);
}

void CAnalyticsPerformanceController::SendEnd(CString& id, const CString& action)
{
    if (id.IsEmpty())
        return;
    Send(u"app", action, id);
    id.Empty();
}

void CAnalyticsPerformanceController::OnAppLaunch()
{
    m_launchId = NewIdentifier();
    Send(u"app_launch", u"launch", u"", 1);
}

void CAnalyticsPerformanceController::OnSignInStart()
{
    m_signInId = NewIdentifier();
    Send(u"app", u"sign_in_start", m_signInId);
}

void CAnalyticsPerformanceController::OnSignInEnd()
{
    SendEnd(m_signInId, u"sign_in_end");
}

void CAnalyticsPerformanceController::OnSignOutStart()
{
    m_signOutId = NewIdentifier();
    Send(u"app", u"sign_out_start", m_signOutId);
}

void CAnalyticsPerformanceController::OnSignOut()
{
    SendEnd(m_signOutId, u"sign_out");
}

void CAnalyticsPerformanceController::OnNoteCreateStart()
{
    m_noteCreateId = NewIdentifier();
    Send(u"note", u"create", u"start_time");
}

void CAnalyticsPerformanceController::OnNoteListRendered()
{
    if (m_noteListShown)
        return;
    m_noteListShown = true;
    Send(u"notelist", u"render", m_launchId);
    m_launchId.Empty();
}

void CAnalyticsPerformanceController::OnNoteClick(bool singleNoteWindow)
{
    m_noteOpenPending = true;
    Send(u"note", u"click", WindowLabel(singleNoteWindow), kAnalyticsNoValue, kAnalyticsFlagDimension8);
}

void CAnalyticsPerformanceController::OnNoteRendered(UINT noteUid, bool singleNoteWindow,
                                                     const RenderedNoteFacts& note)
{
    CString kind;
    if (noteUid == 0 && !m_noteCreateId.IsEmpty()) {
        m_noteCreateId.Empty();
        kind = u"create";
    } else if (noteUid != 0 && m_noteOpenPending) {
        m_noteOpenPending = false;
        kind = u"render";
    }
    if (!kind.IsEmpty())
        Send(u"note", kind + u"_end", WindowLabel(singleNoteWindow));
    if (noteUid == 0)
        return;

    static const std::pair<const char16_t*, const char16_t*> kPresets[] = {
        {u"preset_note_member", u"member_note"},
        {u"preset_note_administrator", u"administrator_note"},
        {u"preset_note_introduction", u"introduction_note"},
        {u"preset_note_mindmap", u"mindmap_note"},
    };
    for (const auto& [source, action] : kPresets) {
        if (note.source == source) {
            (void)m_queue(std::make_shared<CGeneralAnalyticsNoteEvent>(u"preset_note", action, u"click", note.source,
                                                                       note.noteId, 0, kAnalyticsAllContexts),
                          kRate);
            return;
        }
    }
    if (note.isRteNote)
        (void)m_queue(std::make_shared<CGeneralAnalyticsNoteEvent>(u"RTE", u"note_view", u"", note.source,
                                                                   note.noteId, 0, kAnalyticsAllContexts),
                      kRate);
}
