#pragma once
// CScratchDib: a 32-bit bottom-up DIB section selected into its own memory
// context, for composing pixels before they go to a destination. Private to
// the drawing utilities, with the blend they share and an image's context
// held for a scope.

#include "platform/GdiBitmap.h"
#include "platform/GdiImage.h"

class CScratchDib {
public:
    // Check IsValid(): creation may fail (size, resources).
    CScratchDib(int width, int height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<DWORD*>(bits);
        if (m_bitmap)
            m_dc = CreateCompatibleDC(nullptr);
        if (m_dc)
            m_previous = SelectObject(m_dc, m_bitmap);
        m_count = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0);
    }
    CScratchDib(const CScratchDib&) = delete;
    CScratchDib& operator=(const CScratchDib&) = delete;
    ~CScratchDib()
    {
        if (m_dc) {
            SelectObject(m_dc, m_previous);
            DeleteDC(m_dc);
        }
        if (m_bitmap)
            DeleteObject(m_bitmap);
    }

    bool IsValid() const { return m_dc != nullptr && m_previous != nullptr; }
    HDC Dc() const { return m_dc; }
    // The pixels, in memory order (any row order: the blend is per pixel).
    DWORD* Bits() const { return m_bits; }
    size_t PixelCount() const { return m_count; }

private:
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
    DWORD* m_bits = nullptr;
    size_t m_count = 0;
};

// Blends `composed` over `below` pixel by pixel: blue, green and red become
// (c × α + b × (255 − α)) >> 8 with α the composed pixel's alpha, which
// stays. The shift darkens an opaque pixel by one step (255 becomes 254);
// the drawing of every strip and nine-grid relies on this exact rule.
inline void BlendOver(const CScratchDib& composed, const CScratchDib& below)
{
    DWORD* c = composed.Bits();
    const DWORD* b = below.Bits();
    for (size_t i = 0; i < composed.PixelCount(); ++i) {
        const DWORD alpha = c[i] >> 24;
        DWORD out = c[i] & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const DWORD value = (((c[i] >> shift) & 0xFF) * alpha + ((b[i] >> shift) & 0xFF) * (255 - alpha)) >> 8;
            out |= value << shift;
        }
        c[i] = out;
    }
}

// An image's memory context (counted) for a scope.
class CImageDcScope {
public:
    explicit CImageDcScope(const CImage& image) : m_image(image), m_dc(image.GetDC()) {}
    CImageDcScope(const CImageDcScope&) = delete;
    CImageDcScope& operator=(const CImageDcScope&) = delete;
    ~CImageDcScope()
    {
        if (m_dc)
            m_image.ReleaseDC();
    }
    HDC Get() const { return m_dc; }

private:
    const CImage& m_image;
    HDC m_dc;
};
