#pragma once
// One tracked popup menu on the screen: a GtkMenu built from the menu's
// items, popped up at the point, which finishes its session when a command
// is activated or the menu goes away.

#include "platform/Menu.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace winx {

class CScreenMenu {
public:
    // `closed` runs on the user-interface thread once the menu is done
    // with (the session is finished by then); the owner destroys it there.
    CScreenMenu(std::shared_ptr<CPopupMenuSession> session, std::function<void()> closed);
    ~CScreenMenu();
    CScreenMenu(const CScreenMenu&) = delete;
    CScreenMenu& operator=(const CScreenMenu&) = delete;

    // Pops the menu up over `anchor` (a realized GdkWindow whose screen
    // origin is `origin`); false when the screen refused it (no grab).
    bool PopUp(GdkWindow* anchor, POINT origin);
    // Closes it as dismissed.
    void Cancel();

private:
    GtkWidget* BuildMenu(const std::vector<PopupMenuItem>& items);
    GtkWidget* BuildItem(const PopupMenuItem& item);
    static void OnActivate(GtkMenuItem* item, gpointer self);
    static void OnDeactivate(GtkMenuShell* menu, gpointer self);
    static gboolean OnClosed(gpointer self);

    std::shared_ptr<CPopupMenuSession> m_session;
    std::function<void()> m_closed;
    GtkWidget* m_menu = nullptr;  // a reference of ours
    UINT m_chosen = 0;
    guint m_closing = 0;
};

// A menu text ('&' marks the mnemonic, "&&" is '&', a tab starts the
// shortcut) as GTK's mnemonic label text ('_' marks it, "__" is '_'), and
// the shortcut text after the tab.
std::string GtkMnemonicLabel(std::u16string_view text);
std::string MenuShortcutText(std::u16string_view text);

}  // namespace winx
