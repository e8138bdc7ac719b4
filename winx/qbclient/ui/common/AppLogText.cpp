#include "qbclient/ui/common/AppLogText.h"

#include "qbclient/ui/common/DrawingUtilities.h"

#include "qbclient/app/base/logging/AppLog.h"
#include "qbclient/app/base/logging/AppLogViewerModel.h"

#include "platform/Display.h"
#include "platform/File.h"
#include "platform/GdiBitmap.h"
#include "platform/GdiDc.h"
#include "platform/GdiText.h"

#include <algorithm>
#include <string>

namespace {

// The log file is read whole before it is cut; a file beyond this is not
// shown at all.
constexpr size_t kMaxLogFileBytes = 512u * 1024 * 1024;

}  // namespace

CAppLogText::~CAppLogText()
{
    if (m_hWnd)
        DestroyWindow(m_hWnd);
}

CWindowClassInfo CAppLogText::GetWndClassInfo()
{
    return CWindowClassInfo{u"CoralinkAppLogText", CS_HREDRAW | CS_VREDRAW, nullptr, LoadCursorW(nullptr, IDC_IBEAM)};
}

bool CAppLogText::LoadLogFile(const CString& path)
{
    std::string bytes;
    if (!winx::ReadWholeFile(path, bytes, kMaxLogFileBytes))
        return false;
    CString text{std::string_view(bytes)};
    while (!text.IsEmpty() && text[text.GetLength() - 1] == u'\0')
        text.Truncate(text.GetLength() - 1);
    m_text = CutAppLogText(text, BuildAppLogCutNotice(GetLogNoticeBanner(), path));
    ScrollToEnd();
    return true;
}

void CAppLogText::AppendText(const CString& text)
{
    const LONG end = m_text.GetLength();
    const bool atEnd = m_selStart == end && m_selEnd == end;
    m_text += text;
    if (atEnd)
        ScrollToEnd();
    else if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, TRUE);
}

int CAppLogText::GetLineCount() const
{
    return static_cast<int>(std::count(m_text.GetString(), m_text.GetString() + m_text.GetLength(), u'\n')) + 1;
}

int CAppLogText::GetLineStart(int line) const
{
    int start = 0;
    for (int n = 0; n < line; ++n) {
        const int feed = m_text.Find(u'\n', start);
        if (feed < 0)
            return m_text.GetLength();
        start = feed + 1;
    }
    return start;
}

void CAppLogText::SetSelection(LONG start, LONG end)
{
    const LONG length = m_text.GetLength();
    m_selStart = std::clamp<LONG>(start, 0, length);
    m_selEnd = end < 0 ? length : std::clamp<LONG>(end, 0, length);
    if (m_selEnd < m_selStart)
        std::swap(m_selStart, m_selEnd);
}

void CAppLogText::GetSelection(LONG& start, LONG& end) const
{
    start = m_selStart;
    end = m_selEnd;
}

CString CAppLogText::GetTextForCopy() const
{
    if (m_selStart != m_selEnd)
        return m_text.Mid(m_selStart, m_selEnd - m_selStart);
    return m_text.Mid(GetLineStart(GetAppLogCopyStartLine(GetLineCount())));
}

void CAppLogText::ScrollToEnd()
{
    m_selStart = m_selEnd = m_text.GetLength();
    m_lastVisibleLine = GetLineCount() - 1;
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, TRUE);
}

int CAppLogText::FittingLines() const
{
    if (!m_hWnd)
        return 1;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const HDC dc = GetDC(m_hWnd);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(m_hWnd, dc);
    return std::max(1, static_cast<int>(client.bottom / std::max<LONG>(1, metrics.tmHeight)));
}

void CAppLogText::ScrollLines(int lines)
{
    const int last = GetLineCount() - 1;
    const int top = std::min(FittingLines() - 1, last);
    const int scrolled = std::clamp(m_lastVisibleLine + lines, top, last);
    if (scrolled == m_lastVisibleLine)
        return;
    m_lastVisibleLine = scrolled;
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, TRUE);
}

bool CAppLogText::OnKeyDown(WPARAM key)
{
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const int page = std::max(1, FittingLines() - 1);
    switch (key) {
    case VK_UP: ScrollLines(-1); return true;
    case VK_DOWN: ScrollLines(1); return true;
    case VK_PRIOR: ScrollLines(-page); return true;
    case VK_NEXT: ScrollLines(page); return true;
    case VK_HOME:
        if (!control)
            return false;
        ScrollLines(-GetLineCount());
        return true;
    case VK_END:
        if (!control)
            return false;
        ScrollLines(GetLineCount());
        return true;
    default:
        return false;
    }
}

BOOL CAppLogText::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                       DWORD mapId)
{
    if (mapId != 0)
        return FALSE;
    switch (message) {
    case WM_GETDLGCODE:
        result = kDialogCode;
        return TRUE;
    case WM_ERASEBKGND:
        result = 1;
        return TRUE;
    case WM_KEYDOWN:
        // Enter and Escape belong to the viewer (its default button and
        // its close command).
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            result = SendMessageW(GetParent(m_hWnd), WM_KEYDOWN, wParam, lParam);
            return TRUE;
        }
        result = 0;
        return OnKeyDown(wParam) ? TRUE : FALSE;
    case WM_MOUSEWHEEL: {
        // Three lines a notch, away from the user towards the start.
        const int notches = static_cast<SHORT>(HIWORD(static_cast<DWORD>(wParam))) / 120;
        ScrollLines(-3 * notches);
        result = 0;
        return TRUE;
    }
    case WM_PAINT: {
        CPaintDC dc(m_hWnd);
        if (dc)
            Paint(dc);
        result = 0;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void CAppLogText::Paint(HDC dc)
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int lineHeight = std::max<int>(1, metrics.tmHeight);
    // The lines that fit, ending with the last visible line.
    const int fitting = std::max(1, static_cast<int>(client.bottom / lineHeight));
    const int first = std::max(0, m_lastVisibleLine - fitting + 1);
    const int start = GetLineStart(first);
    const int end = GetLineStart(first + fitting);
    const CString shown = m_text.Mid(start, end - start);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, shown.GetString(), shown.GetLength(), &client, DT_NOPREFIX | DT_EXPANDTABS);
}
