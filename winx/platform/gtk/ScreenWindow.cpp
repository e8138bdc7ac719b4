#include "platform/gtk/ScreenWindow.h"

#include "platform/gtk/GtkDisplay.h"
#include "platform/gtk/ScreenInput.h"

#include <algorithm>

namespace winx {

CScreenWindow::Kind CScreenWindow::KindOf(HWND window)
{
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    if (!(style & WS_POPUP) || (style & WS_CAPTION) == WS_CAPTION)
        return Kind::Normal;
    // Menus, tooltips and drop lists never take activation or stay on top:
    // the keyboard stays with their owner, whose message filter handles it.
    if (exStyle & (WS_EX_NOACTIVATE | WS_EX_TOPMOST))
        return Kind::Popup;
    return (exStyle & WS_EX_TOOLWINDOW) ? Kind::Utility : Kind::Normal;
}

CScreenWindow::CScreenWindow(CGtkDisplay& display, CScreenInput& input, HWND window, Kind kind)
    : m_display(display), m_input(input), m_hwnd(window), m_kind(kind)
{
    m_window = gtk_window_new(kind == Kind::Popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(m_window);
    GtkWindow* gtkWindow = GTK_WINDOW(m_window);
    gtk_window_set_decorated(gtkWindow, FALSE);
    gtk_window_set_resizable(gtkWindow, TRUE);
    if (kind == Kind::Utility) {
        gtk_window_set_type_hint(gtkWindow, GDK_WINDOW_TYPE_HINT_UTILITY);
        gtk_window_set_skip_taskbar_hint(gtkWindow, TRUE);
        gtk_window_set_skip_pager_hint(gtkWindow, TRUE);
    }
    if (kind == Kind::Popup)
        gtk_window_set_accept_focus(gtkWindow, FALSE);
    // Our pixels cover the whole window: GTK draws no background of its own.
    gtk_widget_set_app_paintable(m_window, TRUE);

    GtkWidget* overlay = gtk_overlay_new();
    m_area = gtk_drawing_area_new();
    gtk_widget_set_size_request(m_area, 1, 1);
    g_signal_connect(m_area, "draw", G_CALLBACK(OnDraw), this);
    gtk_container_add(GTK_CONTAINER(overlay), m_area);
    GtkWidget* foreign = gtk_fixed_new();
    m_foreign = GTK_FIXED(foreign);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), foreign);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), foreign, TRUE);
    gtk_container_add(GTK_CONTAINER(m_window), overlay);
    gtk_widget_show_all(overlay);

    input.Attach(m_window);
    g_signal_connect(m_window, "focus-in-event", G_CALLBACK(OnFocusIn), this);
}

CScreenWindow::~CScreenWindow()
{
    m_input.Detach(m_window);
    gtk_widget_destroy(m_window);
    g_object_unref(m_window);
}

void CScreenWindow::Place(const RECT& screenRect)
{
    GtkWindow* gtkWindow = GTK_WINDOW(m_window);
    gtk_window_move(gtkWindow, screenRect.left, screenRect.top);
    gtk_window_resize(gtkWindow, std::max<LONG>(screenRect.right - screenRect.left, 1),
                      std::max<LONG>(screenRect.bottom - screenRect.top, 1));
}

void CScreenWindow::Show()
{
    if (!gtk_widget_get_visible(m_window))
        gtk_widget_show(m_window);
}

void CScreenWindow::Hide()
{
    gtk_widget_hide(m_window);
}

void CScreenWindow::Redraw(const RECT& dirty)
{
    gtk_widget_queue_draw_area(m_area, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top);
}

void CScreenWindow::SetOpacity(BYTE alpha)
{
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    if (gdk_screen_is_composited(gtk_widget_get_screen(m_window)))
        gtk_widget_set_opacity(m_window, alpha / 255.0);
}

void CScreenWindow::SetShape(const std::vector<RECT>& shape)
{
    if (shape.empty()) {
        gtk_widget_shape_combine_region(m_window, nullptr);
        return;
    }
    cairo_region_t* region = cairo_region_create();
    for (const RECT& rect : shape) {
        const cairo_rectangle_int_t part{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
        cairo_region_union_rectangle(region, &part);
    }
    gtk_widget_shape_combine_region(m_window, region);
    cairo_region_destroy(region);
}

void CScreenWindow::SetCursor(GdkCursor* cursor)
{
    if (GdkWindow* gdkWindow = gtk_widget_get_window(m_window))
        gdk_window_set_cursor(gdkWindow, cursor);
}

bool CScreenWindow::Focus()
{
    GdkWindow* gdkWindow = gtk_widget_get_window(m_window);
    if (m_kind == Kind::Popup || !gdkWindow || !gtk_widget_get_visible(m_window) ||
        gtk_window_has_toplevel_focus(GTK_WINDOW(m_window)))
        return false;
    // With a window manager this asks it; without one (Xvfb) GDK raises the
    // window and sets the X input focus itself.
    gdk_window_focus(gdkWindow, GDK_CURRENT_TIME);
    return true;
}

void CScreenWindow::SetTransientFor(GtkWindow* owner)
{
    gtk_window_set_transient_for(GTK_WINDOW(m_window), owner);
}

gboolean CScreenWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self)
{
    auto* screenWindow = static_cast<CScreenWindow*>(self);
    screenWindow->m_display.Draw(screenWindow->m_hwnd, cr);
    return TRUE;
}

gboolean CScreenWindow::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer self)
{
    auto* screenWindow = static_cast<CScreenWindow*>(self);
    screenWindow->m_display.OnScreenFocus(screenWindow->m_hwnd);
    return FALSE;
}

}  // namespace winx
