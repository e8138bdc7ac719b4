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
#include "platform/Controls.h"
#include "platform/Display.h"
#include "platform/Error.h"
#include "platform/GdiBitmap.h"
#include "platform/GdiDc.h"
#include "platform/GdiText.h"

#include <algorithm>

namespace {

constexpr INT kDefaultSide = 400;

// The dialog's layout in dialog units (a quarter of the font's average
// character width across, an eighth of its height down).
constexpr SIZE kDialogSize{264, 56};
struct ControlTemplate {
    UINT id;
    LPCWSTR className;
    DWORD style;
    const char16_t* text;
    RECT rect;  // left, top, width, height
};
constexpr ControlTemplate kControls[] = {
    {IDC_APPLOG_LINECOUNT, u"Static", SS_LEFT, u"{0} log entries", {7, 37, 113, 8}},
    {IDC_APPLOG_SAVEAS, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, u"&Save As...", {125, 35, 53, 14}},
    {IDC_APPLOG_COPY, u"Button", BS_PUSHBUTTON | WS_TABSTOP, u"&Copy to Clipboard", {184, 35, 73, 14}},
};
constexpr RECT kTextRect{7, 7, 250, 18};

constexpr DialogResizeEntry kResizeMap[] = {
    {IDC_APPLOG_TEXT, DLSZ_SIZE_X | DLSZ_SIZE_Y},
    {IDC_APPLOG_LINECOUNT, DLSZ_SIZE_X | DLSZ_MOVE_Y},
    {IDC_APPLOG_SAVEAS, DLSZ_MOVE_X | DLSZ_MOVE_Y},
    {IDC_APPLOG_COPY, DLSZ_MOVE_X | DLSZ_MOVE_Y},
};

HFONT CreateDialogFont()
{
    const HDC screen = GetDC(nullptr);
    const int pointsToPixels = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return CreateFontW(-(8 * pointsToPixels + 36) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                       u"Tahoma");
}

// Dialog units to pixels for the font, as the dialog manager reckons them:
// the average width of the alphabet's letters, and the font's height.
class CDialogUnits {
public:
    explicit CDialogUnits(HFONT font)
    {
        const HDC dc = CreateCompatibleDC(nullptr);
        const HGDIOBJ old = SelectObject(dc, font);
        SIZE letters{};
        const std::u16string alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        GetTextExtentPoint32W(dc, alphabet.c_str(), static_cast<int>(alphabet.size()), &letters);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        DeleteDC(dc);
        m_baseX = std::max<LONG>(1, (letters.cx / 26 + 1) / 2);
        m_baseY = std::max<LONG>(1, metrics.tmHeight);
    }

    LONG X(LONG units) const { return units * m_baseX / 4; }
    LONG Y(LONG units) const { return units * m_baseY / 8; }
    // A template rectangle (left, top, width, height) in pixels.
    RECT Rect(const RECT& r) const { return RECT{X(r.left), Y(r.top), X(r.left + r.right), Y(r.top + r.bottom)}; }

private:
    LONG m_baseX = 1;
    LONG m_baseY = 1;
};

// The width of a caption drawn on one line in the control's font.
LONG CaptionWidth(HWND control)
{
    std::u16string caption(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, u'\0');
    caption.resize(static_cast<size_t>(GetWindowTextW(control, caption.data(), static_cast<int>(caption.size()))));
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &measured, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return measured.right - measured.left;
}

// The wait cursor while the viewer reads the log, the previous one after.
class CWaitCursorScope {
public:
    CWaitCursorScope() : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~CWaitCursorScope() { SetCursor(m_previous); }
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;

private:
    HCURSOR m_previous;
};

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child)
{
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetAncestor(child, GA_PARENT), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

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
    if (m_font)
        DeleteObject(m_font);
}

std::span<const DialogResizeEntry> CAppLogDlg::GetDialogResizeMap()
{
    return kResizeMap;
}

CWindowClassInfo CAppLogDlg::GetWndClassInfo()
{
    return CWindowClassInfo{u"CoralinkAppLogDlg", CS_HREDRAW | CS_VREDRAW, GetSysColorBrush(COLOR_BTNFACE),
                            LoadCursorW(nullptr, IDC_ARROW)};
}

bool CAppLogDlg::Open()
{
    if (!m_font)
        m_font = CreateDialogFont();
    // Made at the template's size, which is also the smallest it can be
    // dragged to; the placement then gives it its size.
    const CDialogUnits units(m_font);
    RECT bounds{0, 0, units.X(kDialogSize.cx), units.Y(kDialogSize.cy)};
    AdjustWindowRectEx(&bounds, CAppLogDlgTraits::kStyle, FALSE, CAppLogDlgTraits::kExStyle);
    OffsetRect(&bounds, -bounds.left, -bounds.top);
    if (!Create(nullptr, bounds, u"Activity Log"))
        return false;
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    return true;
}

