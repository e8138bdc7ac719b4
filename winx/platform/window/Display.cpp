// The window core: the display in use, the null display, monitors, system
// metrics and colours.
#include "platform/Display.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr int kBaseResolution = 96;
constexpr int kMinResolution = 48;
constexpr int kMaxResolution = 960;
constexpr RECT kDefaultMonitor{0, 0, 1280, 1024};
constexpr UINT kDefaultDoubleClickTimeMs = 500;

struct Metric {
    int index;
    int value;          // at 96 dots per inch
    bool followsScale;  // grows with the resolution
};

// The sizes of a default desktop at 96 dots per inch.
constexpr Metric kMetrics[] = {
    {SM_CXVSCROLL, 17, true},    {SM_CYHSCROLL, 17, true},   {SM_CYCAPTION, 23, true},
    {SM_CXBORDER, 1, false},     {SM_CYBORDER, 1, false},    {SM_CXDLGFRAME, 3, true},
    {SM_CYDLGFRAME, 3, true},    {SM_CYVTHUMB, 17, true},    {SM_CXHTHUMB, 17, true},
    {SM_CXICON, 32, true},       {SM_CYICON, 32, true},      {SM_CXCURSOR, 32, true},
    {SM_CYCURSOR, 32, true},     {SM_CYMENU, 20, true},      {SM_CYVSCROLL, 17, true},
    {SM_CXHSCROLL, 17, true},    {SM_CXMIN, 136, true},      {SM_CYMIN, 39, true},
    {SM_CXFRAME, 4, true},       {SM_CYFRAME, 4, true},      {SM_CXDOUBLECLK, 4, false},
    {SM_CYDOUBLECLK, 4, false},  {SM_CXEDGE, 2, true},       {SM_CYEDGE, 2, true},
    {SM_CXSMICON, 16, true},     {SM_CYSMICON, 16, true},    {SM_CXDRAG, 4, false},
    {SM_CYDRAG, 4, false},       {SM_CXPADDEDBORDER, 4, true},
};

// The default system colours, by index (index 25 is unused).
constexpr COLORREF kSysColors[] = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND
    RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
    RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(0, 120, 215),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(0, 0, 0),        // unused
    RGB(0, 102, 204),    // COLOR_HOTLIGHT
    RGB(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 120, 215),    // COLOR_MENUHILIGHT
    RGB(240, 240, 240),  // COLOR_MENUBAR
};

bool ParseOneResolution(const char* first, const char* last, int& out)
{
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || value < kMinResolution || value > kMaxResolution)
        return false;
    out = value;
    return true;
}

std::atomic<winx::IDisplay*> g_display{nullptr};

HMONITOR MonitorHandle(size_t index)
{
    return reinterpret_cast<HMONITOR>(static_cast<ULONG_PTR>(index + 1));
}

LONG OverlapArea(const RECT& a, const RECT& b)
{
    RECT overlap;
    if (!IntersectRect(&overlap, &a, &b))
        return 0;
    return (overlap.right - overlap.left) * (overlap.bottom - overlap.top);
}

// How far a coordinate lies outside [low, high).
long long Outside(LONG value, LONG low, LONG high)
{
    return value < low ? low - value : value >= high ? value - high + 1 : 0;
}

// Squared distance from a point to a rectangle.
long long DistanceSquared(POINT point, const RECT& rect)
{
    const long long dx = Outside(point.x, rect.left, rect.right);
    const long long dy = Outside(point.y, rect.top, rect.bottom);
    return dx * dx + dy * dy;
}

HMONITOR Fallback(const std::vector<winx::MonitorArea>& monitors, POINT near, DWORD flags)
{
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return MonitorHandle(0);
    if (flags != MONITOR_DEFAULTTONEAREST)
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < monitors.size(); ++i) {
        if (DistanceSquared(near, monitors[i].monitor) < DistanceSquared(near, monitors[best].monitor))
            best = i;
    }
    return MonitorHandle(best);
}

}  // namespace

namespace winx {

int SystemMetricAt(int index, ScreenResolution resolution)
{
    for (const auto& metric : kMetrics) {
        if (metric.index != index)
            continue;
        if (!metric.followsScale)
            return metric.value;
        // Horizontal and vertical sizes both follow the larger resolution,
        // as the system scales its metrics by one factor.
        const int dpi = std::max(resolution.x, resolution.y);
        return (metric.value * dpi + kBaseResolution / 2) / kBaseResolution;
    }
    return 0;
}

int ScreenSystemMetric(int index, const std::vector<MonitorArea>& monitors, ScreenResolution resolution)
{
    const RECT& primary = monitors.front().monitor;
    switch (index) {
    case SM_CXSCREEN:
        return primary.right - primary.left;
    case SM_CYSCREEN:
        return primary.bottom - primary.top;
    case SM_CMONITORS:
        return static_cast<int>(monitors.size());
    default:
        return SystemMetricAt(index, resolution);
    }
}

COLORREF DefaultSysColor(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= std::size(kSysColors))
        return 0;
    return kSysColors[index];
}

bool ParseResolution(const char* text, ScreenResolution& out)
{
    if (!text || !*text)
        return false;
    const char* end = text + std::strlen(text);
    const char* separator = std::strchr(text, 'x');
    ScreenResolution parsed;
    if (!separator) {
        if (!ParseOneResolution(text, end, parsed.x))
            return false;
        parsed.y = parsed.x;
    } else if (!ParseOneResolution(text, separator, parsed.x) || !ParseOneResolution(separator + 1, end, parsed.y)) {
        return false;
    }
    out = parsed;
    return true;
}

