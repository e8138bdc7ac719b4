#pragma once
// The analytics events that the application base sends, and the recorder
// that takes them.
//
// The telemetry subsystem implements IAnalyticsRecorder (queueing the events
// on its analytics controller) and installs it at start-up; until then, and
// in programs without telemetry, events are dropped.

#include "platform/String.h"
#include "platform/Types.h"

// What an exception event reports: its description, whether it was fatal,
// its flags and the contexts that take it.
struct AnalyticsExceptionRecord {
    CString description;
    bool fatal = false;
    LONG flags = 0;
    DWORD mask = 0;
};

class IAnalyticsRecorder {
public:
    virtual ~IAnalyticsRecorder() = default;
    // Queues one basic event.
    virtual void SendGeneralEvent(const CString& category, const CString& action, const CString& label,
                                  LONGLONG value, LONG kind, LONG sampling, DWORD mask) = 0;
    // Queues an exception event.
    virtual void QueueExceptionEvent(const AnalyticsExceptionRecord& record, LONG sampling) = 0;
};

// Installs the recorder (not owned; it must outlive its use); null drops
// events again. Any thread may send.
void SetAnalyticsRecorder(IAnalyticsRecorder* recorder);

void SendGeneralAnalyticsEvent(const CString& category, const CString& action, const CString& label,
                               LONGLONG value, LONG kind, LONG sampling, DWORD mask);
void QueueAnalyticsExceptionEvent(const AnalyticsExceptionRecord& record, LONG sampling);
