// The system's push button and static text controls, and child ids.
#include "platform/Controls.h"

#include "platform/Error.h"
#include "platform/Display.h"
#include "platform/Gdi.h"
#include "platform/GdiBitmap.h"
#include "platform/GdiDc.h"
#include "platform/GdiText.h"
#include "platform/window/WindowCore.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Extra bytes of both classes: the font, and the button's state bits.
constexpr int kFontSlot = 0;
constexpr int kStateSlot = sizeof(LONG_PTR);
constexpr LONG_PTR kPressed = 0x1;     // drawn pushed in
constexpr LONG_PTR kTracking = 0x2;    // the left button went down over it
constexpr LONG_PTR kSpaceDown = 0x4;   // the space bar went down while focused

HFONT FontOf(HWND window)
{
    const auto font = reinterpret_cast<HFONT>(GetWindowLongPtrW(window, kFontSlot));
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

std::u16string TextOf(HWND window)
{
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

LONG_PTR StateOf(HWND window)
{
    return GetWindowLongPtrW(window, kStateSlot);
}

void SetState(HWND window, LONG_PTR state)
{
    if (StateOf(window) == state)
        return;
    SetWindowLongPtrW(window, kStateSlot, state);
    InvalidateRect(window, nullptr, FALSE);
}

void FillSolid(HDC dc, const RECT& rect, int colorIndex)
{
    FillRect(dc, &rect, GetSysColorBrush(colorIndex));
}

// A raised or sunken frame one pixel wide on each side.
void DrawFrame(HDC dc, const RECT& r, int topLeft, int bottomRight)
{
    FillSolid(dc, RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
    FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
    FillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void PaintButton(HWND window, HDC dc)
{
    RECT r{};
    GetClientRect(window, &r);
    const LONG_PTR state = StateOf(window);
    const bool isDefault = (GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    FillSolid(dc, r, COLOR_BTNFACE);
    if (isDefault) {
        DrawFrame(dc, r, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
        InflateRect(&r, -1, -1);
    }
    if (state & kPressed) {
        DrawFrame(dc, r, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
    } else {
        DrawFrame(dc, r, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
        RECT inner = r;
        InflateRect(&inner, -1, -1);
        FillSolid(dc, RECT{inner.left, inner.bottom - 1, inner.right, inner.bottom}, COLOR_BTNSHADOW);
        FillSolid(dc, RECT{inner.right - 1, inner.top, inner.right, inner.bottom}, COLOR_BTNSHADOW);
    }
    RECT text = r;
    if (state & kPressed)
        OffsetRect(&text, 1, 1);
    const HGDIOBJ old = SelectObject(dc, FontOf(window));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(window) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    const std::u16string caption = TextOf(window);
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
    // The keyboard's place: a frame inside the edges.
    if (GetFocus() == window) {
        RECT focus = r;
        InflateRect(&focus, -3, -3);
        FrameRect(dc, &focus, GetSysColorBrush(COLOR_BTNSHADOW));
    }
}

void Click(HWND window)
{
    if (!IsWindowEnabled(window))
        return;
    const int id = GetDlgCtrlID(window);
    SendMessageW(GetAncestor(window, GA_PARENT), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(window));
}

bool PointerInside(HWND window, LPARAM lParam)
{
    RECT client{};
    GetClientRect(window, &client);
    const POINT point{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    return PtInRect(&client, point) != FALSE;
}

// Messages both controls answer alike, `paint` drawing the control; true
// when handled.
bool CommonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, void (*paint)(HWND, HDC),
                   LRESULT& result)
{
    switch (message) {
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        PAINTSTRUCT painting{};
        const HDC dc = message == WM_PAINT ? BeginPaint(window, &painting) : reinterpret_cast<HDC>(wParam);
        paint(window, dc);
        if (message == WM_PAINT)
            EndPaint(window, &painting);
        result = 0;
        return true;
    }
    case WM_SETTEXT:
        result = DefWindowProcW(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, FALSE);
        return true;
    case WM_SETFONT:
        SetWindowLongPtrW(window, kFontSlot, static_cast<LONG_PTR>(wParam));
        InvalidateRect(window, nullptr, FALSE);
        result = 0;
        return true;
    case WM_GETFONT:
        result = GetWindowLongPtrW(window, kFontSlot);
        return true;
    case WM_ERASEBKGND:
        result = 1;  // painting covers everything
        return true;
    case WM_ENABLE:
        InvalidateRect(window, nullptr, FALSE);
        result = 0;
        return true;
    default:
        return false;
    }
}

LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (CommonMessage(window, message, wParam, lParam, &PaintButton, result))
        return result;
    const LONG_PTR state = StateOf(window);
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_BUTTON | ((GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON
                                  ? DLGC_DEFPUSHBUTTON
                                  : DLGC_UNDEFPUSHBUTTON);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetFocus(window);
        SetCapture(window);
        SetState(window, state | kTracking | kPressed);
        return 0;
    case WM_MOUSEMOVE:
        if (state & kTracking)
            SetState(window, PointerInside(window, lParam) ? (state | kPressed) : (state & ~kPressed));
        return 0;
    case WM_LBUTTONUP: {
        if (!(state & kTracking))
            return 0;
        const bool inside = PointerInside(window, lParam);
        SetState(window, state & ~(kTracking | kPressed));
        if (GetCapture() == window)
            ReleaseCapture();
        if (inside)
            Click(window);
        return 0;
    }
    case WM_CAPTURECHANGED:
        SetState(window, state & ~(kTracking | kPressed));
        return 0;
    case WM_KEYDOWN:
        if (wParam != VK_SPACE)
            return DefWindowProcW(window, message, wParam, lParam);
        SetState(window, state | kSpaceDown | kPressed);
        return 0;
    case WM_KEYUP:
        if (wParam != VK_SPACE || !(state & kSpaceDown))
            return DefWindowProcW(window, message, wParam, lParam);
        SetState(window, state & ~(kSpaceDown | kPressed));
        Click(window);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (message == WM_KILLFOCUS)
            SetState(window, state & ~(kSpaceDown | kPressed));
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case BM_CLICK:
        Click(window);
        return 0;
    case BM_GETSTATE:
        return ((state & kPressed) ? BST_PUSHED : 0) | (GetFocus() == window ? BST_FOCUS : 0);
    case BM_SETSTYLE: {
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        SetWindowLongPtrW(window, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) |
                                                 static_cast<LONG_PTR>(wParam & BS_TYPEMASK));
        if (LOWORD(lParam))
            InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void PaintStatic(HWND window, HDC dc)
{
    RECT r{};
    GetClientRect(window, &r);
    const HWND parent = GetAncestor(window, GA_PARENT);
    auto brush = reinterpret_cast<HBRUSH>(
        parent ? SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window))
               : 0);
    if (!brush) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        brush = GetSysColorBrush(COLOR_BTNFACE);
    }
    FillRect(dc, &r, brush);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    UINT format = DT_WORDBREAK;
    if ((style & SS_TYPEMASK) == SS_CENTER)
        format |= DT_CENTER;
    else if ((style & SS_TYPEMASK) == SS_RIGHT)
        format |= DT_RIGHT;
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    const HGDIOBJ old = SelectObject(dc, FontOf(window));
    SetBkMode(dc, TRANSPARENT);
    if (!IsWindowEnabled(window))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    const std::u16string text = TextOf(window);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    SelectObject(dc, old);
}

LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (CommonMessage(window, message, wParam, lParam, &PaintStatic, result))
        return result;
    switch (message) {
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

namespace winx::detail {

void RegisterSystemControlClasses(CClassTable& table)
{
    WNDCLASSEXW button{};
    button.cbSize = sizeof button;
    button.style = CS_DBLCLKS;
    button.lpfnWndProc = &ButtonProcedure;
    button.cbWndExtra = 2 * sizeof(LONG_PTR);
    button.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    button.lpszClassName = WC_BUTTON;
    table.Register(button);
    WNDCLASSEXW text = button;
    text.style = 0;
    text.lpfnWndProc = &StaticProcedure;
    text.lpszClassName = WC_STATIC;
    table.Register(text);
}

}  // namespace winx::detail

namespace {

bool IsTabStop(HWND window)
{
    return IsWindowVisible(window) && IsWindowEnabled(window) && (GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP);
}

// The direct child of the dialog that holds `window` (itself, or null).
HWND ChildOfDialog(HWND dialog, HWND window)
{
    while (window && GetAncestor(window, GA_PARENT) != dialog)
        window = GetAncestor(window, GA_PARENT);
    return window;
}

HWND DefaultPushButton(HWND dialog)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            return child;
    }
    return nullptr;
}

bool PressEnter(HWND dialog, HWND focus)
{
    if (focus && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        SendMessageW(focus, BM_CLICK, 0, 0);
        return true;
    }
    if (const HWND button = DefaultPushButton(dialog); button && IsWindowEnabled(button)) {
        SendMessageW(button, BM_CLICK, 0, 0);
        return true;
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return true;
}

// The keys the dialog manager takes; true when it took this one.
bool DialogKey(HWND dialog, const MSG& message)
{
    const LRESULT wants = SendMessageW(message.hwnd, WM_GETDLGCODE, message.wParam,
                                       reinterpret_cast<LPARAM>(&message));
    if (wants & DLGC_WANTALLKEYS)
        return false;
    switch (message.wParam) {
    case VK_TAB: {
        if (wants & DLGC_WANTTAB)
            return false;
        const HWND next = GetNextDlgTabItem(dialog, ChildOfDialog(dialog, GetFocus()), GetKeyState(VK_SHIFT) < 0);
        if (next)
            SetFocus(next);
        return true;
    }
    case VK_RETURN:
        return PressEnter(dialog, GetFocus());
    case VK_ESCAPE:
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return true;
    default:
        return false;
    }
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> stops;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsTabStop(child))
            stops.push_back(child);
    }
    if (stops.empty())
        return nullptr;
    const auto at = std::find(stops.begin(), stops.end(), control);
    if (at == stops.end())
        return previous ? stops.back() : stops.front();
    const size_t index = static_cast<size_t>(at - stops.begin());
    return stops[(index + (previous ? stops.size() - 1 : 1)) % stops.size()];
}

BOOL IsDialogMessageW(HWND dialog, MSG* message)
{
    if (!message || !message->hwnd || (message->hwnd != dialog && !IsChild(dialog, message->hwnd)))
        return FALSE;
    if (message->message == WM_KEYDOWN && DialogKey(dialog, *message))
        return TRUE;
    TranslateMessage(message);
    DispatchMessageW(message);
    return TRUE;
}

HWND GetDlgItem(HWND parent, int id)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == id)
            return child;
    }
    SetLastError(IsWindow(parent) ? ERROR_CONTROL_ID_NOT_FOUND : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

int GetDlgCtrlID(HWND window)
{
    return static_cast<int>(GetWindowLongPtrW(window, GWLP_ID));
}

BOOL SetDlgItemTextW(HWND parent, int id, LPCWSTR text)
{
    const HWND item = GetDlgItem(parent, id);
    return item ? SetWindowTextW(item, text) : FALSE;
}
