#include "platform/gtk/ClipboardBridge.h"

#include "platform/String.h"
#include "platform/gtk/ClipboardFormats.h"
#include "platform/gtk/GtkDisplay.h"

#include <gdk/gdkx.h>

#include <memory>

namespace winx {
namespace {

// How long a thread other than the user-interface thread waits for it to
// read from another program.
constexpr std::chrono::milliseconds kReadBound{5000};

constexpr char kHtmlTarget[] = "text/html";
constexpr char kImageTarget[] = "image/png";
constexpr char kUriListTarget[] = "text/uri-list";
constexpr char kPrivatePrefix[] = "application/x-coralink-";
constexpr UINT kFirstRegisteredFormat = 0xC000;

std::string TargetName(GdkAtom target)
{
    gchar* name = gdk_atom_name(target);
    std::string result = name ? name : "";
    g_free(name);
    return result;
}

// The name of a registered format (UTF-8); empty for others.
std::string RegisteredName(UINT format)
{
    char16_t name[256] = {};
    const int length = GetClipboardFormatNameW(format, name, 256);
    if (length <= 0)
        return {};
    glong written = 0;
    gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(name), length, nullptr, &written, nullptr);
    std::string result = utf8 ? std::string(utf8, static_cast<size_t>(written)) : std::string();
    g_free(utf8);
    return result;
}

UINT RegisterName(const std::string& name)
{
    glong units = 0;
    gunichar2* wide = g_utf8_to_utf16(name.c_str(), -1, nullptr, &units, nullptr);
    if (!wide)
        return 0;
    const UINT format = RegisterClipboardFormatW(reinterpret_cast<LPCWSTR>(wide));
    g_free(wide);
    return format;
}

std::vector<BYTE> BytesOf(GtkSelectionData* data)
{
    if (!data)
        return {};
    const gint length = gtk_selection_data_get_length(data);
    const guchar* bytes = gtk_selection_data_get_data(data);
    if (length <= 0 || !bytes)
        return {};
    return std::vector<BYTE>(bytes, bytes + length);
}

// Which outside content is on offer: the owner's window and the time it
// took the selection. Empty when the owner does not say when (its content
// is brought in every time then).
std::string OwnerIdentity(GtkClipboard* clipboard)
{
    GdkDisplay* display = gdk_display_get_default();
    const Window owner = XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), gdk_x11_get_xatom_by_name("CLIPBOARD"));
    GtkSelectionData* stamp = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("TIMESTAMP"));
    const std::vector<BYTE> time = BytesOf(stamp);
    if (stamp)
        gtk_selection_data_free(stamp);
    if (time.empty())
        return {};
    return std::to_string(owner) + ":" + std::string(time.begin(), time.end());
}

}  // namespace

// What this process offers, as the clipboard held it when it was closed.
struct CClipboardBridge::COffer {
    CClipboardBridge* bridge;
    std::vector<ClipboardFormatData> content;
};

CClipboardBridge::CClipboardBridge(CGtkDisplay& display)
    : m_display(display),
      m_clipboard(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)),
      m_htmlFormat(RegisterClipboardFormatW(u"HTML Format"))
{
    SetClipboardBridge(this);
}

void CClipboardBridge::OnClipboardChanged(DWORD)
{
    // The content as it is now; later changes come with calls of their own.
    ++m_offersQueued;
    m_display.RunOnUiThread([this, content = ReadClipboardForBridge()]() mutable {
        Offer(std::move(content));
        --m_offersQueued;
    });
}

void CClipboardBridge::OnClipboardOpening()
{
    m_display.RunOnUiThreadAndWait([this] { BringInIfNew(); }, kReadBound);
}

void CClipboardBridge::Offer(std::vector<ClipboardFormatData> content)
{
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    for (size_t i = 0; i < content.size(); ++i) {
        const UINT format = content[i].format;
        const auto index = static_cast<guint>(i);
        if (format == CF_UNICODETEXT) {
            gtk_target_list_add_text_targets(targets, index);
        } else if (format == m_htmlFormat) {
            gtk_target_list_add(targets, gdk_atom_intern_static_string(kHtmlTarget), 0, index);
        } else if (format == CF_DIB) {
            gtk_target_list_add(targets, gdk_atom_intern_static_string(kImageTarget), 0, index);
        } else if (format == CF_HDROP) {
            gtk_target_list_add(targets, gdk_atom_intern_static_string(kUriListTarget), 0, index);
        } else if (format >= kFirstRegisteredFormat) {
            if (const std::string name = RegisteredName(format); !name.empty())
                gtk_target_list_add(targets, gdk_atom_intern((kPrivatePrefix + name).c_str(), FALSE), 0, index);
        }
    }
    gint count = 0;
    GtkTargetEntry* table = gtk_target_table_new_from_list(targets, &count);
    gtk_target_list_unref(targets);
    if (count == 0) {
        // Nothing another program could read: the selection is let go.
        if (m_owned)
            gtk_clipboard_clear(m_clipboard);
        gtk_target_table_free(table, count);
        return;
    }
    auto offer = std::make_unique<COffer>(COffer{this, std::move(content)});
    // GTK owns the offer from here on and gives it back through Withdraw.
    if (gtk_clipboard_set_with_data(m_clipboard, table, static_cast<guint>(count), Serve, Withdraw, offer.get())) {
        offer.release();
        m_owned = true;
        m_broughtIn.clear();
    }
    gtk_target_table_free(table, count);
}

