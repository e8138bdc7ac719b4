// Bitmaps, memory contexts, selected objects, saved states, GetDIBits and
// global memory blocks.
#include "platform/GdiBitmap.h"

#include "platform/Display.h"
#include "platform/gdi/DcState.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <limits>
#include <utility>

namespace winx {

namespace {

// Bitmaps may hold at most 2^27 pixels, as decoded images may.
constexpr long long kMaxPixels = 1LL << 27;

HBITMAP AddBitmap(int width, int height, bool dibSection, bool bottomUp)
{
    if (width < 1 || height < 1 || static_cast<long long>(width) * height > kMaxPixels)
        return nullptr;
    auto bitmap = std::make_unique<CBitmapObject>();
    bitmap->surface = std::make_shared<CSurface>(width, height, CSurface::Kind::Bitmap, bottomUp);
    bitmap->dibSection = dibSection;
    return CObjects::Instance().bitmaps.Add(std::move(bitmap));
}

}  // namespace

std::shared_ptr<CSurface> SurfaceOfBitmap(HBITMAP bitmap)
{
    const CBitmapObject* found = CObjects::Instance().bitmaps.Find(bitmap);
    return found ? found->surface : nullptr;
}

std::shared_ptr<CSurface> SurfaceOfDc(HDC dc)
{
    const CDcState* state = CObjects::Instance().Dc(dc);
    return state ? state->surface : nullptr;
}

LOGFONTW SelectedFont(const CDcState& state)
{
    return FontOfHandle(state.font);
}

}  // namespace winx

using winx::CObjects;

HDC CreateCompatibleDC(HDC)
{
    const HBITMAP bitmap = winx::AddBitmap(1, 1, false, false);
    if (!bitmap)
        return nullptr;
    auto surface = winx::SurfaceOfBitmap(bitmap);
    const winx::CRegion area(RECT{0, 0, 1, 1});
    const HDC dc = winx::MakeSurfaceDc(surface, POINT{0, 0}, area, nullptr);
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    state->memory = true;
    state->bitmap = bitmap;
    state->defaultBitmap = bitmap;
    return dc;
}

BOOL DeleteDC(HDC dc)
{
    CObjects& objects = CObjects::Instance();
    const winx::CDcState* state = objects.Dc(dc);
    if (!state || !state->memory)
        return FALSE;
    const HBITMAP own = state->defaultBitmap;
    objects.bitmaps.Remove(own);
    return objects.dcs.Remove(dc) ? TRUE : FALSE;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    return winx::AddBitmap(width, height, false, false);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD)
{
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section || info->bmiHeader.biBitCount != 32 ||
        info->bmiHeader.biCompression != BI_RGB || info->bmiHeader.biHeight == 0 ||
        info->bmiHeader.biHeight == std::numeric_limits<LONG>::min())
        return nullptr;
    const LONG height = info->bmiHeader.biHeight;
    const HBITMAP bitmap = winx::AddBitmap(info->bmiHeader.biWidth, height < 0 ? -height : height, true, height > 0);
    if (bitmap && bits)
        *bits = winx::SurfaceOfBitmap(bitmap)->Bits();
    return bitmap;
}

