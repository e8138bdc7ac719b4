#include "platform/gtk/ScreenInput.h"

#include "platform/gtk/KeyMap.h"

#include <cmath>

namespace winx {
namespace {

constexpr gint kPointerEvents = GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK |
                                GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                GDK_FOCUS_CHANGE_MASK;

void SendMouse(DWORD flags, DWORD data)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    SendInput(1, &input, sizeof input);
}

// The button flags and X button number of a GDK button; 0 for buttons the
// core has no message for (4 to 7 are the wheel, which comes as scrolling).
std::pair<DWORD, DWORD> ButtonFlags(guint button, bool press)
{
    switch (button) {
    case 1:
        return {press ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP, 0};
    case 2:
        return {press ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP, 0};
    case 3:
        return {press ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP, 0};
    case 8:
        return {press ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP, 1};
    case 9:
        return {press ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP, 2};
    default:
        return {0, 0};
    }
}

// Whole wheel units of an accumulated amount, taken out of it.
LONG TakeWholeUnits(double& amount)
{
    const double whole = std::trunc(amount);
    amount -= whole;
    return static_cast<LONG>(whole);
}

std::string Utf8Of(gunichar character)
{
    gchar buffer[8] = {};
    const gint length = g_unichar_to_utf8(character, buffer);
    return std::string(buffer, static_cast<size_t>(length));
}

bool IsTypedCharacter(gunichar character)
{
    return character >= 0x20 && character != 0x7F;
}

}  // namespace

CScreenInput::CScreenInput() : m_im(gtk_im_multicontext_new())
{
    g_signal_connect(m_im, "commit", G_CALLBACK(OnCommit), this);
    g_signal_connect(m_im, "preedit-start", G_CALLBACK(OnPreeditStart), this);
    g_signal_connect(m_im, "preedit-changed", G_CALLBACK(OnPreeditChanged), this);
    g_signal_connect(m_im, "preedit-end", G_CALLBACK(OnPreeditEnd), this);
}

CScreenInput::~CScreenInput()
{
    g_signal_handlers_disconnect_by_data(m_im, this);
    g_object_unref(m_im);
}

void CScreenInput::Attach(GtkWidget* window)
{
    gtk_widget_add_events(window, kPointerEvents);
    g_signal_connect(window, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(window, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(window, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(window, "enter-notify-event", G_CALLBACK(OnCrossing), this);
    g_signal_connect(window, "leave-notify-event", G_CALLBACK(OnCrossing), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(window, "key-release-event", G_CALLBACK(OnKey), this);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(OnFocus), this);
}

void CScreenInput::Detach(GtkWidget* window)
{
    if (m_focused == window) {
        gtk_im_context_focus_out(m_im);
        gtk_im_context_set_client_window(m_im, nullptr);
        m_focused = nullptr;
    }
    if (m_cursorWindow == window)
        m_cursorWindow = nullptr;
}

void CScreenInput::MovePointer(double rootX, double rootY)
{
    SetCursorPos(static_cast<int>(std::floor(rootX)), static_cast<int>(std::floor(rootY)));
}

gboolean CScreenInput::OnButton(GtkWidget*, GdkEventButton* event, gpointer self)
{
    // Double clicks are the core's to find: GDK's own are left out.
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)
        return TRUE;
    const auto [flags, data] = ButtonFlags(event->button, event->type == GDK_BUTTON_PRESS);
    static_cast<CScreenInput*>(self)->MovePointer(event->x_root, event->y_root);
    if (flags)
        SendMouse(flags, data);
    return TRUE;
}

gboolean CScreenInput::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self)
{
    static_cast<CScreenInput*>(self)->MovePointer(event->x_root, event->y_root);
    return TRUE;
}

gboolean CScreenInput::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self)
{
    auto* input = static_cast<CScreenInput*>(self);
    input->MovePointer(event->x_root, event->y_root);
    switch (event->direction) {
    case GDK_SCROLL_UP:
        input->m_wheel += WHEEL_DELTA;
        break;
    case GDK_SCROLL_DOWN:
        input->m_wheel -= WHEEL_DELTA;
        break;
    case GDK_SCROLL_LEFT:
        input->m_hwheel -= WHEEL_DELTA;
        break;
    case GDK_SCROLL_RIGHT:
        input->m_hwheel += WHEEL_DELTA;
        break;
    case GDK_SCROLL_SMOOTH:
        // A smooth delta of 1 is one notch; down and right are positive.
        input->m_wheel -= event->delta_y * WHEEL_DELTA;
        input->m_hwheel += event->delta_x * WHEEL_DELTA;
        break;
    }
    if (const LONG units = TakeWholeUnits(input->m_wheel))
        SendMouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(units));
    if (const LONG units = TakeWholeUnits(input->m_hwheel))
        SendMouse(MOUSEEVENTF_HWHEEL, static_cast<DWORD>(units));
    return TRUE;
}