void CClipboardBridge::Serve(GtkClipboard*, GtkSelectionData* data, guint index, gpointer offerPointer)
{
    const auto* offer = static_cast<const COffer*>(offerPointer);
    if (index >= offer->content.size())
        return;
    const ClipboardFormatData& item = offer->content[index];
    const GdkAtom target = gtk_selection_data_get_target(data);
    if (item.format == CF_UNICODETEXT) {
        if (const auto text = clipboard::Utf8OfUnicodeText(item.bytes))
            gtk_selection_data_set_text(data, text->c_str(), static_cast<gint>(text->size()));
    } else if (item.format == offer->bridge->m_htmlFormat) {
        if (const auto html = clipboard::HtmlOfCfHtml(item.bytes))
            gtk_selection_data_set(data, target, 8, reinterpret_cast<const guchar*>(html->data()),
                                   static_cast<gint>(html->size()));
    } else if (item.format == CF_DIB) {
        if (GdkPixbuf* pixbuf = clipboard::PixbufOfDib(item.bytes)) {
            gtk_selection_data_set_pixbuf(data, pixbuf);
            g_object_unref(pixbuf);
        }
    } else if (item.format == CF_HDROP) {
        const auto paths = clipboard::PathsOfHdrop(item.bytes);
        if (!paths)
            return;
        std::vector<gchar*> uris;
        for (const std::string& path : *paths) {
            if (gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr))
                uris.push_back(uri);
        }
        uris.push_back(nullptr);
        gtk_selection_data_set_uris(data, uris.data());
        for (gchar* uri : uris)
            g_free(uri);
    } else {
        gtk_selection_data_set(data, target, 8, item.bytes.data(), static_cast<gint>(item.bytes.size()));
    }
}

void CClipboardBridge::Withdraw(GtkClipboard*, gpointer offerPointer)
{
    const std::unique_ptr<COffer> offer(static_cast<COffer*>(offerPointer));
    CClipboardBridge* bridge = offer->bridge;
    // Another offer of ours replaces this one at once; another program's
    // taking the selection leaves it with them.
    bridge->m_owned = false;
}

void CClipboardBridge::BringInIfNew()
{
    if (m_owned || m_offersQueued > 0)
        return;
    GdkAtom* targets = nullptr;
    gint count = 0;
    if (!gtk_clipboard_wait_for_targets(m_clipboard, &targets, &count))
        return;  // nobody owns the selection: the store keeps what it has
    const std::string identity = OwnerIdentity(m_clipboard);
    if (!identity.empty() && identity == m_broughtIn) {
        g_free(targets);
        return;
    }
    // The formats in the order the owner lists its targets, each once.
    std::vector<UINT> formats;
    auto sources = std::make_shared<std::map<UINT, std::string>>();
    const auto add = [&](UINT format, const std::string& target) {
        if (format && sources->emplace(format, target).second)
            formats.push_back(format);
    };
    for (gint i = 0; i < count; ++i) {
        const std::string name = TargetName(targets[i]);
        if (gtk_targets_include_text(&targets[i], 1))
            add(CF_UNICODETEXT, name);
        else if (name == kHtmlTarget)
            add(m_htmlFormat, name);
        else if (gtk_targets_include_image(&targets[i], 1, FALSE))
            add(CF_DIB, name);
        else if (name == kUriListTarget)
            add(CF_HDROP, name);
        else if (name.rfind(kPrivatePrefix, 0) == 0 && name.size() > sizeof kPrivatePrefix - 1)
            add(RegisterName(name.substr(sizeof kPrivatePrefix - 1)), name);
    }
    g_free(targets);
    if (formats.empty())
        return;
    const bool replaced = SetClipboardFromOutside(formats, [this, sources](UINT format, std::vector<BYTE>& bytes) {
        const auto source = sources->find(format);
        if (source == sources->end())
            return false;
        // Read on the user-interface thread into a result of its own, so
        // that a read still running after the wait ended writes nothing of
        // the caller's.
        auto result = std::make_shared<std::optional<std::vector<BYTE>>>();
        const std::string target = source->second;
        if (!m_display.RunOnUiThreadAndWait(
                [this, format, target, result] {
                    std::vector<BYTE> read;
                    if (Read(format, target, read))
                        *result = std::move(read);
                },
                kReadBound) ||
            !*result)
            return false;
        bytes = std::move(**result);
        return true;
    });
    if (replaced)
        m_broughtIn = identity;
}

bool CClipboardBridge::Read(UINT format, const std::string& target, std::vector<BYTE>& bytes)
{
    if (format == CF_UNICODETEXT) {
        gchar* text = gtk_clipboard_wait_for_text(m_clipboard);
        if (!text)
            return false;
        bytes = clipboard::UnicodeTextOfUtf8(text);
        g_free(text);
        return true;
    }
    if (format == CF_DIB) {
        GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(m_clipboard);
        if (!pixbuf)
            return false;
        bytes = clipboard::DibOfPixbuf(pixbuf);
        g_object_unref(pixbuf);
        return !bytes.empty();
    }
    if (format == CF_HDROP) {
        gchar** uris = gtk_clipboard_wait_for_uris(m_clipboard);
        if (!uris)
            return false;
        std::vector<std::string> paths;
        for (gchar** uri = uris; *uri; ++uri) {
            // Only local files can be dropped as file names.
            if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                paths.emplace_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
        bytes = clipboard::HdropOfPaths(paths);
        return !paths.empty();
    }
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(m_clipboard, gdk_atom_intern(target.c_str(), FALSE));
    std::vector<BYTE> raw = BytesOf(data);
    if (data)
        gtk_selection_data_free(data);
    if (format == m_htmlFormat) {
        const auto html = clipboard::Utf8OfHtmlTarget(raw);
        if (!html)
            return false;
        bytes = clipboard::CfHtmlOfHtml(*html);
        return true;
    }
    if (raw.empty())
        return false;
    bytes = std::move(raw);
    return true;
}

}  // namespace winx
