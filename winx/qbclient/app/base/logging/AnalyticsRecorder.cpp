#include "qbclient/app/base/logging/AnalyticsRecorder.h"

#include <atomic>

namespace {

std::atomic<IAnalyticsRecorder*> g_recorder{nullptr};

}  // namespace

void SetAnalyticsRecorder(IAnalyticsRecorder* recorder)
{
    g_recorder.store(recorder);
}

void SendGeneralAnalyticsEvent(const CString& category, const CString& action, const CString& label,
                               LONGLONG value, LONG kind, LONG sampling, DWORD mask)
{
    if (IAnalyticsRecorder* recorder = g_recorder.load())
        recorder->SendGeneralEvent(category, action, label, value, kind, sampling, mask);
}

void QueueAnalyticsExceptionEvent(const AnalyticsExceptionRecord& record, LONG sampling)
{
    if (IAnalyticsRecorder* recorder = g_recorder.load())
        recorder->QueueExceptionEvent(record, sampling);
}
