#include "platform/gtk/ScreenMenu.h"

#include "platform/Unicode.h"

namespace winx {
namespace {

constexpr const char* kCommandKey = "coralink-command";

// Where the menu lies against the point, from TrackPopupMenuEx's flags.
GdkGravity MenuAnchor(UINT flags)
{
    const int column = (flags & TPM_RIGHTALIGN) ? 2 : (flags & TPM_CENTERALIGN) ? 1 : 0;
    const int row = (flags & TPM_BOTTOMALIGN) ? 2 : (flags & TPM_VCENTERALIGN) ? 1 : 0;
    static constexpr GdkGravity kGravities[3][3] = {
        {GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH, GDK_GRAVITY_NORTH_EAST},
        {GDK_GRAVITY_WEST, GDK_GRAVITY_CENTER, GDK_GRAVITY_EAST},
        {GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_SOUTH, GDK_GRAVITY_SOUTH_EAST},
    };
    return kGravities[row][column];
}

}  // namespace

std::string GtkMnemonicLabel(std::u16string_view text)
{
    std::u16string label;
    const std::u16string_view shown = text.substr(0, text.find(u'\t'));
    for (size_t i = 0; i < shown.size(); ++i) {
        const char16_t c = shown[i];
        if (c == u'&' && i + 1 < shown.size()) {
            ++i;
            if (shown[i] != u'&')
                label.push_back(u'_');
            label.push_back(shown[i]);
        } else if (c == u'_') {
            label += u"__";
        } else if (c != u'&') {
            label.push_back(c);
        }
    }
    return Utf16ToUtf8(label);
}

std::string MenuShortcutText(std::u16string_view text)
{
    const size_t tab = text.find(u'\t');
    return tab == std::u16string_view::npos ? std::string() : Utf16ToUtf8(text.substr(tab + 1));
}

CScreenMenu::CScreenMenu(std::shared_ptr<CPopupMenuSession> session, std::function<void()> closed)
    : m_session(std::move(session)), m_closed(std::move(closed))
{
    m_menu = g_object_ref_sink(BuildMenu(m_session->Menu().items));
    g_signal_connect(m_menu, "deactivate", G_CALLBACK(&CScreenMenu::OnDeactivate), this);
}

CScreenMenu::~CScreenMenu()
{
    if (m_closing)
        g_source_remove(m_closing);
    g_signal_handlers_disconnect_by_data(m_menu, this);
    gtk_widget_destroy(m_menu);
    g_object_unref(m_menu);
    // Whatever ended the menu, its tracker stops waiting.
    m_session->Finish(m_chosen);
}

GtkWidget* CScreenMenu::BuildMenu(const std::vector<PopupMenuItem>& items)
{
    GtkWidget* menu = gtk_menu_new();
    for (const PopupMenuItem& item : items)
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), BuildItem(item));
    gtk_widget_show_all(menu);
    return menu;
}

GtkWidget* CScreenMenu::BuildItem(const PopupMenuItem& item)
{
    if (item.flags & MF_SEPARATOR)
        return gtk_separator_menu_item_new();
    GtkWidget* widget = (item.flags & MF_CHECKED) ? gtk_check_menu_item_new() : gtk_menu_item_new();
    if (item.flags & MF_CHECKED)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
    // The label with its mnemonic, and the shortcut text at the right.
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    GtkWidget* label = gtk_label_new_with_mnemonic(GtkMnemonicLabel(item.text).c_str());
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    if (const std::string shortcut = MenuShortcutText(item.text); !shortcut.empty()) {
        GtkWidget* keys = gtk_label_new(shortcut.c_str());
        gtk_style_context_add_class(gtk_widget_get_style_context(keys), "accelerator");
        gtk_widget_set_halign(keys, GTK_ALIGN_END);
        gtk_box_pack_end(GTK_BOX(row), keys, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(widget), row);
    gtk_widget_set_sensitive(widget, (item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
    if (item.flags & MF_POPUP) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(item.items));
    } else {
        g_object_set_data(G_OBJECT(widget), kCommandKey, GUINT_TO_POINTER(item.id));
        g_signal_connect(widget, "activate", G_CALLBACK(&CScreenMenu::OnActivate), this);
    }
    return widget;
}

bool CScreenMenu::PopUp(GdkWindow* anchor, POINT origin)
{
    const PopupMenu& shown = m_session->Menu();
    const GdkRectangle at{static_cast<int>(shown.point.x - origin.x), static_cast<int>(shown.point.y - origin.y), 1, 1};
    // The menu grabs the pointer and the keys for as long as it shows; the
    // grab wants an event of the pointer device to start from.
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(anchor));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = (shown.flags & TPM_RIGHTBUTTON) ? 3 : 1;
    gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(anchor))));
    gtk_menu_popup_at_rect(GTK_MENU(m_menu), anchor, &at, GDK_GRAVITY_NORTH_WEST, MenuAnchor(shown.flags), trigger);
    gdk_event_free(trigger);
    return gtk_widget_get_visible(m_menu);
}

void CScreenMenu::Cancel()
{
    gtk_menu_shell_cancel(GTK_MENU_SHELL(m_menu));
}

void CScreenMenu::OnActivate(GtkMenuItem* item, gpointer self)
{
    static_cast<CScreenMenu*>(self)->m_chosen = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kCommandKey));
}

void CScreenMenu::OnDeactivate(GtkMenuShell*, gpointer self)
{
    // GTK closes the menu before it activates the chosen item: the outcome
    // is known once the current event has been handled.
    auto* menu = static_cast<CScreenMenu*>(self);
    if (!menu->m_closing)
        menu->m_closing = g_idle_add(&CScreenMenu::OnClosed, menu);
}

gboolean CScreenMenu::OnClosed(gpointer self)
{
    auto* menu = static_cast<CScreenMenu*>(self);
    menu->m_closing = 0;
    menu->m_session->Finish(menu->m_chosen);
    menu->m_closed();  // destroys the menu: nothing of it is touched after
    return G_SOURCE_REMOVE;
}

}  // namespace winx
