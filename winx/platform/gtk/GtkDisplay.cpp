#include "platform/gtk/GtkDisplay.h"

#include "platform/GdiDc.h"
#include "platform/gtk/ClipboardBridge.h"
#include "platform/gtk/GlibWaitPump.h"
#include "platform/gtk/ScreenInput.h"
#include "platform/gtk/ScreenMenu.h"
#include "platform/gtk/ScreenWindow.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>

namespace winx {
namespace {

// The names of the standard cursors (by IDC_* number) in the cursor theme.
const char* CursorName(HCURSOR cursor)
{
    switch (reinterpret_cast<ULONG_PTR>(cursor)) {
    case 32513:
        return "text";
    case 32514:
        return "wait";
    case 32515:
        return "crosshair";
    case 32642:
        return "nwse-resize";
    case 32643:
        return "nesw-resize";
    case 32644:
        return "ew-resize";
    case 32645:
        return "ns-resize";
    case 32646:
        return "move";
    case 32648:
        return "not-allowed";
    case 32649:
        return "pointer";
    case 32650:
        return "progress";
    default:
        return "default";
    }
}

RECT RectOf(const GdkRectangle& area)
{
    return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

// The screen's resolution: CORALINK_DPI when it is set (as for the null
// display), else the X resources' Xft.dpi, else 96.
ScreenResolution ScreenDpi(GdkScreen* screen)
{
    ScreenResolution resolution;
    if (const char* forced = std::getenv("CORALINK_DPI"); forced && ParseResolution(forced, resolution))
        return resolution;
    gint xftDpi = -1;
    g_object_get(gtk_settings_get_for_screen(screen), "gtk-xft-dpi", &xftDpi, nullptr);
    double dpi = xftDpi > 0 ? xftDpi / 1024.0 : gdk_screen_get_resolution(screen);
    if (dpi <= 0)
        dpi = 96;
    resolution.x = resolution.y = static_cast<int>(std::lround(dpi));
    return resolution;
}

}  // namespace

CGtkDisplay::CFrame::~CFrame()
{
    if (image)
        cairo_surface_destroy(image);
}

CGtkDisplay* CGtkDisplay::Start(bool wanted)
{
    static std::mutex startMutex;
    static CGtkDisplay* started = nullptr;
    std::lock_guard lock(startMutex);
    if (started || !wanted)
        return started;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return nullptr;
    // Device pixels are our pixels: the program scales for the resolution
    // itself, as a resolution-aware Windows program does.
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GDK_SCALE", "1", 1);
    if (!gtk_init_check(nullptr, nullptr))
        return nullptr;
    // The user-interface thread owns GLib's default context for good, so
    // that a call another thread hands it always runs here.
    g_main_context_acquire(nullptr);
    // Lives as long as the process: calls queued for it may still arrive.
    started = new CGtkDisplay();
    SetThreadWaitPump(std::make_shared<CGlibWaitPump>());
    SetDisplay(started);
    return started;
}

CGtkDisplay::CGtkDisplay() : m_uiThread(GetCurrentThreadId()), m_input(std::make_unique<CScreenInput>())
{
    ReadScreen();
    GdkScreen* screen = gdk_screen_get_default();
    m_clipboard = std::make_unique<CClipboardBridge>(*this);
    const auto reread = +[](GdkScreen*, gpointer self) { static_cast<CGtkDisplay*>(self)->ReadScreen(); };
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(reread), this);
    g_signal_connect(screen, "size-changed", G_CALLBACK(reread), this);
}

CGtkDisplay::~CGtkDisplay()
{
    m_menus.clear();
    m_windows.clear();
    if (m_cursor)
        g_object_unref(m_cursor);
}

void CGtkDisplay::ReadScreen()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkScreen* screen = gdk_screen_get_default();
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    std::vector<MonitorArea> monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry{};
        GdkRectangle workArea{};
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &workArea);
        const MonitorArea area{RectOf(geometry), RectOf(workArea)};
        if (monitor == primary)
            monitors.insert(monitors.begin(), area);
        else
            monitors.push_back(area);
    }
    if (monitors.empty()) {
        GdkWindow* root = gdk_screen_get_root_window(screen);
        const RECT whole{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
        monitors.push_back(MonitorArea{whole, whole});
    }
    gint doubleClickTime = 400;
    gint doubleClickDistance = 5;
    g_object_get(gtk_settings_get_for_screen(screen), "gtk-double-click-time", &doubleClickTime,
                 "gtk-double-click-distance", &doubleClickDistance, nullptr);
    const ScreenResolution resolution = ScreenDpi(screen);

    std::lock_guard lock(m_mutex);
    m_monitors = std::move(monitors);
    m_resolution = resolution;
    m_doubleClickTime = static_cast<UINT>(std::max(doubleClickTime, 1));
    m_doubleClickDistance = std::max(doubleClickDistance, 1);
}

