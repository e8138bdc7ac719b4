#pragma once
// The drawing layer's objects behind their handles: contexts with their
// state, bitmaps, brushes, pens and fonts. Private to platform/gdi/.

#include "platform/GdiBitmap.h"
#include "platform/GdiText.h"
#include "platform/gdi/HandleTable.h"

#include <memory>
#include <vector>

namespace winx {

struct CBrushObject {
    COLORREF color;
    bool hollow = false;
};

struct CPenObject {
    int style;
    int width;
    COLORREF color;
};

struct CBitmapObject {
    std::shared_ptr<CSurface> surface;
    bool dibSection = false;
};

struct CFontObject {
    LOGFONTW font;
};

// What SaveDC keeps and a context carries besides its surface.
struct CDcAttributes {
    POINT viewport{0, 0};  // SetViewportOrgEx's offset on top of the origin
    CRegion clip;          // the clip in surface coordinates
    HBITMAP bitmap = nullptr;  // memory contexts: the bitmap selected
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    int bkMode = OPAQUE;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int stretchMode = BLACKONWHITE;
    POINT penPosition{0, 0};
};

struct CDcState : CDcAttributes {
    std::shared_ptr<CSurface> surface;
    POINT origin{0, 0};  // surface position of logical (0, 0), device part
    CRegion area;        // what the context was made with
    HWND window = nullptr;
    bool memory = false;  // made by CreateCompatibleDC
    HBITMAP defaultBitmap = nullptr;  // a memory context's own 1 × 1 bitmap
    std::vector<CDcAttributes> saved;
};

// Every drawing object, by handle.
class CObjects {
public:
    static CObjects& Instance();

    detail::CHandleTable<HDC, CDcState> dcs;
    detail::CHandleTable<HBRUSH, CBrushObject> brushes;
    detail::CHandleTable<HPEN, CPenObject> pens;
    detail::CHandleTable<HBITMAP, CBitmapObject> bitmaps;
    detail::CHandleTable<HFONT, CFontObject> fonts;

    CDcState* Dc(HDC handle) { return dcs.Find(handle); }
};

inline POINT DeviceOrigin(const CDcState& state)
{
    return POINT{state.origin.x + state.viewport.x, state.origin.y + state.viewport.y};
}

inline RECT ToDevice(const CDcState& state, const RECT& rect)
{
    RECT device = rect;
    const POINT origin = DeviceOrigin(state);
    OffsetRect(&device, origin.x, origin.y);
    return device;
}

// The colour and kind of a brush handle, stock and system brushes included;
// false for a handle that is no brush.
bool FindBrush(HBRUSH brush, CBrushObject& out);
// The pen of a handle, stock pens included; false for none.
bool FindPen(HPEN pen, CPenObject& out);
// The font a context draws with (its selected font, else the default GUI
// font).
LOGFONTW SelectedFont(const CDcState& state);

}  // namespace winx
