#pragma once
// One shown top-level window on the screen: its GtkWindow, the drawing area
// that presents the backing store and the layer for foreign widgets. Lives
// on the user-interface thread only.

#include "platform/Window.h"

#include <gtk/gtk.h>

#include <vector>

namespace winx {

class CGtkDisplay;
class CScreenInput;

class CScreenWindow {
public:
    // How the window shows on the screen, from its styles.
    enum class Kind {
        Normal,   // an undecorated top-level window
        Popup,    // override-redirect: menus, tooltips, drop lists
        Utility,  // a typing pop-up: a utility window off the taskbar
    };
    static Kind KindOf(HWND window);

    CScreenWindow(CGtkDisplay& display, CScreenInput& input, HWND window, Kind kind);
    ~CScreenWindow();
    CScreenWindow(const CScreenWindow&) = delete;
    CScreenWindow& operator=(const CScreenWindow&) = delete;

    Kind WindowKind() const { return m_kind; }
    GtkWidget* Widget() const { return m_window; }
    GtkFixed* ForeignLayer() const { return m_foreign; }

    void Place(const RECT& screenRect);
    void Show();
    void Hide();
    void Redraw(const RECT& dirty);
    // Constant opacity; shown only where a compositor blends windows.
    void SetOpacity(BYTE alpha);
    // Window coordinates; empty: the whole rectangle.
    void SetShape(const std::vector<RECT>& shape);
    void SetCursor(GdkCursor* cursor);
    // Asks for the X input focus; false when the window has it already or
    // cannot take it.
    bool Focus();
    void SetTransientFor(GtkWindow* owner);

private:
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnFocusIn(GtkWidget* widget, GdkEventFocus* event, gpointer self);

    CGtkDisplay& m_display;
    CScreenInput& m_input;
    const HWND m_hwnd;
    const Kind m_kind;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_area = nullptr;
    GtkFixed* m_foreign = nullptr;
    BYTE m_alpha = 255;
};

}  // namespace winx