std::vector<MonitorArea> CGtkDisplay::Monitors() const
{
    std::lock_guard lock(m_mutex);
    return m_monitors;
}

ScreenResolution CGtkDisplay::Resolution() const
{
    std::lock_guard lock(m_mutex);
    return m_resolution;
}

int CGtkDisplay::SystemMetric(int index) const
{
    std::lock_guard lock(m_mutex);
    // The rectangle a second press must fall in, around the first.
    if (index == SM_CXDOUBLECLK || index == SM_CYDOUBLECLK)
        return 2 * m_doubleClickDistance;
    return ScreenSystemMetric(index, m_monitors, m_resolution);
}

COLORREF CGtkDisplay::SysColor(int index) const
{
    return DefaultSysColor(index);
}

UINT CGtkDisplay::DoubleClickTime() const
{
    std::lock_guard lock(m_mutex);
    return m_doubleClickTime;
}

void CGtkDisplay::ShowPopupMenu(std::shared_ptr<CPopupMenuSession> session)
{
    RunOnUiThread([this, session] { PopUpMenu(session); });
}

void CGtkDisplay::CancelPopupMenu(const std::shared_ptr<CPopupMenuSession>& session)
{
    RunOnUiThread([this, session] {
        if (const auto found = m_menus.find(session.get()); found != m_menus.end())
            found->second->Cancel();
        else
            session->Finish(0);
    });
}

void CGtkDisplay::PopUpMenu(const std::shared_ptr<CPopupMenuSession>& session)
{
    GtkWidget* owner = TopLevelWidget(GetAncestor(session->Menu().owner, GA_ROOT));
    GdkWindow* anchor = owner && gtk_widget_get_realized(owner) ? gtk_widget_get_window(owner)
                                                                : gdk_screen_get_root_window(gdk_screen_get_default());
    POINT origin{0, 0};
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(anchor, &x, &y);
    origin = POINT{x, y};
    const CPopupMenuSession* key = session.get();
    auto menu = std::make_unique<CScreenMenu>(session, [this, key] { m_menus.erase(key); });
    if (menu->PopUp(anchor, origin))
        m_menus[key] = std::move(menu);
    // A menu the screen would not show is dismissed when `menu` goes.
}

std::shared_ptr<CGtkDisplay::CFrame> CGtkDisplay::FrameOf(HWND window, bool make)
{
    std::lock_guard lock(m_mutex);
    auto found = m_frames.find(window);
    if (found != m_frames.end())
        return found->second;
    if (!make)
        return nullptr;
    return m_frames.emplace(window, std::make_shared<CFrame>()).first->second;
}

void CGtkDisplay::Present(HWND window, const CSurface& surface, const RECT& dirty, BYTE alpha)
{
    const int width = surface.Width();
    const int height = surface.Height();
    RECT area{};
    const RECT bounds{0, 0, width, height};
    if (!IntersectRect(&area, &dirty, &bounds))
        return;
    const std::shared_ptr<CFrame> frame = FrameOf(window, true);
    {
        std::lock_guard frameLock(frame->mutex);
        if (!frame->image || cairo_image_surface_get_width(frame->image) != width ||
            cairo_image_surface_get_height(frame->image) != height) {
            if (frame->image)
                cairo_surface_destroy(frame->image);
            frame->image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
            area = bounds;
        }
        // The backing store's 0xAARRGGBB pixels are cairo's RGB24 layout;
        // the alpha byte is ignored, as plain GDI leaves it 0 in opaque
        // windows.
        cairo_surface_flush(frame->image);
        unsigned char* data = cairo_image_surface_get_data(frame->image);
        const int stride = cairo_image_surface_get_stride(frame->image);
        const size_t rowBytes = static_cast<size_t>(area.right - area.left) * sizeof(DWORD);
        {
            const auto surfaceLock = surface.Lock();
            for (int y = area.top; y < area.bottom; ++y)
                std::memcpy(data + static_cast<ptrdiff_t>(y) * stride + area.left * sizeof(DWORD),
                            surface.Row(y) + area.left, rowBytes);
        }
        cairo_surface_mark_dirty_rectangle(frame->image, area.left, area.top, area.right - area.left,
                                           area.bottom - area.top);
    }
    RunOnUiThread([this, window, area, alpha] { Redraw(window, area, alpha); });
}

void CGtkDisplay::Redraw(HWND window, const RECT& dirty, BYTE alpha)
{
    if (CScreenWindow* screenWindow = Find(window)) {
        screenWindow->SetOpacity(alpha);
        screenWindow->Redraw(dirty);
        KeepForeignWidgetsInStep(window);
    }
}

