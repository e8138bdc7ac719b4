#pragma once
// The display over a real screen: GTK3 on X11.
//
// Each shown top-level window is an undecorated GtkWindow whose drawing
// area presents the window's backing store, with a GtkFixed layer above it
// for foreign widgets (the web view). Menus, tooltips and drop lists
// (WS_POPUP windows that do not take activation) are override-redirect
// pop-ups; other WS_POPUP windows with WS_EX_TOOLWINDOW are utility windows
// off the taskbar; an owned window is transient for its owner. Pointer,
// wheel and key input, and the text the input method composes, enter the
// window core through SendInput, as a test's input does.
//
// Threads: GTK is used by one thread only, the user-interface thread that
// started the display. Its waits (for messages, for a sent message's answer,
// for kernel objects) run GTK's events. GTK's handlers only queue input and
// present backing stores; they never run a window procedure, so another
// thread's window stays live while the user-interface thread waits. The
// IDisplay functions may be called from any thread: what they ask of GTK is
// carried to the user-interface thread without waiting for it.
//
// There is no window manager under test (Xvfb): the display gives the X
// input focus itself on activation, and moving and sizing are the window
// core's own loops. Focus the screen gives one of our windows (a window
// manager, another program) makes it the active window of its thread.

#include "platform/Display.h"

#include <gtk/gtk.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace winx {

class CScreenWindow;
class CScreenInput;
class CScreenMenu;
class CClipboardBridge;

class CGtkDisplay final : public IDisplay {
public:
    // The process's screen display, started once by the first call on the
    // calling thread (which becomes the user-interface thread), when a
    // screen is asked for and DISPLAY names one GTK opens (X11, scale 1).
    // Installed as the display in use then; null (the null display stays)
    // when not asked for or none can be had.
    static CGtkDisplay* Start(bool wanted);

    CGtkDisplay(const CGtkDisplay&) = delete;
    CGtkDisplay& operator=(const CGtkDisplay&) = delete;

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
    // A GtkMenu popped up over the owner's top-level window (over the root
    // window when it shows none).
    void ShowPopupMenu(std::shared_ptr<CPopupMenuSession> session) override;
    void CancelPopupMenu(const std::shared_ptr<CPopupMenuSession>& session) override;

    // The user-interface thread only. The GtkWindow of a shown top-level
    // window (null when it has none), and the layer foreign widgets of its
    // children go into (window coordinates).
    GtkWidget* TopLevelWidget(HWND window) const;
    GtkFixed* ForeignWidgetLayer(HWND window) const;
    // Shows a foreign widget (a web view) in place of a child window: it
    // takes the child's place, size and visibility each time the child's
    // top-level window is placed or presented, and goes when the child does.
    void AttachForeignWidget(HWND child, GtkWidget* widget);
    void DetachForeignWidget(HWND child);

    // Runs `call` on the user-interface thread: at once when called there,
    // otherwise from its event loop, in order with the other calls.
    void RunOnUiThread(std::function<void()> call);
    // The same, waiting for it at most `bound`; false when it had not run
    // by then (it still runs later).
    bool RunOnUiThreadAndWait(std::function<void()> call, std::chrono::milliseconds bound);
    bool IsUiThread() const;

private:
    CGtkDisplay();
    ~CGtkDisplay() override;

    // What a window shows, copied from its backing store by whichever thread
    // presented; read by the drawing handler.
    struct CFrame {
        std::mutex mutex;
        cairo_surface_t* image = nullptr;  // RGB24: opaque whatever the alpha bytes say
        ~CFrame();
    };

    void ReadScreen();
    std::shared_ptr<CFrame> FrameOf(HWND window, bool make);
    CScreenWindow* Find(HWND window) const;
    void Place(HWND window, bool shown, const RECT& screenRect);
    void Redraw(HWND window, const RECT& dirty, BYTE alpha);
    void Draw(HWND window, cairo_t* cr);
    void RunQueuedCalls();
    // The screen gave a window the input focus (GTK's handler).
    void OnScreenFocus(HWND window);
    void KeepForeignWidgetsInStep(HWND topLevel);
    void PopUpMenu(const std::shared_ptr<CPopupMenuSession>& session);

    const DWORD m_uiThread;
    std::unique_ptr<CScreenInput> m_input;
    std::unique_ptr<CClipboardBridge> m_clipboard;

    mutable std::mutex m_mutex;  // guards what follows up to the UI-thread part
    std::vector<MonitorArea> m_monitors;
    ScreenResolution m_resolution;
    UINT m_doubleClickTime = 500;
    int m_doubleClickDistance = 5;
    std::unordered_map<HWND, std::shared_ptr<CFrame>> m_frames;
    std::deque<std::function<void()>> m_calls;
    bool m_callsScheduled = false;

    // The user-interface thread's part.
    std::unordered_map<HWND, std::unique_ptr<CScreenWindow>> m_windows;
    std::unordered_map<HWND, std::vector<RECT>> m_shapes;
    struct CForeignWidget {
        GtkWidget* widget;  // a reference of ours
        GtkFixed* layer;    // where it was put
    };
    std::unordered_map<HWND, CForeignWidget> m_foreignWidgets;  // by child window
    std::unordered_map<const CPopupMenuSession*, std::unique_ptr<CScreenMenu>> m_menus;
    GdkCursor* m_cursor = nullptr;
    // The window the display last asked the focus for, until it gets it.
    HWND m_focusAsked = nullptr;
    std::chrono::steady_clock::time_point m_focusAskedAt;

    friend class CScreenWindow;
};

}  // namespace winx
