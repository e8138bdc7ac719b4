#pragma once
// CTooltipPopover: a small popup that shows a read-only, word-wrapped text
// next to the thing it explains (the workspace properties' help text). It
// is as wide as its text, wrapping at 300 pixels at the program's display
// scale, with 9-pixel margins on the tooltip's own background colour; a key
// press while it has the focus closes it.
//
// Until the toolkit's popover frame and lite text control are there, the
// popover draws its text itself and sits right below its anchor, without
// frame or arrow; its size and margins are already the final ones.
//
// Ownership: the owner keeps the object; Show makes a new window (after
// destroying the previous one); WM_CLOSE destroys the window and the object
// stays for the next Show. Threads: the owner's window thread.

#include "qbclient/ui/TooltipPopoverLayout.h"

#include "platform/GdiText.h"
#include "platform/String.h"
#include "platform/window/WindowImpl.h"

class CTooltipPopover
    : public CWindowImpl<CTooltipPopover, CWinTraits<WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW>> {
public:
    explicit CTooltipPopover(const CString& text);
    ~CTooltipPopover() override;

    static CWindowClassInfo GetWndClassInfo();

    // Makes the window and shows it, without activating it, right below
    // `anchor` (screen coordinates) at its ideal size. False when the window
    // cannot be made.
    bool Show(HWND owner, const RECT& anchor);
    // The text measured at the wrap width with the tooltip's font, plus the
    // margins; (0, 0) without a window.
    SIZE GetIdealSize();
    // Where the text lies in the client area.
    const RECT& GetTextRect() const { return m_textRect; }

    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId) override;

private:
    void OnCreate();
    void OnSize();
    void Paint(HDC dc);

    CString m_text;
    HFONT m_font = nullptr;
    CTooltipPopoverLayout m_layout;
    RECT m_textRect{};
};
