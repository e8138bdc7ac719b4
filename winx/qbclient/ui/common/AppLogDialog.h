#pragma once
// The application log viewer: CAppLogDlg, the modeless "Activity Log"
// window that shows the log file and every line written after it opened
// (restricted by the ".applogfilter" patterns when there are any) and hands
// the log to the user with a report header, and CAppLogController, which
// keeps the one viewer for the whole run.
//
// Until the dialog manager and dialog templates exist, the viewer is a
// top-level window on the window core that makes its controls itself, as
// its template lays them out: the text view, the line count label and the
// two buttons, sized with the dialog's font and following the window's size
// (CDialogResize). Its commands arrive as WM_COMMAND with the ids below;
// the thread's message loop gives it the dialog's keys (Tab moves between
// the text and the buttons, Enter is Save As, Escape closes).
//
// Threads: the window lives on the user-interface thread; log lines come
// on any thread and reach that thread through timer 1.

#include "qbclient/ui/DialogResize.h"
#include "qbclient/ui/common/AppLogText.h"

#include "qbclient/app/base/logging/AppLogNotificationListener.h"
#include "qbclient/app/base/logging/AppLogViewerModel.h"

#include "platform/GdiText.h"
#include "platform/String.h"
#include "platform/window/WindowImpl.h"

// Commands of the viewer.
inline constexpr UINT IDC_APPLOG_OK = 1;
inline constexpr UINT IDC_APPLOG_CANCEL = 2;
inline constexpr UINT IDC_APPLOG_TEXT = 1000;
inline constexpr UINT IDC_APPLOG_SAVEAS = 1001;
inline constexpr UINT IDC_APPLOG_COPY = 1002;
inline constexpr UINT IDC_APPLOG_LINECOUNT = 1003;

// A sizable pop-up window with a caption, a system menu and a maximise box.
using CAppLogDlgTraits =
    CWinTraits<WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN, 0>;

class CAppLogDlg
    : public CWindowImpl<CAppLogDlg, CAppLogDlgTraits>,
      public CDialogResize<CAppLogDlg>,
      public CMessageFilter,
      public IAppLogNotificationListener {
public:
    // The pending lines are shown by this timer of the window.
    static constexpr UINT_PTR kFlushTimer = 1;

    CAppLogDlg();
    ~CAppLogDlg() override;

    static CWindowClassInfo GetWndClassInfo();
    // How the controls follow the window's size: the text grows both ways,
    // the label grows in width and moves down, the buttons move with the
    // lower-right corner.
    static std::span<const DialogResizeEntry> GetDialogResizeMap();

    // Creates and shows the window; false when it cannot be made.
    bool Open();
    // Destroys the window (the cancel command) when it exists.
    void Close();

    CAppLogText& GetTextView() { return m_textView; }
    // The line count label's text.
    CString GetLineCountText() const;

    // The dialog's keys (Tab, Enter, Escape) for the window and its
    // controls, from the thread's message loop.
    BOOL PreTranslateMessage(MSG* message) override;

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
    void CreateControls();
    // Each button as wide as its caption and a margin on both sides, the
    // copy button a margin from the right edge, the save button a margin to
    // its left; the text view ends where the copy button does.
    void LayoutButtons();
    void Place();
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
    CString m_lineCountTemplate;
    // The dialog's font (8-point Tahoma), which its controls use.
    HFONT m_font = nullptr;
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