int GetObjectW(HGDIOBJ object, int size, void* buffer)
{
    CObjects& objects = CObjects::Instance();
    if (const winx::CBitmapObject* bitmap = objects.bitmaps.Find(static_cast<HBITMAP>(object))) {
        if (!buffer)
            return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP)))
            return 0;
        BITMAP fields{};
        fields.bmWidth = bitmap->surface->Width();
        fields.bmHeight = bitmap->surface->Height();
        fields.bmWidthBytes = fields.bmWidth * 4;
        fields.bmPlanes = 1;
        fields.bmBitsPixel = 32;
        fields.bmBits = bitmap->dibSection ? bitmap->surface->Bits() : nullptr;
        std::memcpy(buffer, &fields, sizeof fields);
        return sizeof(BITMAP);
    }
    if (const winx::CFontObject* font = objects.fonts.Find(static_cast<HFONT>(object))) {
        if (!buffer)
            return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW)))
            return 0;
        std::memcpy(buffer, &font->font, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    if (object == GetStockObject(DEFAULT_GUI_FONT)) {
        if (!buffer)
            return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW)))
            return 0;
        const LOGFONTW font = winx::DefaultGuiFont();
        std::memcpy(buffer, &font, sizeof font);
        return sizeof(LOGFONTW);
    }
    return 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    CObjects& objects = CObjects::Instance();
    winx::CDcState* state = objects.Dc(dc);
    if (!state || !object)
        return nullptr;
    const auto replace = [](auto& slot, auto handle, HGDIOBJ fallback) -> HGDIOBJ {
        HGDIOBJ previous = slot ? static_cast<HGDIOBJ>(slot) : fallback;
        slot = handle;
        return previous;
    };
    if (winx::CBitmapObject* bitmap = objects.bitmaps.Find(static_cast<HBITMAP>(object))) {
        if (!state->memory)
            return nullptr;
        const HGDIOBJ previous = state->bitmap;
        state->bitmap = static_cast<HBITMAP>(object);
        state->surface = bitmap->surface;
        const winx::CRegion area(RECT{0, 0, bitmap->surface->Width(), bitmap->surface->Height()});
        state->area = area;
        state->clip = area;
        return previous;
    }
    winx::CBrushObject brush{};
    if (winx::FindBrush(static_cast<HBRUSH>(object), brush))
        return replace(state->brush, static_cast<HBRUSH>(object), GetStockObject(WHITE_BRUSH));
    winx::CPenObject pen{};
    if (winx::FindPen(static_cast<HPEN>(object), pen))
        return replace(state->pen, static_cast<HPEN>(object), GetStockObject(BLACK_PEN));
    if (objects.fonts.Find(static_cast<HFONT>(object)) || object == GetStockObject(DEFAULT_GUI_FONT))
        return replace(state->font, static_cast<HFONT>(object), GetStockObject(DEFAULT_GUI_FONT));
    return nullptr;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
    // OBJ_PEN 1, OBJ_BRUSH 2, OBJ_FONT 6, OBJ_BITMAP 7.
    const winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return nullptr;
    switch (type) {
    case 1:
        return state->pen ? static_cast<HGDIOBJ>(state->pen) : GetStockObject(BLACK_PEN);
    case 2:
        return state->brush ? static_cast<HGDIOBJ>(state->brush) : GetStockObject(WHITE_BRUSH);
    case 6:
        return state->font ? static_cast<HGDIOBJ>(state->font) : GetStockObject(DEFAULT_GUI_FONT);
    case 7:
        return state->bitmap;
    default:
        return nullptr;
    }
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
    const auto surface = winx::SurfaceOfBitmap(bitmap);
    if (!surface || !info || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    BITMAPINFOHEADER& header = info->bmiHeader;
    if (!bits) {
        const bool topDown = header.biBitCount != 0 && header.biHeight < 0;
        header.biWidth = surface->Width();
        header.biHeight = topDown ? -surface->Height() : surface->Height();
        header.biPlanes = 1;
        if (header.biBitCount == 0)
            header.biBitCount = 32;
        header.biCompression = BI_RGB;
        header.biSizeImage =
            static_cast<DWORD>(((header.biBitCount * header.biWidth + 31) / 32) * 4 * surface->Height());
        return surface->Height();
    }
    if ((header.biBitCount != 32 && header.biBitCount != 24) || header.biWidth != surface->Width())
        return 0;
    const int height = surface->Height();
    const bool topDown = header.biHeight < 0;
    const int stride = ((header.biBitCount * header.biWidth + 31) / 32) * 4;
    if (start >= static_cast<UINT>(height))
        return 0;
    const UINT count = std::min<UINT>(lines, static_cast<UINT>(height) - start);
    auto* out = static_cast<BYTE*>(bits);
    const auto lock = surface->Lock();
    // Scan line `start` is the first in the DIB's own order.
    for (UINT line = 0; line < count; ++line) {
        const int dibRow = static_cast<int>(start + line);
        const int y = topDown ? dibRow : height - 1 - dibRow;
        const DWORD* row = surface->Row(y);
        BYTE* to = out + static_cast<size_t>(line) * static_cast<size_t>(stride);
        if (header.biBitCount == 32) {
            std::memcpy(to, row, static_cast<size_t>(header.biWidth) * 4);
        } else {
            for (int x = 0; x < header.biWidth; ++x) {
                to[x * 3] = static_cast<BYTE>(row[x]);
                to[x * 3 + 1] = static_cast<BYTE>(row[x] >> 8);
                to[x * 3 + 2] = static_cast<BYTE>(row[x] >> 16);
            }
        }
    }
    return static_cast<int>(count);
}

UINT GetDIBColorTable(HDC, UINT, UINT, RGBQUAD*)
{
    return 0;
}

HPALETTE SelectPalette(HDC dc, HPALETTE, BOOL)
{
    return CObjects::Instance().Dc(dc) ? reinterpret_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)) : nullptr;
}

// ---- Context state -----------------------------------------------------------------

int SaveDC(HDC dc)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return 0;
    state->saved.push_back(static_cast<const winx::CDcAttributes&>(*state));
    return static_cast<int>(state->saved.size());
}

BOOL RestoreDC(HDC dc, int level)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state || level == 0)
        return FALSE;
    const int depth = static_cast<int>(state->saved.size());
    const int target = level < 0 ? depth + level + 1 : level;
    if (target < 1 || target > depth)
        return FALSE;
    winx::CDcAttributes restored = state->saved[static_cast<size_t>(target - 1)];
    state->saved.resize(static_cast<size_t>(target - 1));
    // A memory context's bitmap goes back with its surface.
    if (state->memory && restored.bitmap != state->bitmap) {
        if (const auto surface = winx::SurfaceOfBitmap(restored.bitmap)) {
            state->surface = surface;
            state->area = winx::CRegion(RECT{0, 0, surface->Width(), surface->Height()});
        } else {
            restored.bitmap = state->bitmap;
        }
    }
    static_cast<winx::CDcAttributes&>(*state) = restored;
    return TRUE;
}

