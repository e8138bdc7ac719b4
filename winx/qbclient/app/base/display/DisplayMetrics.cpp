#include "qbclient/app/base/display/DisplayMetrics.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iterator>

namespace {

constexpr int kBaseResolution = 96;
constexpr int kMinResolution = 48;
constexpr int kMaxResolution = 960;

struct Metric {
    int index;
    int value;          // at 96 dots per inch
    bool followsScale;  // grows with the resolution
};

// The sizes of a default desktop at 96 dots per inch.
constexpr Metric kMetrics[] = {
    {SM_CXSCREEN, 1920, false},  {SM_CYSCREEN, 1080, false},  {SM_CXVSCROLL, 17, true},
    {SM_CYHSCROLL, 17, true},    {SM_CYCAPTION, 23, true},    {SM_CXBORDER, 1, false},
    {SM_CYBORDER, 1, false},     {SM_CXDLGFRAME, 3, true},    {SM_CYDLGFRAME, 3, true},
    {SM_CYVTHUMB, 17, true},     {SM_CXHTHUMB, 17, true},     {SM_CXICON, 32, true},
    {SM_CYICON, 32, true},       {SM_CXCURSOR, 32, true},     {SM_CYCURSOR, 32, true},
    {SM_CYMENU, 20, true},       {SM_CYVSCROLL, 17, true},    {SM_CXHSCROLL, 17, true},
    {SM_CXFRAME, 4, true},       {SM_CYFRAME, 4, true},       {SM_CXDOUBLECLK, 4, false},
    {SM_CYDOUBLECLK, 4, false},  {SM_CXEDGE, 2, true},        {SM_CYEDGE, 2, true},
    {SM_CXSMICON, 16, true},     {SM_CYSMICON, 16, true},     {SM_CXPADDEDBORDER, 4, true},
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

std::atomic<const IDisplayMetrics*> g_installed{nullptr};

}  // namespace

CHeadlessDisplayMetrics::CHeadlessDisplayMetrics()
{
    ScreenResolution resolution;
    if (ParseResolution(std::getenv("CORALINK_DPI"), resolution))
        m_resolution = resolution;
}

bool CHeadlessDisplayMetrics::ParseResolution(const char* text, ScreenResolution& out)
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

int CHeadlessDisplayMetrics::GetSystemMetric(int index) const
{
    for (const auto& metric : kMetrics) {
        if (metric.index != index)
            continue;
        if (!metric.followsScale)
            return metric.value;
        // Horizontal and vertical sizes both follow the larger resolution,
        // as the system scales its metrics by one factor.
        const int resolution = std::max(m_resolution.x, m_resolution.y);
        return (metric.value * resolution + kBaseResolution / 2) / kBaseResolution;
    }
    return 0;
}

COLORREF CHeadlessDisplayMetrics::GetSysColor(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= std::size(kSysColors))
        return 0;
    return kSysColors[index];
}

const IDisplayMetrics& DisplayMetrics()
{
    if (const IDisplayMetrics* installed = g_installed.load())
        return *installed;
    // Made on first use, so that it reads the environment the program has
    // by then.
    static const CHeadlessDisplayMetrics headless;
    return headless;
}

void SetDisplayMetrics(const IDisplayMetrics* metrics)
{
    g_installed.store(metrics);
}
