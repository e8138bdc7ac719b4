#pragma once
// Input from the screen into the window core: GTK's pointer, wheel and key
// events, and the text the input method composes, become SendInput events
// (and the input method's messages), never window procedure calls. Lives on
// the user-interface thread only.

#include "platform/Window.h"

#include <gtk/gtk.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace winx {

class CScreenInput {
public:
    CScreenInput();
    ~CScreenInput();
    CScreenInput(const CScreenInput&) = delete;
    CScreenInput& operator=(const CScreenInput&) = delete;

    // Takes the input of the GtkWindow of a top-level window.
    void Attach(GtkWidget* window);
    // The window is going: the input method lets go of it.
    void Detach(GtkWidget* window);
    // Where typing happens (the caret), in the window's coordinates; null:
    // nowhere known. The input method shows its composition there.
    void PlaceTextCursor(GtkWidget* window, const RECT& rect);

private:
    static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
    static gboolean OnCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
    static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean OnFocus(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    static void OnCommit(GtkIMContext* context, const gchar* text, gpointer self);
    static void OnPreeditStart(GtkIMContext* context, gpointer self);
    static void OnPreeditChanged(GtkIMContext* context, gpointer self);
    static void OnPreeditEnd(GtkIMContext* context, gpointer self);

    void MovePointer(double rootX, double rootY);
    void ApplyTextCursor();
    void Key(const GdkEventKey& event);
    // A key as it is: its virtual key when the core's translation types
    // what the screen's layout does, otherwise the character itself.
    void PlainKey(const GdkEventKey& event);
    void SendKey(WORD key, WORD scan, DWORD flags);
    void SendText(const std::string& utf8);

    // A message of the input method for the focus window; those it makes
    // while it looks at a key wait until the key is sent.
    void SendImeMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void FlushImeMessages();

    struct CImeMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    GtkIMContext* m_im;
    bool m_filtering = false;      // inside gtk_im_context_filter_keypress
    std::string m_filterCommit;    // what the input method committed meanwhile
    std::vector<CImeMessage> m_filterMessages;
    bool m_preediting = false;
    GtkWidget* m_focused = nullptr;  // the GtkWindow the input method serves
    GtkWidget* m_cursorWindow = nullptr;
    GdkRectangle m_cursor{0, 0, 0, 0};
    // What each held key (by X key code) was sent as: its virtual key, or
    // 0 when it went as characters.
    std::unordered_map<guint16, BYTE> m_held;
    // Wheel movement (in WHEEL_DELTA units) not yet sent: smooth
    // scrolling sends whole units only.
    double m_wheel = 0;
    double m_hwheel = 0;
};

}  // namespace winx