gboolean CScreenInput::OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer self)
{
    // Leaving for another program's window: the core finds no window of
    // its own under the pointer and ends mouse tracking.
    if (event->mode == GDK_CROSSING_NORMAL && event->detail != GDK_NOTIFY_INFERIOR)
        static_cast<CScreenInput*>(self)->MovePointer(event->x_root, event->y_root);
    return FALSE;
}

gboolean CScreenInput::OnFocus(GtkWidget* widget, GdkEventFocus* event, gpointer self)
{
    auto* input = static_cast<CScreenInput*>(self);
    if (event->in) {
        input->m_focused = widget;
        gtk_im_context_set_client_window(input->m_im, gtk_widget_get_window(widget));
        gtk_im_context_focus_in(input->m_im);
        input->ApplyTextCursor();
    } else {
        gtk_im_context_focus_out(input->m_im);
    }
    return FALSE;
}

void CScreenInput::PlaceTextCursor(GtkWidget* window, const RECT& rect)
{
    m_cursorWindow = window;
    m_cursor = GdkRectangle{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    ApplyTextCursor();
}

void CScreenInput::ApplyTextCursor()
{
    // The place is the client window's, and only the focused window's caret
    // is where typing goes.
    if (m_cursorWindow && m_cursorWindow == m_focused)
        gtk_im_context_set_cursor_location(m_im, &m_cursor);
}

gboolean CScreenInput::OnKey(GtkWidget*, GdkEventKey* event, gpointer self)
{
    static_cast<CScreenInput*>(self)->Key(*event);
    return TRUE;
}

void CScreenInput::Key(const GdkEventKey& event)
{
    GdkEventKey copy = event;
    const WORD scan = ScanCodeOfKeycode(event.hardware_keycode);
    if (event.type == GDK_KEY_RELEASE) {
        gtk_im_context_filter_keypress(m_im, &copy);
        BYTE key = VirtualKeyOfKeyval(event.keyval);
        if (const auto held = m_held.find(event.hardware_keycode); held != m_held.end()) {
            key = held->second;
            m_held.erase(held);
        }
        if (key)
            SendKey(key, scan, KEYEVENTF_KEYUP);
        return;
    }

    const bool wasPreediting = m_preediting;
    m_filtering = true;
    m_filterCommit.clear();
    m_filterMessages.clear();
    const bool taken = gtk_im_context_filter_keypress(m_im, &copy);
    m_filtering = false;
    const gunichar own = gdk_keyval_to_unicode(event.keyval);
    // A plain key the input method merely typed (the simple method types
    // every key) is sent as the key, so that its character comes once, from
    // TranslateMessage.
    const bool plain = !taken || (!wasPreediting && !m_preediting && IsTypedCharacter(own) &&
                                  m_filterCommit == Utf8Of(own) && m_filterMessages.empty());
    if (plain) {
        PlainKey(event);
        return;
    }
    SendKey(VK_PROCESSKEY, scan, 0);
    m_held[event.hardware_keycode] = VK_PROCESSKEY;
    FlushImeMessages();
    if (!m_filterCommit.empty())
        SendText(m_filterCommit);
}

void CScreenInput::PlainKey(const GdkEventKey& event)
{
    const BYTE key = VirtualKeyOfKeyval(event.keyval);
    const WORD scan = ScanCodeOfKeycode(event.hardware_keycode);
    const gunichar character = gdk_keyval_to_unicode(event.keyval);
    const bool shortcut = (event.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0;
    bool asKey = key != 0;
    if (key && IsTypedCharacter(character) && !shortcut) {
        // The key goes as itself only when the core would type the same
        // character with it; otherwise (another layout) as the character.
        BYTE state[256] = {};
        if (event.state & GDK_SHIFT_MASK)
            state[VK_SHIFT] = 0x80;
        char16_t typed[2] = {};
        asKey = ToUnicode(key, scan, state, typed, 2, 0) == 1 && typed[0] == character;
    }
    if (asKey) {
        SendKey(key, scan, 0);
        m_held[event.hardware_keycode] = key;
    } else if (IsTypedCharacter(character)) {
        SendText(Utf8Of(character));
        m_held[event.hardware_keycode] = 0;
    }
}

void CScreenInput::SendKey(WORD key, WORD scan, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = scan;
    input.ki.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

void CScreenInput::SendText(const std::string& utf8)
{
    glong units = 0;
    gunichar2* text = g_utf8_to_utf16(utf8.c_str(), static_cast<glong>(utf8.size()), nullptr, &units, nullptr);
    if (!text)
        return;
    for (glong i = 0; i < units; ++i) {
        SendKey(0, text[i], KEYEVENTF_UNICODE);
        SendKey(0, text[i], KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
    }
    g_free(text);
}

void CScreenInput::SendImeMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_filtering)
        m_filterMessages.push_back(CImeMessage{message, wParam, lParam});
    else
        SendInputMethodMessage(message, wParam, lParam);
}

void CScreenInput::FlushImeMessages()
{
    for (const CImeMessage& pending : m_filterMessages)
        SendInputMethodMessage(pending.message, pending.wParam, pending.lParam);
    m_filterMessages.clear();
}

void CScreenInput::OnCommit(GtkIMContext*, const gchar* text, gpointer self)
{
    auto* input = static_cast<CScreenInput*>(self);
    if (input->m_filtering)
        input->m_filterCommit += text;
    else
        input->SendText(text);
}

void CScreenInput::OnPreeditStart(GtkIMContext*, gpointer self)
{
    auto* input = static_cast<CScreenInput*>(self);
    input->m_preediting = true;
    input->SendImeMessage(WM_IME_STARTCOMPOSITION, 0, 0);
}

void CScreenInput::OnPreeditChanged(GtkIMContext* context, gpointer self)
{
    gchar* text = nullptr;
    gtk_im_context_get_preedit_string(context, &text, nullptr, nullptr);
    // wParam: the last character of the composition, as Windows gives it.
    WPARAM last = 0;
    if (text && *text) {
        glong units = 0;
        if (gunichar2* wide = g_utf8_to_utf16(text, -1, nullptr, &units, nullptr)) {
            last = units > 0 ? wide[units - 1] : 0;
            g_free(wide);
        }
    }
    g_free(text);
    static_cast<CScreenInput*>(self)->SendImeMessage(WM_IME_COMPOSITION, last, GCS_COMPSTR);
}

void CScreenInput::OnPreeditEnd(GtkIMContext*, gpointer self)
{
    auto* input = static_cast<CScreenInput*>(self);
    input->m_preediting = false;
    input->SendImeMessage(WM_IME_ENDCOMPOSITION, 0, 0);
}

}  // namespace winx