void CAppLogDlg::Close()
{
    if (m_hWnd)
        SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_APPLOG_CANCEL, 0), 0);
}

BOOL CAppLogDlg::PreTranslateMessage(MSG* message)
{
    return m_hWnd && IsDialogMessageW(m_hWnd, message);
}

void CAppLogDlg::OnLogText(const char16_t* text)
{
    m_model.OnAppLogLine(CString(text));
}

BOOL CAppLogDlg::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                      DWORD mapId)
{
    if (mapId != 0)
        return FALSE;
    if (ProcessDialogResizeMessage(message, wParam, lParam, result))
        return TRUE;
    switch (message) {
    case WM_CREATE:
        OnCreate();
        result = 0;
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return FALSE;  // default processing goes on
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
    CreateControls();
    // The label's template text is the pattern of the count it shows.
    m_lineCountTemplate = GetLineCountText();
    SetDlgItemTextW(m_hWnd, IDC_APPLOG_LINECOUNT, u"");
    LayoutButtons();
    DlgResize_Init();
    // The substitute of the dialog's font can be wider than the font itself,
    // which would make the template larger than the default size: the
    // default size stays reachable.
    const INT side = ScaleByPercent(kDefaultSide, DisplayScalePercent.load());
    DlgResize_LimitMinTrackSize(SIZE{side, side});
    Place();
    const bool filtered = m_model.LoadFilters(Context::GetDatabasesFolder());
    UpdateWindow(m_hWnd);
    const CWaitCursorScope waiting;
    if (CMessageLoop* loop = CMessageLoop::Current())
        loop->AddMessageFilter(this);
    // With filters the view starts empty and shows only the matching lines
    // written from now on.
    if (!filtered)
        m_textView.LoadLogFile(Global::Instance().GetLog().GetFile().GetPath());
    // Registered once the file is loaded: lines written while it was read
    // are in the file already.
    Global::Instance().GetLog().AddListener(this);
    UpdateLineCount();
}

void CAppLogDlg::CreateControls()
{
    const CDialogUnits units(m_font);
    const RECT text = units.Rect(kTextRect);
    m_textView.Create(m_hWnd, text, nullptr);
    SetWindowLongPtrW(m_textView.m_hWnd, GWLP_ID, IDC_APPLOG_TEXT);
    SetWindowLongPtrW(m_textView.m_hWnd, GWL_STYLE, GetWindowLongPtrW(m_textView.m_hWnd, GWL_STYLE) | WS_TABSTOP);
    for (const ControlTemplate& control : kControls) {
        const RECT r = units.Rect(control.rect);
        const HWND made = CreateWindowExW(0, control.className, control.text, WS_CHILD | WS_VISIBLE | control.style,
                                          r.left, r.top, r.right - r.left, r.bottom - r.top, m_hWnd,
                                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(control.id)), nullptr, nullptr);
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    }
}

void CAppLogDlg::LayoutButtons()
{
    const INT margin = ScaleByPercent(7, DisplayScalePercent.load());
    RECT client{};
    GetClientRect(m_hWnd, &client);
    LONG right = client.right;
    RECT copy{};
    for (const UINT id : {IDC_APPLOG_COPY, IDC_APPLOG_SAVEAS}) {
        const HWND button = GetDlgItem(m_hWnd, static_cast<int>(id));
        RECT rect = ChildRect(button);
        const LONG width = CaptionWidth(button) + 2 * margin;
        rect.right = right - margin;
        rect.left = rect.right - width;
        MoveWindow(button, rect.left, rect.top, width, rect.bottom - rect.top, TRUE);
        if (id == IDC_APPLOG_COPY) {
            copy = rect;
            right = rect.left;
        }
    }
    RECT text = ChildRect(m_textView.m_hWnd);
    MoveWindow(m_textView.m_hWnd, text.left, text.top, copy.right - text.left, text.bottom - text.top, TRUE);
}

void CAppLogDlg::OnDestroy()
{
    KillTimer(m_hWnd, kFlushTimer);
    if (CMessageLoop* loop = CMessageLoop::Current())
        loop->RemoveMessageFilter(this);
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

void CAppLogDlg::FlushPendingText()
{
    const CString pending = m_model.TakePendingText();
    if (!pending.IsEmpty())
        m_textView.AppendText(pending);
    UpdateLineCount();
}

void CAppLogDlg::UpdateLineCount()
{
    SetDlgItemTextW(m_hWnd, IDC_APPLOG_LINECOUNT,
                    FormatAppLogLineCount(m_lineCountTemplate, m_textView.GetLineCount()).GetString());
}

CString CAppLogDlg::GetLineCountText() const
{
    const HWND label = GetDlgItem(m_hWnd, IDC_APPLOG_LINECOUNT);
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(label)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(label, text.data(), static_cast<int>(text.size()))));
    return CString(text);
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
