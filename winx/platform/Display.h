#pragma once
// The display: what the window core asks of the screen and what it hands to
// it. The screen's monitors and work areas, its logical resolution, the
// system metrics and colours come from the display in use; the window core
// hands it the backing store of each shown top-level window to present, the
// cursor shape and the shapes of windows with a region. Raw input comes back
// from a display through SendInput (Input.h), the same path tests use.
//
// Two kinds exist: the null display, always there and the default, which
// presents nothing and has one 1280 × 1024 monitor whose work area is all of
// it (tests may change its monitors, resolution and colours), and a display
// over a real screen installed by the program at start-up.
//
// The environment variable CORALINK_DPI sets the null display's resolution
// ("120", or "144x120" for different horizontal and vertical resolutions);
// metrics that follow the resolution scale with it.
//
// Threads: every function here may be called from any thread.

#include "platform/Gdi.h"
#include "platform/Menu.h"
#include "platform/Window.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// GetSystemMetrics indices.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_CXMIN = 28;
inline constexpr int SM_CYMIN = 29;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CXDRAG = 68;
inline constexpr int SM_CYDRAG = 69;
inline constexpr int SM_CMONITORS = 80;
inline constexpr int SM_CXPADDEDBORDER = 92;

// GetSysColor indices.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_HOTLIGHT = 26;
inline constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
inline constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
inline constexpr int COLOR_MENUHILIGHT = 29;
inline constexpr int COLOR_MENUBAR = 30;

// The screen's logical resolution in dots per inch.
struct ScreenResolution {
    int x = 96;
    int y = 96;
};

struct HMONITOR__;
using HMONITOR = HMONITOR__*;

inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;

int GetSystemMetrics(int index);
// 0 (black) for an index that names no colour.
COLORREF GetSysColor(int index);

HMONITOR MonitorFromPoint(POINT point, DWORD flags);
// The monitor the rectangle overlaps most.
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);

namespace winx {

struct MonitorArea {
    RECT monitor;
    RECT work;
};

class CSurface;

class IDisplay {
public:
    virtual ~IDisplay() = default;

    // The monitors, the primary first; never empty.
    virtual std::vector<MonitorArea> Monitors() const = 0;
    virtual ScreenResolution Resolution() const = 0;
    // GetSystemMetrics and GetSysColor answers; 0 for unknown indices.
    virtual int SystemMetric(int index) const = 0;
    virtual COLORREF SysColor(int index) const = 0;

    // A shown top-level window's pixels changed within `dirty` (window
    // coordinates); `surface` is its backing store, `alpha` the constant
    // opacity of a layered window (255 otherwise).
    virtual void Present(HWND window, const CSurface& surface, const RECT& dirty, BYTE alpha) = 0;
    // A top-level window was shown, moved or sized (`shown` true, its
    // screen rectangle) or hidden or destroyed (`shown` false).
    virtual void PlaceWindow(HWND window, bool shown, const RECT& screenRect) = 0;
    // The window's shape (window coordinates); empty: the whole rectangle.
    virtual void ShapeWindow(HWND window, const std::vector<RECT>& shape) = 0;
    virtual void ShowCursor(HCURSOR cursor) = 0;
    // A top-level window became the active window of its thread: the
    // screen's keyboard input goes to it from now on.
    virtual void ActivateWindow(HWND window) = 0;
    // The caret of a thread is at `screenRect` in `window` (null: the
    // caret went): where the input method shows what is being composed.
    virtual void PlaceCaret(HWND window, const RECT& screenRect) = 0;
    // The pointer's input goes to this top-level window (which holds the
    // capture, or one of its children does) wherever the pointer is; null
    // ends that.
    virtual void CapturePointer(HWND window) = 0;
    // The longest time between the presses of a double click, milliseconds.
    virtual UINT DoubleClickTime() const = 0;
    // Shows a tracked popup menu (TrackPopupMenuEx waits meanwhile) and
    // finishes the session, from any thread, once a command is chosen or
    // the menu is dismissed; at once when it cannot be shown.
    virtual void ShowPopupMenu(std::shared_ptr<CPopupMenuSession> session) = 0;
    // Closes the session's menu as dismissed, if it is still shown.
    virtual void CancelPopupMenu(const std::shared_ptr<CPopupMenuSession>& session) = 0;
};

// The display without a screen. Defaults as described at the top of this
// file; every setter is for tests and takes effect at once.
class CNullDisplay : public IDisplay {
public:
    CNullDisplay();

    std::vector<MonitorArea> Monitors() const override;
    ScreenResolution Resolution() const override;
    int SystemMetric(int index) const override;
    COLORREF SysColor(int index) const override;
    void Present(HWND window, const CSurface& surface, const RECT& dirty, BYTE alpha) override;
    void PlaceWindow(HWND window, bool shown, const RECT& screenRect) override;
    void ShapeWindow(HWND window, const std::vector<RECT>& shape) override;
    void ShowCursor(HCURSOR cursor) override;
    void ActivateWindow(HWND window) override;
    void CapturePointer(HWND window) override;
    void PlaceCaret(HWND window, const RECT& screenRect) override;
    UINT DoubleClickTime() const override;
    // Without a screen nobody can choose: the choice hook answers for the
    // user, and without one every popup is dismissed.
    void ShowPopupMenu(std::shared_ptr<CPopupMenuSession> session) override;
    void CancelPopupMenu(const std::shared_ptr<CPopupMenuSession>& session) override;

    void SetMonitors(std::vector<MonitorArea> monitors);
    void SetResolution(ScreenResolution resolution);
    void SetSysColor(int index, COLORREF color);
    // The user of a headless run: given each tracked popup as it would show,
    // it answers the command chosen (0: dismissed). Null removes it.
    using PopupMenuChoice = std::function<UINT(const PopupMenu& menu)>;
    void SetPopupMenuChoice(PopupMenuChoice choice);

    // What was handed to it, for tests.
    unsigned PresentCount() const;
    HCURSOR LastCursor() const;
    // The last caret placed (null window: none).
    HWND CaretWindow() const;
    RECT CaretRect() const;

private:
    mutable std::mutex m_mutex;
    std::vector<MonitorArea> m_monitors;
    ScreenResolution m_resolution;
    std::vector<COLORREF> m_colors;
    unsigned m_presents = 0;
    HCURSOR m_cursor = nullptr;
    HWND m_caretWindow = nullptr;
    RECT m_caretRect{0, 0, 0, 0};
    PopupMenuChoice m_popupMenuChoice;
};

// The display in use: the process's null display unless another was set.
IDisplay& Display();
// The process's null display.
CNullDisplay& NullDisplay();
// Installs a display (borrowed; it must outlive its use); null goes back
// to the null display.
void SetDisplay(IDisplay* display);

// The system metric at a resolution: sizes that follow the resolution are
// scaled from their 96-dpi values by the larger of x and y, rounded to
// nearest. The screen's own size is not in this table (0).
int SystemMetricAt(int index, ScreenResolution resolution);
// The system metric of a screen with these monitors (the primary first) at
// the resolution: its size and monitor count, else SystemMetricAt.
int ScreenSystemMetric(int index, const std::vector<MonitorArea>& monitors, ScreenResolution resolution);
// The default system colours; 0 for an index that names no colour.
COLORREF DefaultSysColor(int index);
// The resolution a CORALINK_DPI text asks for: one or two whole numbers
// from 48 to 960; false when it is not valid.
bool ParseResolution(const char* text, ScreenResolution& out);

}  // namespace winx
