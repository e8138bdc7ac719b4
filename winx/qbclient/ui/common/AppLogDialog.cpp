#include "qbclient/ui/common/AppLogDialog.h"

#include "qbclient/ui/common/AppLogCopy.h"

#include "qbclient/app/base/display/DisplayScale.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/logging/AppLog.h"
#include "qbclient/app/base/program/DialogService.h"
#include "qbclient/app/base/program/Global.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/text/MessageText.h"

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Error.h"
#include "platform/GdiDc.h"

#include <algorithm>

namespace {

constexpr INT kDefaultSide = 400;

// Where the viewer was when it last closed in this run; the first opening
// of a run uses the default size.
struct CPlacementRecord {
    WINDOWPLACEMENT placement{};
    bool saved = false;
};
CPlacementRecord g_placement;

// Whether a viewer was open when a controller went away.
bool g_wasOpen = false;

// The warning before the log leaves the program: it holds details of the
// account, the device and notes.
void WarnPrivateDetails()
{
    MessageBoxRequest request;
    request.name = u"ActivityLogWarning";
    request.buttons = {u"OK"};
    request.defaultButton = u"OK";
    GetDialogService().ShowMessageBox(request);
}

MONITORINFO MonitorOf(const RECT& rect)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTOPRIMARY), &info);
    return info;
}

RECT WorkAreaOf(const RECT& rect)
{
    return MonitorOf(rect).rcWork;
}

}  // namespace

// ---- the viewer ----

CAppLogDlg::CAppLogDlg() : m_model([this] { SetTimer(m_hWnd, kFlushTimer, 0, nullptr); }) {}

CAppLogDlg::~CAppLogDlg()
{
    if (m_hWnd)
        DestroyWindow(m_hWnd);
}

CWindowClassInfo CAppLogDlg::GetWndClassInfo()
{
    return CWindowClassInfo{u"CoralinkAppLogDlg", CS_HREDRAW | CS_VREDRAW, GetSysColorBrush(COLOR_BTNFACE),
                            LoadCursorW(nullptr, IDC_ARROW)};
}

bool CAppLogDlg::Open()
{
    if (!Create(nullptr, RECT{0, 0, kDefaultSide, kDefaultSide}, u"Activity Log"))
        return false;
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    return true;
}

void CAppLogDlg::Close()
{
    if (m_hWnd)
        SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_APPLOG_CANCEL, 0), 0);
}

void CAppLogDlg::OnLogText(const char16_t* text)
{
    m_model.OnAppLogLine(CString(text));
}

