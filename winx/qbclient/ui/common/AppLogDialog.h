#pragma once
// The application log viewer: CAppLogDlg, the modeless "Activity Log"
// window that shows the log file and every line written after it opened
// (restricted by the ".applogfilter" patterns when there are any) and hands
// the log to the user with a report header, and CAppLogController, which
// keeps the one viewer for the whole run.
//
// Until the toolkit's dialogs, buttons and static texts exist, the viewer
// is a plain top-level window on the window core: its commands arrive as
// WM_COMMAND with the ids below (Enter is Save As, Escape closes), and the
// line count text is kept for the toolkit's label (GetLineCountText).
//
// Threads: the window lives on the user-interface thread; log lines come
// on any thread and reach that thread through timer 1.

#include "qbclient/ui/common/AppLogText.h"

#include "qbclient/app/base/logging/AppLogNotificationListener.h"
#include "qbclient/app/base/logging/AppLogViewerModel.h"

#include "platform/String.h"
#include "platform/window/WindowImpl.h"

// Commands of the viewer.
inline constexpr UINT IDC_APPLOG_OK = 1;
inline constexpr UINT IDC_APPLOG_CANCEL = 2;
inline constexpr UINT IDC_APPLOG_TEXT = 1000;
inline constexpr UINT IDC_APPLOG_SAVEAS = 1001;
inline constexpr UINT IDC_APPLOG_COPY = 1002;

class CAppLogDlg
    : public CWindowImpl<CAppLogDlg, CWinTraits<WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX |
                                                    WS_CLIPCHILDREN,
                                                0>>,
      public IAppLogNotificationListener {
public:
    // The pending lines are shown by this timer of the window.
    static constexpr UINT_PTR kFlushTimer = 1;

    CAppLogDlg();
    ~CAppLogDlg() override;

    static CWindowClassInfo GetWndClassInfo();

    // Creates and shows the window; false when it cannot be made.
    bool Open();
    // Destroys the window (the cancel command) when it exists.
    void Close();

    CAppLogText& GetTextView() { return m_textView; }
    const CString& GetLineCountText() const { return m_lineCountText; }

    // The log's lines, on the writing thread.
    void OnLogText(const char16_t* text) override;

    // The two commands, also reachable as WM_COMMAND: each warns first that
    // the log holds private details, then copies the report to the
    // clipboard or saves it to a file the user chooses.
    bool CopyToClipboard();
    bool SaveAs();

    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId) override;

private:
    void OnCreate();
    void OnDestroy();
    void Place();
    void Layout();
    void FlushPendingText();
    void UpdateLineCount();
    void OnCommand(UINT id);
    // The buttons' commands: the warning, the operation, the focus back to
    // the text (its selection unchanged). Always handled.
    LRESULT OnCopy();
    LRESULT OnSaveAs();
    void FocusText();

    CAppLogViewerModel m_model;
    CAppLogText m_textView;
    CString m_lineCountTemplate{u"{0} log entries"};
    CString m_lineCountText;
};

class CAppLogController {
public:
    // Opens the viewer again when one was open as the previous controller
    // went away.
    CAppLogController();
    ~CAppLogController();
    CAppLogController(const CAppLogController&) = delete;
    CAppLogController& operator=(const CAppLogController&) = delete;

    static CAppLogController* Instance();

    // Brings the viewer to the front, or opens it.
    void ShowLog();
    CAppLogDlg& GetDialog() { return m_dialog; }

private:
    CAppLogDlg m_dialog;
};
