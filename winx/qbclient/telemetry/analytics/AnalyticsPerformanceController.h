#pragma once
// Marks the start and the end of slow user-visible operations (launch,
// sign-in, sign-out, creating and opening notes) with pairs of events that
// share an identifier or a label, and reports opened preset and real-time
// editor notes. All calls come on the user-interface thread.

#include "platform/String.h"
#include "platform/Types.h"
#include "qbclient/telemetry/analytics/AnalyticsEvents.h"

#include <functional>
#include <memory>

// What the note editor knows of a note that finished loading.
struct RenderedNoteFacts {
    CString source;  // the SOURCE text attribute
    CString noteId;  // the service GUID, lower-case without braces
    bool isRteNote = false;
};

class CAnalyticsPerformanceController {
public:
    using Queue = std::function<bool(std::shared_ptr<CGeneralAnalyticsEvent>, UINT rate)>;

    // Queues on the general analytics controller.
    CAnalyticsPerformanceController();
    explicit CAnalyticsPerformanceController(Queue queue);
    virtual ~CAnalyticsPerformanceController() = default;

    void OnAppLaunch();
    void OnSignInStart();
    void OnSignInEnd();
    void OnSignOutStart();
    void OnSignOut();
    void OnNoteCreateStart();
    void OnNoteListRendered();
    void OnNoteClick(bool singleNoteWindow);
    void OnNoteRendered(UINT noteUid, bool singleNoteWindow, const RenderedNoteFacts& note);

private:
    void Send(const CString& category, const CString& action, const CString& label, LONGLONG value = kAnalyticsNoValue,
              int flags = 0);
    // Sends the end event of an identifier that is set, and empties it.
    void SendEnd(CString& id, const CString& action);
    static CString NewIdentifier();

    Queue m_queue;
    CString m_launchId;
    CString m_signInId;
    CString m_signOutId;
    CString m_noteCreateId;
    bool m_noteOpenPending = false;
    bool m_noteListShown = false;
};
