#pragma once
// Joins the process's clipboard to the screen's CLIPBOARD selection, both
// ways. Content this process puts on the clipboard is offered to the other
// programs as the formats they know (UTF-8 text, text/html, image/png,
// text/uri-list, and our private formats as application/x-coralink-<name>);
// when another program owns the selection, opening the clipboard brings its
// content in, each format read from that program when first asked for.
//
// Threads: the clipboard calls it on whichever thread opens or closes the
// clipboard; everything it asks of GTK runs on the user-interface thread
// (waiting for it a bounded time from other threads).

#include "platform/Clipboard.h"

#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace winx {

class CGtkDisplay;

class CClipboardBridge final : public IClipboardBridge {
public:
    // Attaches itself to the clipboard; lives as long as the display.
    explicit CClipboardBridge(CGtkDisplay& display);
    CClipboardBridge(const CClipboardBridge&) = delete;
    CClipboardBridge& operator=(const CClipboardBridge&) = delete;

    void OnClipboardChanged(DWORD sequenceNumber) override;
    void OnClipboardOpening() override;

private:
    struct COffer;

    // The user-interface thread's part.
    void Offer(std::vector<ClipboardFormatData> content);
    void BringInIfNew();
    bool Read(UINT format, const std::string& target, std::vector<BYTE>& bytes);
    static void Serve(GtkClipboard* clipboard, GtkSelectionData* data, guint index, gpointer offer);
    static void Withdraw(GtkClipboard* clipboard, gpointer offer);

    CGtkDisplay& m_display;
    GtkClipboard* m_clipboard = nullptr;
    const UINT m_htmlFormat;
    bool m_owned = false;               // the selection is ours
    std::atomic<int> m_offersQueued{0};  // offers not yet made on the UI thread
    std::string m_broughtIn;            // which outside content is in the store
};

}  // namespace winx
