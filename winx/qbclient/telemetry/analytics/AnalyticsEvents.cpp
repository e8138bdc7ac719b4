#include "qbclient/telemetry/analytics/AnalyticsEvents.h"

#include "platform/Clock.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/telemetry/analytics/AnalyticsValues.h"

#include <utility>

namespace {

CString ValueText(LONGLONG value)
{
    CString text;
    if (value != kAnalyticsNoValue)
        text.Format(u"%llu", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// ---- CGeneralAnalyticsEvent ----

CGeneralAnalyticsEvent::CGeneralAnalyticsEvent(int flags, WORD mask)
    : m_mask(mask),
      m_flags(flags),
      m_createdTick(GetTickCount()),
      m_createdUtc(GetCurrentUtcDate()),
      m_createdLocal(GetCurrentLocalDate())
{
    if (flags & kAnalyticsFlagDimension8)
        SetCustomDimension(8, u"1");
}

void CGeneralAnalyticsEvent::SetCustomDimension(int number, const CString& text)
{
    m_dimensions[number] = EscapeAnalyticsValue(text);
}

void CGeneralAnalyticsEvent::Emit(CString& out, IAnalyticsContextCallback* sink, const CString& name,
                                  const CString& value, bool always)
{
    if (value.IsEmpty() && !always)
        return;
    out.AppendFormat(u"&%s=%s", name.GetString(), value.GetString());
    if (sink)
        sink->AddParameter(name, value);
}

void CGeneralAnalyticsEvent::Serialize(UINT userId, const AnalyticsIdentity& identity,
                                       IAnalyticsContextCallback& sink) const
{
    sink.Reset();
    sink.AddParameter(u"t", GetType());
    sink.AddParameter(u"cid", identity.clientId);
    sink.AddParameter(u"an", identity.appName);
    sink.AddParameter(u"av", identity.appVersion);
    sink.AddParameter(u"ul", identity.language);
    sink.AddParameter(u"sr", identity.screenResolution);
    sink.SetUserId(userId);
    CString ignored;
    GetParameters(ignored, &sink);
    sink.SetTimes(m_createdTick, m_createdUtc, m_createdLocal);
    CString name;
    for (const auto& [number, value] : m_dimensions) {
        name.Format(u"cd%d", number);
        sink.AddParameter(name, value);
    }
}

CString CGeneralAnalyticsEvent::GetLogText() const
{
    CString text;
    GetParameters(text, nullptr);
    return UnescapeAnalyticsValue(text);
}

// ---- the kinds ----

CGeneralAnalyticsBasicEvent::CGeneralAnalyticsBasicEvent(const CString& category, const CString& action,
                                                         const CString& label, LONGLONG value, int flags, WORD mask)
    : CGeneralAnalyticsEvent(flags, mask),
      m_category(EscapeAnalyticsValue(category)),
      m_action(EscapeAnalyticsValue(action)),
      m_label(EscapeAnalyticsValue(label)),
      m_value(value)
{
    const CString valueText = ValueText(value);
    QB_LOG_DEBUG(u"CGeneralAnalyticsBasicEvent::ctor: %s %s %s %s\n", category.GetString(), action.GetString(),
                 label.GetString(), valueText.GetString());
    if (EventLogging())
        qb::ProcessLogger().Log(LOG_LEVEL_INFO, u"GA: basic event: %s %s %s %s", category.GetString(),
                                action.GetString(), label.GetString(), valueText.GetString());
}

void CGeneralAnalyticsBasicEvent::GetParameters(CString& out, IAnalyticsContextCallback* sink) const
{
    Emit(out, sink, u"ec", m_category);
    Emit(out, sink, u"ea", m_action);
    Emit(out, sink, u"el", m_label);
    Emit(out, sink, u"ev", ValueText(m_value));
}

CGeneralAnalyticsNoteEvent::CGeneralAnalyticsNoteEvent(const CString& category, const CString& action,
                                                       const CString& label, const CString& sourceType,
                                                       const CString& noteId, int flags, WORD mask)
    : CGeneralAnalyticsEvent(flags, mask),
      m_category(EscapeAnalyticsValue(category)),
      m_action(EscapeAnalyticsValue(action)),
      m_label(EscapeAnalyticsValue(label)),
      m_sourceType(EscapeAnalyticsValue(sourceType)),
      m_noteId(EscapeAnalyticsValue(noteId))
{
    QB_LOG_DEBUG(u"CGeneralAnalyticsNoteEvent::ctor: %s %s %s %s %s\n", category.GetString(), action.GetString(),
                 label.GetString(), sourceType.GetString(), noteId.GetString());
    if (EventLogging())
        qb::ProcessLogger().Log(LOG_LEVEL_INFO, u"GA: CGeneralAnalyticsNoteEvent: %s %s %s %s %s",
                                category.GetString(), action.GetString(), label.GetString(), sourceType.GetString(),
                                noteId.GetString());
}

void CGeneralAnalyticsNoteEvent::GetParameters(CString& out, IAnalyticsContextCallback* sink) const
{
    Emit(out, sink, u"ec", m_category);
    Emit(out, sink, u"ea", m_action);
    Emit(out, sink, u"el", m_label);
    Emit(out, sink, u"note_source_type", m_sourceType);
    Emit(out, sink, u"note_id", m_noteId);
}

CGeneralAnalyticsMaterialEvent::CGeneralAnalyticsMaterialEvent(const CString& category, const CString& action,
                                                               const CString& label, const CString& sourceType,
                                                               const CString& noteId, const CString& materialId,
                                                               int flags, WORD mask)
    : CGeneralAnalyticsNoteEvent(category, action, label, sourceType, noteId, flags, mask),
      m_materialId(EscapeAnalyticsValue(materialId))
{
    QB_LOG_DEBUG(u"CGeneralAnalyticsMaterialEvent::ctor: %s %s %s %s %s %s\n", category.GetString(),
                 action.GetString(), label.GetString(), sourceType.GetString(), noteId.GetString(),
                 m_materialId.GetString());
    if (EventLogging())
        qb::ProcessLogger().Log(LOG_LEVEL_INFO, u"GA: CGeneralAnalyticsMaterialEvent: %s %s %s %s %s %s",
                                category.GetString(), action.GetString(), label.GetString(), sourceType.GetString(),
                                noteId.GetString(), m_materialId.GetString());
}

void CGeneralAnalyticsMaterialEvent::GetParameters(CString& out, IAnalyticsContextCallback* sink) const
{
    CGeneralAnalyticsNoteEvent::GetParameters(out, sink);
    Emit(out, sink, u"materialid_id", m_materialId);
}

CGeneralAnalyticsExceptionEvent::CGeneralAnalyticsExceptionEvent(const CString& description, bool fatal, int flags,
                                                                 WORD mask)
    : CGeneralAnalyticsEvent(flags, mask), m_description(EscapeAnalyticsValue(description)), m_fatal(fatal)
{
    QB_LOG_DEBUG(u"CGeneralAnalyticsExceptionEvent::ctor: %s\n", m_description.GetString());
    if (EventLogging())
        qb::ProcessLogger().Log(LOG_LEVEL_ERROR, u"GA: %s exception: %s", fatal ? u"fatal" : u"non fatal",
                                m_description.GetString());
}

void CGeneralAnalyticsExceptionEvent::GetParameters(CString& out, IAnalyticsContextCallback* sink) const
{
    if (m_description.IsEmpty())
        return;
    Emit(out, sink, u"exd", m_description);
    Emit(out, sink, u"exf", m_fatal ? u"1" : u"0");
}

CGeneralAnalyticsViewEvent::CGeneralAnalyticsViewEvent(const CString& screenName, int flags, WORD mask)
    : CGeneralAnalyticsEvent(flags, mask), m_screenName(screenName)
{
    QB_LOG_DEBUG(u"CGeneralAnalyticsViewEvent::ctor: %s\n", screenName.GetString());
    if (EventLogging())
        qb::ProcessLogger().Log(LOG_LEVEL_INFO, u"GA: view event: %s", screenName.GetString());
}

void CGeneralAnalyticsViewEvent::GetParameters(CString& out, IAnalyticsContextCallback* sink) const
{
    Emit(out, sink, u"cd", EscapeAnalyticsValue(m_screenName));
}

CAnalyticsGenericEvent::CAnalyticsGenericEvent(std::map<CString, CString> parameters, int flags, WORD mask)
    : CGeneralAnalyticsEvent(flags, mask), m_parameters(std::move(parameters))
{
    CString text;
    for (const auto& [name, value] : m_parameters)
        text.AppendFormat(u": %s=%s", name.GetString(), value.GetString());
    QB_LOG_DEBUG(u"CGeneralAnalyticsBasicEvent::ctor %s\n", text.GetString());
    if (EventLogging())
        qb::ProcessLogger().Log(LOG_LEVEL_INFO, u"GA: basic event%s", text.GetString());
}

void CAnalyticsGenericEvent::GetParameters(CString& out, IAnalyticsContextCallback* sink) const
{
    for (const auto& [name, value] : m_parameters)
        Emit(out, sink, name, value, true);
}