void CGtkDisplay::Draw(HWND window, cairo_t* cr)
{
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    const std::shared_ptr<CFrame> frame = FrameOf(window, false);
    if (!frame) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        return;
    }
    std::lock_guard frameLock(frame->mutex);
    if (frame->image)
        cairo_set_source_surface(cr, frame->image, 0, 0);
    else
        cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
}

void CGtkDisplay::PlaceWindow(HWND window, bool shown, const RECT& screenRect)
{
    RunOnUiThread([this, window, shown, screenRect] { Place(window, shown, screenRect); });
}

void CGtkDisplay::Place(HWND window, bool shown, const RECT& screenRect)
{
    // Windows destroyed while hidden leave their screen windows here.
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (it->first != window && !IsWindow(it->first)) {
            std::lock_guard lock(m_mutex);
            m_frames.erase(it->first);
            m_shapes.erase(it->first);
            it = m_windows.erase(it);
        } else {
            ++it;
        }
    }
    auto found = m_windows.find(window);
    if (!shown) {
        if (found == m_windows.end())
            return;
        if (IsWindow(window)) {
            found->second->Hide();
        } else {
            m_windows.erase(found);
            m_shapes.erase(window);
            std::lock_guard lock(m_mutex);
            m_frames.erase(window);
        }
        return;
    }
    if (!IsWindow(window))
        return;
    if (found == m_windows.end()) {
        auto screenWindow =
            std::make_unique<CScreenWindow>(*this, *m_input, window, CScreenWindow::KindOf(window));
        if (const HWND owner = GetWindow(window, GW_OWNER)) {
            if (CScreenWindow* ownerWindow = Find(owner))
                screenWindow->SetTransientFor(GTK_WINDOW(ownerWindow->Widget()));
        }
        if (const auto shape = m_shapes.find(window); shape != m_shapes.end())
            screenWindow->SetShape(shape->second);
        found = m_windows.emplace(window, std::move(screenWindow)).first;
    }
    found->second->Place(screenRect);
    found->second->Show();
    found->second->SetCursor(m_cursor);
    KeepForeignWidgetsInStep(window);
}

void CGtkDisplay::ShapeWindow(HWND window, const std::vector<RECT>& shape)
{
    RunOnUiThread([this, window, shape] {
        m_shapes[window] = shape;
        if (CScreenWindow* screenWindow = Find(window))
            screenWindow->SetShape(shape);
    });
}

void CGtkDisplay::ShowCursor(HCURSOR cursor)
{
    RunOnUiThread([this, cursor] {
        if (m_cursor)
            g_object_unref(m_cursor);
        m_cursor = cursor ? gdk_cursor_new_from_name(gdk_display_get_default(), CursorName(cursor)) : nullptr;
        if (cursor && !m_cursor)
            m_cursor = gdk_cursor_new_for_display(gdk_display_get_default(), GDK_LEFT_PTR);
        for (const auto& [hwnd, screenWindow] : m_windows)
            screenWindow->SetCursor(m_cursor);
    });
}

void CGtkDisplay::ActivateWindow(HWND window)
{
    RunOnUiThread([this, window] {
        CScreenWindow* screenWindow = Find(window);
        if (screenWindow && screenWindow->Focus()) {
            m_focusAsked = window;
            m_focusAskedAt = std::chrono::steady_clock::now();
        }
    });
}

void CGtkDisplay::CapturePointer(HWND window)
{
    RunOnUiThread([this, window] {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        CScreenWindow* screenWindow = window ? Find(window) : nullptr;
        GdkWindow* gdkWindow = screenWindow ? gtk_widget_get_window(screenWindow->Widget()) : nullptr;
        if (!gdkWindow || !gdk_window_is_viewable(gdkWindow)) {
            gdk_seat_ungrab(seat);
            return;
        }
        // Events over our own windows still go to them; the rest come here.
        gdk_seat_grab(seat, gdkWindow, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr, nullptr);
    });
}

void CGtkDisplay::PlaceCaret(HWND window, const RECT& screenRect)
{
    RunOnUiThread([this, window, screenRect] {
        const HWND top = window ? GetAncestor(window, GA_ROOT) : nullptr;
        CScreenWindow* screenWindow = top ? Find(top) : nullptr;
        if (!screenWindow) {
            m_input->PlaceTextCursor(nullptr, RECT{0, 0, 0, 0});
            return;
        }
        RECT topRect{};
        GetWindowRect(top, &topRect);
        RECT inTop = screenRect;
        OffsetRect(&inTop, -topRect.left, -topRect.top);
        m_input->PlaceTextCursor(screenWindow->Widget(), inTop);
    });
}

