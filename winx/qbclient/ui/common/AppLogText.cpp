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

constexpr UINT kLineFormat = DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX;

// The width of a line's first characters as the view draws them.
LONG PrefixWidth(HDC dc, const CString& line, int length)
{
    if (length <= 0)
        return 0;
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, line.GetString(), length, &measured, kLineFormat | DT_CALCRECT);
    return measured.right - measured.left;
}

LONG LineHeightOf(HDC dc)
{
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    return std::max<LONG>(1, metrics.tmHeight);
}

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
    const LONG lineHeight = LineHeightOf(dc);
    ReleaseDC(m_hWnd, dc);
    return std::max(1, static_cast<int>(client.bottom / lineHeight));
}

int CAppLogText::FirstVisibleLine() const
{
    return std::max(0, m_lastVisibleLine - FittingLines() + 1);
}

CAppLogText::LineSpan CAppLogText::SpanFrom(LONG start) const
{
    const LONG feed = m_text.Find(u'\n', start);
    if (feed < 0)
        return {m_text.GetLength(), m_text.GetLength()};
    const LONG end = feed > start && m_text[feed - 1] == u'\r' ? feed - 1 : feed;
    return {end, feed + 1};
}

LONG CAppLogText::OffsetAt(POINT point) const
{
    const HDC dc = GetDC(m_hWnd);
    const LONG lineHeight = LineHeightOf(dc);
    const int line = std::clamp(FirstVisibleLine() + static_cast<int>(std::max<LONG>(0, point.y) / lineHeight), 0,
                                GetLineCount() - 1);
    const LONG start = GetLineStart(line);
    const CString text = m_text.Mid(start, SpanFrom(start).end - start);
    // The first character whose middle lies right of the point.
    int low = 0;
    int high = text.GetLength();
    while (low < high) {
        const int middle = (low + high) / 2;
        const LONG left = PrefixWidth(dc, text, middle);
        const LONG right = PrefixWidth(dc, text, middle + 1);
        if ((left + right) / 2 < point.x)
            low = middle + 1;
        else
            high = middle;
    }
    ReleaseDC(m_hWnd, dc);
    return start + low;
}

void CAppLogText::OnPointer(UINT message, WPARAM wParam, LPARAM lParam)
{
    const POINT point{static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))),
                      static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)))};
    if (message == WM_LBUTTONDOWN) {
        SetFocus(m_hWnd);
        SetCapture(m_hWnd);
        if (!(wParam & MK_SHIFT))
            m_anchor = OffsetAt(point);
    } else if (message == WM_MOUSEMOVE) {
        if (GetCapture() != m_hWnd)
            return;
        // Dragging past the top or the bottom scrolls.
        RECT client{};
        GetClientRect(m_hWnd, &client);
        if (point.y < 0)
            ScrollLines(-1);
        else if (point.y >= client.bottom)
            ScrollLines(1);
    } else {
        if (GetCapture() == m_hWnd)
            ReleaseCapture();
        return;
    }
    const LONG at = OffsetAt(point);
    m_selStart = std::min(m_anchor, at);
    m_selEnd = std::max(m_anchor, at);
    InvalidateRect(m_hWnd, nullptr, TRUE);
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
    case 'A':
        if (!control)
            return false;
        SetSelection(0, -1);
        InvalidateRect(m_hWnd, nullptr, TRUE);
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
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        OnPointer(message, wParam, lParam);
        result = 0;
        return TRUE;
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
    const LONG lineHeight = LineHeightOf(dc);
    SetBkMode(dc, TRANSPARENT);
    // The lines that fit, ending with the last visible line; the selected
    // part of each drawn again in the selection's colours.
    const int fitting = std::max(1, static_cast<int>(client.bottom / lineHeight));
    const int first = std::max(0, m_lastVisibleLine - fitting + 1);
    const int count = GetLineCount();
    LONG start = GetLineStart(first);
    for (int line = first; line < std::min(count, first + fitting); ++line) {
        const LineSpan span = SpanFrom(start);
        const LONG end = span.end;
        const CString text = m_text.Mid(start, end - start);
        const LONG lineStart = start;
        start = span.next;
        RECT row{0, (line - first) * lineHeight, client.right, (line - first + 1) * lineHeight};
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        DrawTextW(dc, text.GetString(), text.GetLength(), &row, kLineFormat);
        const LONG from = std::max(m_selStart, lineStart);
        const LONG to = std::min(m_selEnd, end);
        // A selection that goes on past the line's end takes its break too.
        const bool takesBreak = m_selEnd > end && m_selStart <= end && line + 1 < count;
        if (from > to || (from == to && !takesBreak))
            continue;
        const LONG left = PrefixWidth(dc, text, from - lineStart);
        const LONG right = PrefixWidth(dc, text, to - lineStart) + (takesBreak ? lineHeight / 3 : 0);
        const RECT selected{left, row.top, right, row.bottom};
        FillRect(dc, &selected, GetSysColorBrush(COLOR_HIGHLIGHT));
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, selected.left, selected.top, selected.right, selected.bottom);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        DrawTextW(dc, text.GetString(), text.GetLength(), &row, kLineFormat);
        RestoreDC(dc, saved);
    }
}