namespace {

template <class Field, class Value>
Value Exchange(HDC dc, Field winx::CDcAttributes::*field, Value value, Value failure)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return failure;
    return std::exchange(state->*field, value);
}

template <class Field>
Field Read(HDC dc, Field winx::CDcAttributes::*field, Field failure)
{
    const winx::CDcState* state = CObjects::Instance().Dc(dc);
    return state ? state->*field : failure;
}

}  // namespace

int SetBkMode(HDC dc, int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return Exchange(dc, &winx::CDcAttributes::bkMode, mode, 0);
}
int GetBkMode(HDC dc) { return Read(dc, &winx::CDcAttributes::bkMode, 0); }
COLORREF SetTextColor(HDC dc, COLORREF color)
{
    return Exchange(dc, &winx::CDcAttributes::textColor, color, CLR_INVALID);
}
COLORREF GetTextColor(HDC dc) { return Read(dc, &winx::CDcAttributes::textColor, CLR_INVALID); }
COLORREF SetBkColor(HDC dc, COLORREF color)
{
    return Exchange(dc, &winx::CDcAttributes::bkColor, color, CLR_INVALID);
}
COLORREF GetBkColor(HDC dc) { return Read(dc, &winx::CDcAttributes::bkColor, CLR_INVALID); }

int SetStretchBltMode(HDC dc, int mode)
{
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return Exchange(dc, &winx::CDcAttributes::stretchMode, mode, 0);
}
int GetStretchBltMode(HDC dc) { return Read(dc, &winx::CDcAttributes::stretchMode, 0); }

int ExtSelectClipRgn(HDC dc, HRGN region, int mode)
{
    winx::CDcState* state = CObjects::Instance().Dc(dc);
    if (!state)
        return ERROR;
    if (mode == RGN_COPY || (!region && mode == RGN_COPY))
        return SelectClipRgn(dc, region);
    const winx::CRegion* selected = winx::RegionFromHandle(region);
    if (!selected)
        return ERROR;
    winx::CRegion device = *selected;
    device.Offset(state->origin.x, state->origin.y);
    switch (mode) {
    case RGN_AND:
        state->clip.Intersect(device);
        break;
    case RGN_OR:
        device.Intersect(state->area);
        state->clip.Add(device);
        break;
    case RGN_DIFF:
        state->clip.Subtract(device);
        break;
    case RGN_XOR: {
        winx::CRegion both = state->clip;
        both.Intersect(device);
        device.Intersect(state->area);
        state->clip.Add(device);
        state->clip.Subtract(both);
        break;
    }
    default:
        return ERROR;
    }
    return state->clip.Kind();
}

int GetClipRgn(HDC dc, HRGN region)
{
    const winx::CDcState* state = CObjects::Instance().Dc(dc);
    winx::CRegion* out = winx::RegionFromHandle(region);
    if (!state || !out)
        return -1;
    if (state->clip == state->area)
        return 0;
    *out = state->clip;
    out->Offset(-state->origin.x, -state->origin.y);
    return 1;
}

int GetDeviceCaps(HDC, int index)
{
    const ScreenResolution resolution = winx::Display().Resolution();
    switch (index) {
    case LOGPIXELSX:
        return resolution.x;
    case LOGPIXELSY:
        return resolution.y;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case HORZRES:
        return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
        return GetSystemMetrics(SM_CYSCREEN);
    default:
        return 0;
    }
}

// ---- Global memory ------------------------------------------------------------------

namespace {

struct CGlobalBlock {
    std::vector<BYTE> bytes;
};

winx::detail::CHandleTable<HGLOBAL, CGlobalBlock>& GlobalBlocks()
{
    static winx::detail::CHandleTable<HGLOBAL, CGlobalBlock> blocks;
    return blocks;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes)
{
    auto block = std::make_unique<CGlobalBlock>();
    block->bytes.reserve(std::max<SIZE_T>(bytes, 1));
    block->bytes.resize(bytes, 0);  // always zeroed
    return GlobalBlocks().Add(std::move(block));
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, SIZE_T bytes, UINT)
{
    CGlobalBlock* block = GlobalBlocks().Find(handle);
    if (!block)
        return nullptr;
    block->bytes.reserve(std::max<SIZE_T>(bytes, 1));
    block->bytes.resize(bytes, 0);
    return handle;
}

void* GlobalLock(HGLOBAL handle)
{
    CGlobalBlock* block = GlobalBlocks().Find(handle);
    return block ? block->bytes.data() : nullptr;
}

BOOL GlobalUnlock(HGLOBAL handle)
{
    return GlobalBlocks().Find(handle) ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL handle)
{
    const CGlobalBlock* block = GlobalBlocks().Find(handle);
    return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    return GlobalBlocks().Remove(handle) ? nullptr : handle;
}
