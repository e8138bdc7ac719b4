// The events the analytics controller raises by itself: failed service
// calls, the outcome of sync runs, screen focus, note selection and notes
// made in spaces.

#include "qbclient/telemetry/analytics/GeneralAnalyticsController.h"

#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/sync/base/SyncErrorList.h"
#include "qbclient/telemetry/analytics/AnalyticsValues.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

namespace {

constexpr UINT kSyncRate = 1;
constexpr UINT kFullRate = 100;

CString Text(const std::string& utf8)
{
    return CString(utf8);
}

}  // namespace

bool CGeneralAnalyticsController::Sampled(std::mt19937& source)
{
    if (m_sampled)
        return m_sampled();
    std::lock_guard hold(m_samplingLock);
    const UINT byte = std::uniform_int_distribution<UINT>(0, 255)(source);
    return byte * 101 / 256 == 0;
}

// ---- failed service calls ----

void CGeneralAnalyticsController::SendServiceException(const CString& service, const CString& method,
                                                       const CString& action, const CString& description)
{
    CString label;
    label.Format(u"%s:%s", service.GetString(), method.GetString());
    (void)SendGeneralAnalyticsEvent(u"crash", action, label, kAnalyticsNoValue, 8, kFullRate, kAnalyticsAllContexts);
    (void)SendGeneralAnalyticsExceptionEvent(description, false, 0, kFullRate, kAnalyticsAllContexts);
}

void CGeneralAnalyticsController::OnTTransportException(const CString& service, const CString& method,
                                                        const apache::thrift::transport::TTransportException& failure)
{
    SendServiceException(service, method, u"TTransportException", u"TTransportException: " + Text(failure.what()));
}

void CGeneralAnalyticsController::OnTProtocolException(const CString& service, const CString& method,
                                                       const apache::thrift::protocol::TProtocolException& failure)
{
    SendServiceException(service, method, u"TProtocolException", u"TProtocolException: " + Text(failure.what()));
}

void CGeneralAnalyticsController::OnTApplicationException(const CString& service, const CString& method,
                                                          const apache::thrift::TApplicationException& failure)
{
    SendServiceException(service, method, u"TApplicationException",
                         u"TApplicationException: " + Text(failure.what()));
}

void CGeneralAnalyticsController::OnOrbisUserException(const CString& service, const CString& method,
                                                       const quillbox::orbis::OrbisUserException& failure)
{
    CString description;
    description.Format(u"OrbisUserException: %s (%d)", Text(failure.parameter).GetString(),
                       static_cast<int>(failure.errorCode));
    SendServiceException(service, method, u"OrbisUserException", description);
}

void CGeneralAnalyticsController::OnOrbisSystemException(const CString& service, const CString& method,
                                                         const quillbox::orbis::OrbisSystemException& failure)
{
    CString description;
    description.Format(u"OrbisSystemException: %s (%d)", Text(failure.message).GetString(),
                       static_cast<int>(failure.errorCode));
    SendServiceException(service, method, u"OrbisSystemException", description);
}

void CGeneralAnalyticsController::OnOrbisNotFoundException(const CString& service, const CString& method,
                                                           const quillbox::orbis::OrbisNotFoundException& failure)
{
    CString description;
    description.Format(u"OrbisNotFoundException: %s %s", Text(failure.identifier).GetString(),
                       Text(failure.key).GetString());
    SendServiceException(service, method, u"OrbisNotFoundException", description);
}

void CGeneralAnalyticsController::OnTException(const CString& service, const CString& method,
                                               const apache::thrift::TException& failure)
{
    SendServiceException(service, method, u"TException", u"TException: " + Text(ExceptionText(failure)));
}

// ---- sync runs ----

void CGeneralAnalyticsController::SendSyncAnalyticsEvents(DWORD flags, const SyncRunOutcome& outcome)
{
    if (outcome.status != 0) {
        (void)SendGeneralAnalyticsEvent(u"sync", u"sync_failed", GetSyncStatusName(outcome.status),
                                        kAnalyticsNoValue, 0, kSyncRate, kAnalyticsAllContexts);
        if (qbsync::CSyncErrorList* errors = CSingletonT<qbsync::CSyncErrorList>::Instance())
            for (const qbsync::SyncErrorEntry& entry : errors->TakeAll())
                (void)SendGeneralAnalyticsEvent(u"sync", Text(entry.category), Text(entry.detail), 0, 0, kSyncRate,
                                                kAnalyticsAllContexts);
        return;
    }
    if ((flags & 1) != 0 && !Sampled(m_syncBytes))
        return;
    const bool hadData = outcome.firstListSize + outcome.secondListSize > 0;
    (void)SendGeneralAnalyticsEvent(u"sync", hadData ? u"sync_data_time" : u"sync_nodata_time",
                                    GetDurationBucketName(outcome.durationDays),
                                    static_cast<LONGLONG>(outcome.firstCounter + outcome.secondCounter), 0, kSyncRate,
                                    kAnalyticsAllContexts);
}

// ---- the user interface ----

void CGeneralAnalyticsController::SendFocusEvent(const std::string& screenName)
{
    CString view;
    view.Format(u"/focus/%s", Text(screenName).GetString());
    {
        std::lock_guard hold(m_focusLock);
        if (view == m_lastFocusView)
            return;
        m_lastFocusView = view;
    }
    QB_LOG_DEBUG(u"CGeneralAnalytics::SendFocusEvent: %s\n", view.GetString());
    (void)QueueEvent(std::make_shared<CGeneralAnalyticsViewEvent>(view, 0, kAnalyticsAllContexts), kFullRate);
}

void CGeneralAnalyticsController::OnNavFocusNoteChanged(bool baseOpen, std::uint64_t noteUid, SelectedNoteKind kind)
{
    if (!baseOpen || noteUid == 0 || !Sampled(m_noteBytes))
        return;
    static const char16_t* const kKinds[] = {u"business", u"personal", u"shared", u"unknown"};
    (void)SendGeneralAnalyticsEvent(u"note", u"note_selected", kKinds[static_cast<int>(kind)], kAnalyticsNoValue, 0,
                                    kFullRate, kAnalyticsAllContexts);
}
