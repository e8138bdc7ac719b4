#include "qbclient/ui/TooltipPopover.h"

#include "qbclient/ui/common/DrawingUtilities.h"

#include "platform/Display.h"
#include "platform/GdiDc.h"

namespace {

constexpr UINT kTextFormat = DT_WORDBREAK | DT_NOPREFIX;

// Selects a font into a context for a scope (nothing without a font).
class CSelectFont {
public:
    CSelectFont(HDC dc, HFONT font) : m_dc(dc), m_previous(font ? SelectObject(dc, font) : nullptr) {}
    CSelectFont(const CSelectFont&) = delete;
    CSelectFont& operator=(const CSelectFont&) = delete;
    ~CSelectFont()
    {
        if (m_previous)
            SelectObject(m_dc, m_previous);
    }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

}  // namespace

CTooltipPopover::CTooltipPopover(const CString& text) : m_text(text) {}

CTooltipPopover::~CTooltipPopover()
{
    if (m_hWnd)
        DestroyWindow(m_hWnd);
    if (m_font)
        DeleteObject(m_font);
}

CWindowClassInfo CTooltipPopover::GetWndClassInfo()
{
    return CWindowClassInfo{u"CoralinkTooltipPopover", CS_HREDRAW | CS_VREDRAW, nullptr,
                            LoadCursorW(nullptr, IDC_ARROW)};
}

bool CTooltipPopover::Show(HWND owner, const RECT& anchor)
{
    if (m_hWnd)
        DestroyWindow(m_hWnd);
    if (!Create(owner, RECT{anchor.left, anchor.bottom, anchor.left, anchor.bottom}, nullptr))
        return false;
    // Measured once the window and its font exist.
    const SIZE size = GetIdealSize();
    SetWindowPos(m_hWnd, HWND_TOP, anchor.left, anchor.bottom, size.cx, size.cy, SWP_NOACTIVATE);
    ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    return true;
}

SIZE CTooltipPopover::GetIdealSize()
{
    if (!m_hWnd)
        return {0, 0};
    const HDC dc = GetDC(m_hWnd);
    if (!dc)
        return {0, 0};
    RECT measured{0, 0, m_layout.GetWrapWidth(), 0};
    {
        CSelectFont font(dc, m_font);
        DrawTextW(dc, m_text.GetString(), m_text.GetLength(), &measured, DT_CALCRECT | kTextFormat);
    }
    ReleaseDC(m_hWnd, dc);
    return m_layout.GetIdealSize(measured);
}

BOOL CTooltipPopover::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result, DWORD mapId)
{
    if (mapId != 0)
        return FALSE;
    switch (message) {
    case WM_CREATE:
        OnCreate();
        result = 0;
        return TRUE;
    case WM_SIZE:
        OnSize();
        result = 0;
        return TRUE;
    case WM_SETFOCUS:
        result = 0;
        return TRUE;
    case WM_GETFONT:
        result = reinterpret_cast<LRESULT>(m_font);
        return TRUE;
    case WM_KEYDOWN:
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        result = 0;
        return TRUE;
    case WM_ERASEBKGND:
        result = 1;  // painted with the content
        return TRUE;
    case WM_PAINT: {
        CPaintDC dc(m_hWnd);
        if (dc)
            Paint(dc);
        result = 0;
        return TRUE;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        result = 0;
        return TRUE;
    default:
        return FALSE;
    }
}

void CTooltipPopover::OnCreate()
{
    if (m_font)
        return;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        m_font = CreateFontIndirectW(&metrics.lfMessageFont);
}

void CTooltipPopover::OnSize()
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    m_textRect = m_layout.GetTextRect(client);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CTooltipPopover::Paint(HDC dc)
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    if (IsRectEmpty(&client))
        return;
    const HBRUSH background = CreateSolidBrush(CTooltipPopoverLayout::kBackground);
    FillRect(dc, &client, background);
    DeleteObject(background);
    CSelectFont font(dc, m_font);
    CSaveBkMode transparent(dc, TRANSPARENT);
    CSaveTextColor text(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT textRect = m_textRect;
    DrawTextW(dc, m_text.GetString(), m_text.GetLength(), &textRect, kTextFormat);
}
