#pragma once
// CBaseChangeReporter: tells a running main program what this process
// changed in the note database it shares with it.
//
// The scripting tool and the web clip program write the same database file
// as the main program. After their changes they hand a change report
// (BaseChangeReport.h) per changed kind to CBaseController::SendBaseChanges,
// which passes it here once a program has registered this reporter
// (CBaseController::SetChangeReporter). It goes to the main program's
// listener window as WM_COPYDATA of kind QBCD_REPORTBASECHANGES; the main
// program delivers it to its views like the change set of its own commit.
//
// The listener window is looked up afresh for each report, by its class and
// whatever its title: the main program may have started or ended since the
// last one. With no main program running nothing is sent, and none is
// started for a report. A report is sent with SMTO_ABORTIFHUNG and a
// 3000 ms time-out, so a hung main program holds the sender up no longer
// than that; the main program's answer is not used, and a failed report is
// not shown to the user.

#include "qbclient/store/items/BaseHooks.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"

#include "platform/Types.h"
#include "platform/Window.h"

class CBaseChangeReporter : public IBaseChangeReporter {
public:
    static constexpr UINT kSendTimeoutMs = 3000;

    // `senderWindow` goes with each report as the message's wParam (the web
    // clip program names its window; the scripting tool has none).
    explicit CBaseChangeReporter(HWND senderWindow = nullptr) : m_senderWindow(senderWindow) {}

    // True when the listener window took the report within the time-out.
    bool SendBaseChangeReport(const BYTE* payload, UINT size) override;

private:
    HWND m_senderWindow;
};