void CGtkDisplay::AttachForeignWidget(HWND child, GtkWidget* widget)
{
    DetachForeignWidget(child);
    const HWND top = GetAncestor(child, GA_ROOT);
    CScreenWindow* screenWindow = top ? Find(top) : nullptr;
    if (!screenWindow || !widget)
        return;
    g_object_ref_sink(widget);
    gtk_fixed_put(screenWindow->ForeignLayer(), widget, 0, 0);
    m_foreignWidgets.emplace(child, CForeignWidget{widget, screenWindow->ForeignLayer()});
    KeepForeignWidgetsInStep(top);
}

void CGtkDisplay::DetachForeignWidget(HWND child)
{
    const auto found = m_foreignWidgets.find(child);
    if (found == m_foreignWidgets.end())
        return;
    if (gtk_widget_get_parent(found->second.widget) == GTK_WIDGET(found->second.layer))
        gtk_container_remove(GTK_CONTAINER(found->second.layer), found->second.widget);
    g_object_unref(found->second.widget);
    m_foreignWidgets.erase(found);
}

void CGtkDisplay::KeepForeignWidgetsInStep(HWND topLevel)
{
    std::vector<HWND> gone;
    RECT topRect{};
    GetWindowRect(topLevel, &topRect);
    for (const auto& [child, foreign] : m_foreignWidgets) {
        if (!IsWindow(child)) {
            gone.push_back(child);
            continue;
        }
        if (GetAncestor(child, GA_ROOT) != topLevel)
            continue;
        RECT rect{};
        GetWindowRect(child, &rect);
        gtk_fixed_move(foreign.layer, foreign.widget, rect.left - topRect.left, rect.top - topRect.top);
        gtk_widget_set_size_request(foreign.widget, rect.right - rect.left, rect.bottom - rect.top);
        gtk_widget_set_visible(foreign.widget, IsWindowVisible(child));
    }
    for (const HWND child : gone)
        DetachForeignWidget(child);
}

void CGtkDisplay::OnScreenFocus(HWND window)
{
    // How long a focus the display asked for may take to arrive; focus
    // changes meanwhile are the screen catching up, not news.
    constexpr auto kFocusArrival = std::chrono::seconds(1);
    if (m_focusAsked) {
        const bool asked = window == m_focusAsked;
        if (asked || std::chrono::steady_clock::now() - m_focusAskedAt < kFocusArrival) {
            if (asked)
                m_focusAsked = nullptr;
            return;
        }
        m_focusAsked = nullptr;
    }
    // The screen (a window manager, another program) gave the window the
    // focus: its thread makes it the active window, so keys go to it.
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    PostCallToThread(thread, [window] {
        if (IsWindow(window) && GetActiveWindow() != window)
            SetActiveWindow(window);
    });
}

CScreenWindow* CGtkDisplay::Find(HWND window) const
{
    const auto found = m_windows.find(window);
    return found == m_windows.end() ? nullptr : found->second.get();
}

GtkWidget* CGtkDisplay::TopLevelWidget(HWND window) const
{
    const CScreenWindow* screenWindow = Find(window);
    return screenWindow ? screenWindow->Widget() : nullptr;
}

GtkFixed* CGtkDisplay::ForeignWidgetLayer(HWND window) const
{
    const CScreenWindow* screenWindow = Find(window);
    return screenWindow ? screenWindow->ForeignLayer() : nullptr;
}

bool CGtkDisplay::IsUiThread() const
{
    return GetCurrentThreadId() == m_uiThread;
}

void CGtkDisplay::RunOnUiThread(std::function<void()> call)
{
    if (IsUiThread()) {
        call();
        return;
    }
    bool schedule = false;
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        schedule = !m_callsScheduled;
        m_callsScheduled = true;
    }
    if (schedule) {
        g_main_context_invoke(
            nullptr,
            [](gpointer self) -> gboolean {
                static_cast<CGtkDisplay*>(self)->RunQueuedCalls();
                return G_SOURCE_REMOVE;
            },
            this);
    }
}

bool CGtkDisplay::RunOnUiThreadAndWait(std::function<void()> call, std::chrono::milliseconds bound)
{
    if (IsUiThread()) {
        call();
        return true;
    }
    struct CDone {
        std::mutex mutex;
        std::condition_variable ran;
        bool done = false;
    };
    auto done = std::make_shared<CDone>();
    RunOnUiThread([call = std::move(call), done] {
        call();
        {
            std::lock_guard lock(done->mutex);
            done->done = true;
        }
        done->ran.notify_all();
    });
    std::unique_lock lock(done->mutex);
    return done->ran.wait_for(lock, bound, [&] { return done->done; });
}

void CGtkDisplay::RunQueuedCalls()
{
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_mutex);
            if (m_calls.empty()) {
                m_callsScheduled = false;
                return;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
    }
}

}  // namespace winx