BOOL CAppLogDlg::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result, DWORD mapId)
{
    if (mapId != 0)
        return FALSE;
    switch (message) {
    case WM_CREATE:
        OnCreate();
        result = 0;
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return FALSE;  // default processing goes on
    case WM_SIZE:
        Layout();
        result = 0;
        return TRUE;
    case WM_TIMER:
        if (wParam != kFlushTimer)
            return FALSE;
        KillTimer(m_hWnd, kFlushTimer);
        FlushPendingText();
        result = 0;
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(static_cast<DWORD>(wParam)));
        result = 0;
        return TRUE;
    case WM_KEYDOWN:
        // What the dialog manager does with Enter and Escape.
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            OnCommand(wParam == VK_RETURN ? IDC_APPLOG_SAVEAS : IDC_APPLOG_CANCEL);
            result = 0;
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void CAppLogDlg::OnCommand(UINT id)
{
    switch (id) {
    case IDC_APPLOG_SAVEAS:
        OnSaveAs();
        break;
    case IDC_APPLOG_COPY:
        OnCopy();
        break;
    case IDC_APPLOG_OK:
    case IDC_APPLOG_CANCEL:
        DestroyWindow(m_hWnd);
        break;
    default:
        break;
    }
}

LRESULT CAppLogDlg::OnCopy()
{
    WarnPrivateDetails();
    CopyToClipboard();
    FocusText();
    return 0;
}

LRESULT CAppLogDlg::OnSaveAs()
{
    WarnPrivateDetails();
    SaveAs();
    FocusText();
    return 0;
}

void CAppLogDlg::FocusText()
{
    if (m_textView.m_hWnd)
        SetFocus(m_textView.m_hWnd);
}

void CAppLogDlg::OnCreate()
{
    Place();
    const bool filtered = m_model.LoadFilters(Context::GetDatabasesFolder());
    m_textView.Create(m_hWnd, RECT{0, 0, 0, 0}, nullptr);
    SetWindowLongPtrW(m_textView.m_hWnd, GWLP_ID, IDC_APPLOG_TEXT);
    Layout();
    // With filters the view starts empty and shows only the matching lines
    // written from now on.
    if (!filtered)
        m_textView.LoadLogFile(Global::Instance().GetLog().GetFile().GetPath());
    // Registered once the file is loaded: lines written while it was read
    // are in the file already.
    Global::Instance().GetLog().AddListener(this);
    UpdateLineCount();
}

void CAppLogDlg::OnDestroy()
{
    KillTimer(m_hWnd, kFlushTimer);
    Global::Instance().GetLog().RemoveListener(this);
    // Lines that came after the last flush go with the window.
    m_model.TakePendingText();
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (GetWindowPlacement(m_hWnd, &placement)) {
        g_placement.placement = placement;
        g_placement.saved = true;
    }
}

void CAppLogDlg::Place()
{
    if (g_placement.saved && !IsRectEmpty(&g_placement.placement.rcNormalPosition)) {
        WINDOWPLACEMENT placement = g_placement.placement;
        // The saved rectangle is in workspace coordinates: on a monitor whose
        // work area starts past its origin, it lies that much further in.
        RECT onScreen = placement.rcNormalPosition;
        const MONITORINFO monitor = MonitorOf(onScreen);
        OffsetRect(&onScreen, monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top);
        RECT visible{};
        const RECT work = WorkAreaOf(onScreen);
        if (MonitorFromRect(&onScreen, MONITOR_DEFAULTTONULL) && IntersectRect(&visible, &onScreen, &work)) {
            placement.showCmd = SW_SHOWNORMAL;
            SetWindowPlacement(m_hWnd, &placement);
            return;
        }
    }
    const INT side = ScaleByPercent(kDefaultSide, DisplayScalePercent.load());
    const RECT work = WorkAreaOf(RECT{0, 0, side, side});
    MoveWindow(m_hWnd, work.left + (work.right - work.left - side) / 2, work.top + (work.bottom - work.top - side) / 2,
               side, side, TRUE);
}

void CAppLogDlg::Layout()
{
    if (!m_textView.m_hWnd)
        return;
    // The text fills the client area above the row of the line count and
    // the buttons.
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const INT margin = ScaleByPercent(7, DisplayScalePercent.load());
    const INT buttonRow = ScaleByPercent(30, DisplayScalePercent.load());
    MoveWindow(m_textView.m_hWnd, margin, margin, std::max<LONG>(0, client.right - 2 * margin),
               std::max<LONG>(0, client.bottom - margin - buttonRow), TRUE);
}

void CAppLogDlg::FlushPendingText()
{
    const CString pending = m_model.TakePendingText();
    if (!pending.IsEmpty())
        m_textView.AppendText(pending);
    UpdateLineCount();
}

void CAppLogDlg::UpdateLineCount()
{
    m_lineCountText = FormatAppLogLineCount(m_lineCountTemplate, m_textView.GetLineCount());
}

bool CAppLogDlg::CopyToClipboard()
{
    const CString header = BuildAppLogReportHeader(CollectAppLogReportFacts());
    return CopyAppLogReport(m_hWnd, header, m_textView.GetTextForCopy());
}

bool CAppLogDlg::SaveAs()
{
    WORD version[4]{};
    Context::GetProductVersion(version[0], version[1], version[2], version[3]);
    SYSTEMTIME today{};
    GetLocalTime(&today);
    SaveFileRequest request;
    request.filter = u"Coralink log (*.log)\n*.log\n";
    request.defaultName = GetAppLogSaveName(version, today.wYear, today.wMonth, today.wDay);
    request.defaultExtension = u"log";
    CString path;
    if (!GetDialogService().ChooseSaveFile(request, path) || !ConfirmFileReplace(path))
        return false;
    const CString header = BuildAppLogReportHeader(CollectAppLogReportFacts());
    if (!SaveAppLogReport(path, header, m_textView.GetText())) {
        CString error;
        GetErrorText(error, GetLastError());
        qb::ProcessLogger().Error(u"Can't save the activity log to %s, error: %s", path.GetString(),
                                  error.GetString());
        return false;
    }
    return true;
}

// ---- the controller ----

CAppLogController::CAppLogController()
{
    QB_LOG_DEBUG(u"CAppLogController::ctor: %08x\n", qb::AddressText(this));
    if (g_wasOpen)
        ShowLog();
}

CAppLogController::~CAppLogController()
{
    QB_LOG_DEBUG(u"CAppLogController::dtor: %08x\n", qb::AddressText(this));
    g_wasOpen = m_dialog.m_hWnd != nullptr;
    m_dialog.Close();
}

CAppLogController* CAppLogController::Instance()
{
    return CSingletonT<CAppLogController>::Instance();
}

void CAppLogController::ShowLog()
{
    if (m_dialog.m_hWnd) {
        SetActiveWindow(m_dialog.m_hWnd);
        return;
    }
    if (!m_dialog.Open()) {
        CString error;
        GetErrorText(error, GetLastError());
        qb::ProcessLogger().Error(u"Failed to create Activity Log window, error: %s", error.GetString());
    }
}