CNullDisplay::CNullDisplay()
    : m_monitors{MonitorArea{kDefaultMonitor, kDefaultMonitor}}, m_colors(std::begin(kSysColors), std::end(kSysColors))
{
    ScreenResolution resolution;
    if (ParseResolution(std::getenv("CORALINK_DPI"), resolution))
        m_resolution = resolution;
}

std::vector<MonitorArea> CNullDisplay::Monitors() const
{
    std::lock_guard lock(m_mutex);
    return m_monitors;
}

ScreenResolution CNullDisplay::Resolution() const
{
    std::lock_guard lock(m_mutex);
    return m_resolution;
}

int CNullDisplay::SystemMetric(int index) const
{
    std::lock_guard lock(m_mutex);
    return ScreenSystemMetric(index, m_monitors, m_resolution);
}

COLORREF CNullDisplay::SysColor(int index) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || static_cast<size_t>(index) >= m_colors.size())
        return 0;
    return m_colors[static_cast<size_t>(index)];
}

void CNullDisplay::Present(HWND, const CSurface&, const RECT&, BYTE)
{
    std::lock_guard lock(m_mutex);
    ++m_presents;
}

void CNullDisplay::PlaceWindow(HWND, bool, const RECT&) {}

void CNullDisplay::ShapeWindow(HWND, const std::vector<RECT>&) {}

void CNullDisplay::ShowCursor(HCURSOR cursor)
{
    std::lock_guard lock(m_mutex);
    m_cursor = cursor;
}

void CNullDisplay::ActivateWindow(HWND) {}

void CNullDisplay::CapturePointer(HWND) {}

void CNullDisplay::PlaceCaret(HWND window, const RECT& screenRect)
{
    std::lock_guard lock(m_mutex);
    m_caretWindow = window;
    m_caretRect = screenRect;
}

HWND CNullDisplay::CaretWindow() const
{
    std::lock_guard lock(m_mutex);
    return m_caretWindow;
}

RECT CNullDisplay::CaretRect() const
{
    std::lock_guard lock(m_mutex);
    return m_caretRect;
}

UINT CNullDisplay::DoubleClickTime() const
{
    return kDefaultDoubleClickTimeMs;
}

void CNullDisplay::ShowPopupMenu(std::shared_ptr<CPopupMenuSession> session)
{
    PopupMenuChoice choice;
    {
        std::lock_guard lock(m_mutex);
        choice = m_popupMenuChoice;
    }
    session->Finish(choice ? choice(session->Menu()) : 0);
}

void CNullDisplay::CancelPopupMenu(const std::shared_ptr<CPopupMenuSession>& session)
{
    session->Finish(0);
}

void CNullDisplay::SetPopupMenuChoice(PopupMenuChoice choice)
{
    std::lock_guard lock(m_mutex);
    m_popupMenuChoice = std::move(choice);
}

void CNullDisplay::SetMonitors(std::vector<MonitorArea> monitors)
{
    if (monitors.empty())
        monitors.push_back(MonitorArea{kDefaultMonitor, kDefaultMonitor});
    std::lock_guard lock(m_mutex);
    m_monitors = std::move(monitors);
}

void CNullDisplay::SetResolution(ScreenResolution resolution)
{
    std::lock_guard lock(m_mutex);
    m_resolution = resolution;
}

void CNullDisplay::SetSysColor(int index, COLORREF color)
{
    std::lock_guard lock(m_mutex);
    if (index >= 0 && static_cast<size_t>(index) < m_colors.size())
        m_colors[static_cast<size_t>(index)] = color;
}

unsigned CNullDisplay::PresentCount() const
{
    std::lock_guard lock(m_mutex);
    return m_presents;
}

HCURSOR CNullDisplay::LastCursor() const
{
    std::lock_guard lock(m_mutex);
    return m_cursor;
}

CNullDisplay& NullDisplay()
{
    // Made on first use, so that it reads the environment the program has
    // by then.
    static CNullDisplay display;
    return display;
}

IDisplay& Display()
{
    if (IDisplay* installed = g_display.load())
        return *installed;
    return NullDisplay();
}

void SetDisplay(IDisplay* display)
{
    g_display.store(display);
}

}  // namespace winx

int GetSystemMetrics(int index)
{
    return winx::Display().SystemMetric(index);
}

COLORREF GetSysColor(int index)
{
    return winx::Display().SysColor(index);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    const std::vector<winx::MonitorArea> monitors = winx::Display().Monitors();
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (PtInRect(&monitors[i].monitor, point))
            return MonitorHandle(i);
    }
    return Fallback(monitors, point, flags);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags)
{
    if (!rect)
        return nullptr;
    const std::vector<winx::MonitorArea> monitors = winx::Display().Monitors();
    LONG bestArea = 0;
    HMONITOR best = nullptr;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const LONG area = OverlapArea(*rect, monitors[i].monitor);
        if (area > bestArea) {
            bestArea = area;
            best = MonitorHandle(i);
        }
    }
    if (best)
        return best;
    return Fallback(monitors, POINT{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2}, flags);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags)
{
    RECT rect{};
    if (!GetWindowRect(window, &rect))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorHandle(0);
    return MonitorFromRect(&rect, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info)
{
    if (!info || info->cbSize < sizeof(MONITORINFO))
        return FALSE;
    const std::vector<winx::MonitorArea> monitors = winx::Display().Monitors();
    const ULONG_PTR index = reinterpret_cast<ULONG_PTR>(monitor);
    if (index == 0 || index > monitors.size())
        return FALSE;
    info->rcMonitor = monitors[index - 1].monitor;
    info->rcWork = monitors[index - 1].work;
    info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}
